// What a log full of short answers really holds in memory, read off the heap: the entries, and
// what the tap and the views keep beside each one (its reading, its words), stay within the
// log's stated bound once the log is full and dropping its oldest entries.
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "Dispatch.h"
#include "LineLog.h"
#include "LineLogModel.h"
#include "Pesa.h"
#include "Pty.h"
#include "Tap.h"
#include "TapModel.h"

namespace kvl {
namespace {

// Bytes of the heap in use: small blocks and mapped ones alike.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A sanitizer's allocator keeps its own books, which mallinfo2 does not read.
bool HeapIsReadable() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    const std::size_t before = HeapInUse();
    char* volatile block = static_cast<char*>(std::malloc(1u << 20));
    block[0] = 1;
    const bool seen = HeapInUse() >= before + (1u << 20);
    std::free(block);
    return seen;
#endif
}

// A budget small enough to be passed many times over in a moment, large enough that Qt's own
// bookkeeping of a few rows is lost beside it.
constexpr std::size_t kBudget = 256u << 10;
// What the heap may hold beyond the budget: the malloc headers the log cannot see, and the
// few hundred bytes the event loop and the model keep whatever the log holds.
constexpr std::size_t kSlack = kBudget / 16;

// A router's short status answer, 19 bytes: the line that fills a log with the most entries.
const ByteString& ShortAnswer() {
    static const ByteString answer = PesaStatusAnswer(3, {5, 6, 7, 8});
    return answer;
}

// Every row's Meaning, as an operator scrolling the whole log, or a Save, asks for it.
void ReadEveryMeaning(const QAbstractItemModel& model, int column) {
    for (int row = 0; row < model.rowCount(); ++row) model.index(row, column).data();
}

// The main window's Line Log: answers read as Pesa (4 level), every row's words shown.
TEST(LogMemory, TheLineLogAndItsViewsWordsStayWithinTheBound) {
    LineLog log;
    log.setPayloadBudget(kBudget);
    LineLogModel model(log);
    model.setProtocolSource([] { return ProtocolId::Pesa4; });
    const LineDevice device{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("9600,N,8,1")};
    const std::size_t before = HeapInUse();

    std::int64_t timeUs = 1'700'000'000'000'000;
    for (int round = 0; round < 4; ++round) {
        // A hundred thousand answers, each its own entry: far past the bound before the
        // fix and after it.
        for (int i = 0; i < 25'000; ++i) {
            log.recordReceived(device, ShortAnswer(), timeUs);
            timeUs += 50'000;  // past the join gap: an entry an answer
        }
        log.flush();
        QTest::qWait(static_cast<int>(LineLogModel::kAnnounceEveryUs / 1000) * 2);
        ReadEveryMeaning(model, LineLogModel::Meaning);
    }
    log.recordReceived(device, ShortAnswer(), timeUs);  // the log keeps its bound as it adds
    log.flush();

    // Filled under a sanitizer too, for its checks; only the heap's figure is not read there.
    if (!HeapIsReadable()) GTEST_SKIP() << "the heap's use cannot be read under a sanitizer";
    const std::size_t kept = HeapInUse() - before;
    ASSERT_GT(log.droppedEntries(), 0u);
    ASSERT_FALSE(model.index(model.rowCount() - 1, LineLogModel::Meaning).data().isNull());
    EXPECT_LE(kept, kBudget + kSlack)
        << log.entries().size() << " entries of " << ShortAnswer().size() << " bytes hold " << kept
        << " bytes of the heap, " << static_cast<double>(kept) / kBudget
        << " times the log's bound";
}

// The tap listening to a router that answers in short Pesa status frames, the Tap window's
// model over its timeline with every row's words shown.
TEST(LogMemory, TheTapsReadingsAndItsViewsWordsStayWithinTheBound) {
    test::PtyPair controller, router;
    TapOptions options;
    options.protocol = ProtocolId::Pesa4;
    options.sides[0].device = QString::fromStdString(controller.devicePath());
    options.sides[1].device = QString::fromStdString(router.devicePath());
    Tap tap;
    tap.log().setPayloadBudget(kBudget);
    // Each answer is read before the next is written: an entry an answer, each with its
    // reading.
    tap.log().setJoinGapMs(0);
    TapModel model(tap);
    tap.start(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.state() == TapState::Running; }, 5000));
    QCoreApplication::processEvents();
    const std::size_t before = HeapInUse();

    std::uint64_t sent = 0;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 2'500; ++i) {  // 10 000 answers
            router.write(ShortAnswer());
            sent += ShortAnswer().size();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (tap.counts().read[1] < sent && std::chrono::steady_clock::now() < deadline) {
                QCoreApplication::processEvents();
            }
            ASSERT_EQ(tap.counts().read[1], sent);
        }
        QTest::qWait(static_cast<int>(TapModel::kAnnounceEveryUs / 1000) + 50);
        ReadEveryMeaning(model, TapModel::Meaning);
    }
    tap.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.state() == TapState::Stopped; }, 5000));

    // Filled under a sanitizer too, for its checks; only the heap's figure is not read there.
    if (!HeapIsReadable()) GTEST_SKIP() << "the heap's use cannot be read under a sanitizer";
    const std::size_t kept = HeapInUse() - before;
    ASSERT_GT(tap.log().droppedEntries(), 0u);
    ASSERT_FALSE(tap.reading(0)->meaning().empty());
    EXPECT_LE(kept, kBudget + kSlack)
        << tap.log().entries().size() << " entries of " << ShortAnswer().size() << " bytes hold "
        << kept << " bytes of the heap, " << static_cast<double>(kept) / kBudget
        << " times the log's bound";
}

}  // namespace
}  // namespace kvl
