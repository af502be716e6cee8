// The tap between two real pseudo-terminal pairs: the test plays the control system at the far
// end of one and the router at the far end of the other.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "Dispatch.h"
#include "FrameDescription.h"
#include "Pty.h"
#include "Ser2Net.h"
#include "SerialComm.h"
#include "Tap.h"

namespace kvl {
namespace {

constexpr int kController = 0;
constexpr int kRouter = 1;

void Turn(int ms = 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

// Every byte value once, 00, 0D, 10 and FF among them.
ByteString EveryByte() {
    ByteString bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

ByteString ProBellTake(int source, int destination) {
    std::array<bool, CommandRecord::kLevelCount> levels{};
    levels[0] = true;
    const auto record = CommandRecord::Build(Operation::Take, levels, std::to_string(source),
                                             std::to_string(destination), "", "");
    return BuildFrame(ProtocolId::ProBell, Operation::Take, record, {}).frame;
}

const ByteString kDleAck("\x10\x06", 2);

class TapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto* line : {&controller, &router}) line->setWhileWaiting([] { Turn(); });
        options.sides[kController].device = QString::fromStdString(controller.devicePath());
        options.sides[kRouter].device = QString::fromStdString(router.devicePath());
        options.sides[kController].settings = QStringLiteral("38400,N,8,1");
        options.sides[kRouter].settings = QStringLiteral("9600,E,8,1");
        QObject::connect(&tap, &Tap::stopped, [this](const TapStop& why) { stops.push_back(why); });
        QObject::connect(
            &tap, &Tap::entryRead,
            [this](const LineEntry&, const TapReading& reading) { read.push_back(reading); });
    }

    // Starts the tap and waits until both sides are open.
    void startTap() {
        tap.start(options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tap.state() != TapState::Opening; }, 5000));
        ASSERT_EQ(tap.state(), TapState::Running)
            << (stops.empty() ? std::string() : stops.back().description.toStdString());
    }

    void stopTap() {
        tap.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tap.state() == TapState::Stopped; }, 5000));
    }

    bool waitForStop(int ms = 5000) {
        return QTest::qWaitFor([&] { return !stops.empty(); }, ms);
    }

    // Entries the log finished, after the join gap has passed.
    void settle() {
        QTest::qWait(LineLog::kDefaultJoinGapMs * 3);
        tap.log().flush();
    }

    // The readings of the log's entries, as "side:meaning" lines.
    std::vector<std::string> readings() const {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < tap.log().entries().size(); ++i) {
            const TapReading* reading = tap.reading(i);
            lines.push_back(reading ? std::to_string(reading->side) + ":" + reading->meaning()
                                    : "missing");
        }
        return lines;
    }

    test::PtyPair controller;
    test::PtyPair router;
    TapOptions options;
    Tap tap;
    std::vector<TapStop> stops;
    std::vector<TapReading> read;  // as entryRead brought them, frames and all
};

// Writes at a far end without blocking this thread, which also runs the tap: a full pty waits
// for the tap to read it. Gives up once `givenUp` says so (the tap stopped). Returns how many
// bytes went.
std::size_t WriteTurning(int fd, const ByteString& bytes, const std::function<bool()>& givenUp) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (written < bytes.size() && !givenUp() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN) break;
        Turn();
    }
    ::fcntl(fd, F_SETFL, flags);
    return written;
}

// "10010b8602", as tshark prints a packet's data.
std::string TsharkHex(const ByteString& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

TEST_F(TapTest, BridgePassesEveryByteUnchangedInOrderBothWays) {
    options.mode = TapMode::Bridge;
    startTap();
    const ByteString upstream = EveryByte() + ByteString("\r\n\x10\x02\x00\xff", 6);
    ByteString downstream = EveryByte();
    std::reverse(downstream.begin(), downstream.end());

    controller.write(upstream);
    router.write(downstream);
    EXPECT_EQ(router.read(upstream.size()), upstream);
    EXPECT_EQ(controller.read(downstream.size()), downstream);

    // A frame split across writes goes on in its pieces and arrives whole.
    const ByteString take = ProBellTake(5, 12);
    controller.write(take.substr(0, 2));
    EXPECT_EQ(router.read(2), take.substr(0, 2));
    controller.write(take.substr(2));
    EXPECT_EQ(router.read(take.size() - 2), take.substr(2));

    settle();
    const TapCounts counts = tap.counts();
    EXPECT_EQ(counts.read[kController], upstream.size() + take.size());
    EXPECT_EQ(counts.read[kRouter], downstream.size());
    EXPECT_EQ(counts.written[kController], counts.read[kController]);
    EXPECT_EQ(counts.written[kRouter], counts.read[kRouter]);

    // The timeline holds every byte of each side, in order.
    ByteString fromController, fromRouter;
    for (std::size_t i = 0; i < tap.log().entries().size(); ++i) {
        (tap.reading(i)->side == kController ? fromController : fromRouter) +=
            tap.log().entries()[i].bytes;
    }
    EXPECT_EQ(fromController, upstream + take);
    EXPECT_EQ(fromRouter, downstream);

    stopTap();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_FALSE(stops[0].failed);
    EXPECT_EQ(stops[0].description, "");
    EXPECT_EQ(tap.counts().written[kController], tap.counts().read[kController]);
}

// How this process holds a device open: "r" for read only, "rw" for read and write, one
// letter pair per descriptor on it, in descriptor order.
std::vector<std::string> OpenModes(const std::string& device) {
    std::vector<std::string> modes;
    for (int fd = 0; fd < 1024; ++fd) {
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || device != std::string(target, static_cast<std::size_t>(n))) continue;
        const int flags = ::fcntl(fd, F_GETFL);
        modes.push_back((flags & O_ACCMODE) == O_RDONLY ? "r" : "rw");
    }
    return modes;
}

TEST_F(TapTest, ListenWritesNothingToEitherSide) {
    options.mode = TapMode::Listen;
    options.protocol = ProtocolId::ProBell;
    const auto before = OpenModes(controller.devicePath());
    startTap();
    // Each side's port is open for reading only (beside the test's own descriptor and the
    // device lock's), so not even a stray write could reach the line.
    for (const auto* line : {&controller, &router}) {
        const auto modes = OpenModes(line->devicePath());
        EXPECT_EQ(std::count(modes.begin(), modes.end(), "r"), 1) << line->devicePath();
    }
    EXPECT_EQ(std::count(before.begin(), before.end(), "r"), 0);
    controller.write(ProBellTake(3, 4));
    router.write(kDleAck);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tap.counts().read[kController] > 0 && tap.counts().read[kRouter] > 0; },
        3000));
    // The far ends hear nothing: not the other side's bytes, not a byte of the tap's own.
    EXPECT_EQ(controller.readFor(200), "");
    EXPECT_EQ(router.readFor(50), "");
    settle();
    EXPECT_EQ(tap.counts().written[kController], 0u);
    EXPECT_EQ(tap.counts().written[kRouter], 0u);
    ASSERT_EQ(readings().size(), 2u);
    EXPECT_EQ(readings()[0].substr(0, 7), "0:take ");
    EXPECT_EQ(readings()[1], "1:ack");
    stopTap();
    EXPECT_EQ(controller.readFor(50), "");
    EXPECT_EQ(router.readFor(50), "");
}

// A query answered after a pause, then a take whose frame is split by a pause longer than the
// join gap: each frame is read once, where it is complete, and each answer carries the time
// since the other side's last frame.
TEST_F(TapTest, EntriesReadAsTheFramesSentWithTheirReplyTimes) {
    options.mode = TapMode::Bridge;
    options.protocol = ProtocolId::ProBell;
    startTap();
    const ByteString take = ProBellTake(5, 12);

    controller.write(take);
    EXPECT_EQ(router.read(take.size()), take);
    QTest::qWait(60);
    router.write(kDleAck);
    EXPECT_EQ(controller.read(2), kDleAck);
    QTest::qWait(60);
    controller.write(take.substr(0, 3));
    EXPECT_EQ(router.read(3), take.substr(0, 3));
    QTest::qWait(60);  // the first piece is an entry of its own by now
    controller.write(take.substr(3));
    EXPECT_EQ(router.read(take.size() - 3), take.substr(3));
    QTest::qWait(5);
    router.write(kDleAck);
    EXPECT_EQ(controller.read(2), kDleAck);
    settle();

    const std::string takeMeaning = "0:take source 5 destination 12 levels 1 matrix 0";
    ASSERT_EQ(readings(),
              (std::vector<std::string>{takeMeaning, "1:ack", "0:", takeMeaning, "1:ack"}));
    const auto reply = [&](std::size_t i) { return tap.reading(i)->replyUs; };
    EXPECT_FALSE(reply(0)) << "nothing came from the router before the first take";
    ASSERT_TRUE(reply(1));
    EXPECT_GE(*reply(1), 55'000);
    EXPECT_LT(*reply(1), 1'000'000);
    EXPECT_FALSE(reply(2)) << "no frame is complete in the first piece";
    // The split take is timed from its first byte, in the piece before.
    ASSERT_TRUE(reply(3));
    EXPECT_GE(*reply(3), 55'000);
    ASSERT_TRUE(reply(4));

    ASSERT_EQ(read.size(), 5u);
    const TapFrame& split = read[3].frames.at(0);
    EXPECT_EQ(split.frame.bytes, take);
    EXPECT_GE(split.lastUs - split.firstUs, 55'000);
    // The answer is timed from the take's last byte, not its first.
    EXPECT_EQ(*reply(4), read[4].frames.at(0).firstUs - split.lastUs);
    EXPECT_TRUE(tap.reading(3)->frames.empty()) << "the kept reading holds no second copy";
    EXPECT_EQ(TapMeaningText(*tap.reading(1)).left(12), QStringLiteral("ack \u00B7 reply "));
}

// A read longer than an entry is split across entries, and each frame goes with the entry that
// holds its last byte, not with whichever entry the log finishes after the read.
TEST_F(TapTest, AReadLongerThanAnEntryGivesEachEntryItsOwnFrames) {
    options.protocol = ProtocolId::Pesa4;
    startTap();
    const ByteString query = "Y012><\r\n";
    ByteString burst;
    for (int i = 0; i < 100; ++i) burst += query;  // 800 bytes, one write, one read
    controller.write(burst);
    settle();

    const auto frameCount = [&](std::size_t i) {
        const std::string meaning = tap.reading(i)->meaning();
        std::size_t count = meaning.empty() ? 0 : 1;
        for (std::size_t at = 0; (at = meaning.find("; ", at)) != std::string::npos; at += 2) {
            ++count;
        }
        return count;
    };
    ASSERT_GE(tap.log().entries().size(), 2u);
    std::size_t frames = 0;
    for (std::size_t i = 0; i < tap.log().entries().size(); ++i) {
        const std::size_t bytes = tap.log().entries()[i].bytes.size();
        SCOPED_TRACE(testing::Message() << "entry " << i << " of " << bytes << " bytes");
        // Whole queries of 8 bytes: an entry of N bytes completes N / 8 of them.
        EXPECT_EQ(frameCount(i), bytes / query.size());
        frames += frameCount(i);
    }
    EXPECT_EQ(frames, 100u);
}

// Without a frame reader each entry is one transmission, still timed against the other side's.
TEST_F(TapTest, WithoutAProtocolEachEntryIsTimedAsOneTransmission) {
    options.mode = TapMode::Listen;
    startTap();
    controller.write("ping");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.counts().read[kController] == 4; }, 3000));
    QTest::qWait(40);
    router.write("pong");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.counts().read[kRouter] == 4; }, 3000));
    settle();
    ASSERT_EQ(readings(), (std::vector<std::string>{"0:", "1:"}));
    EXPECT_FALSE(tap.reading(0)->replyUs);
    ASSERT_TRUE(tap.reading(1)->replyUs);
    EXPECT_GE(*tap.reading(1)->replyUs, 35'000);
}

std::vector<std::string> TsharkFields(const QString& path) {
    QProcess tshark;
    tshark.start(QStringLiteral("tshark"),
                 {QStringLiteral("-r"), path, QStringLiteral("-T"), QStringLiteral("fields"),
                  QStringLiteral("-E"), QStringLiteral("separator=|"), QStringLiteral("-e"),
                  QStringLiteral("frame.packet_flags_direction"), QStringLiteral("-e"),
                  QStringLiteral("frame.interface_name"), QStringLiteral("-e"),
                  QStringLiteral("frame.interface_description"), QStringLiteral("-e"),
                  QStringLiteral("data.data")});
    EXPECT_TRUE(tshark.waitForFinished(60000));
    EXPECT_EQ(tshark.exitCode(), 0) << tshark.readAllStandardError().toStdString();
    std::vector<std::string> packets;
    for (const QByteArray& line : tshark.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) packets.push_back(line.toStdString());
    }
    return packets;
}

// The router's end is unplugged mid-session: the tap stops and names the side, and the
// capture being recorded holds every entry that came before.
TEST_F(TapTest, AnUnpluggedSideStopsTheTapNamingItAndTheCaptureKeepsEveryEntry) {
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty()) {
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    }
    QTemporaryDir dir;
    const QString pcapng = dir.filePath(QStringLiteral("tap.pcapng"));
    options.mode = TapMode::Bridge;
    options.protocol = ProtocolId::ProBell;
    startTap();
    ASSERT_EQ(tap.startRecording(pcapng), "");
    const ByteString take = ProBellTake(7, 2);
    controller.write(take);
    EXPECT_EQ(router.read(take.size()), take);
    QTest::qWait(40);
    router.write(kDleAck);
    EXPECT_EQ(controller.read(2), kDleAck);
    QTest::qWait(40);
    controller.write(take);  // the last entry, still open when the router goes
    EXPECT_EQ(router.read(take.size()), take);

    router.closeRouterEnd();
    ASSERT_TRUE(waitForStop());
    ASSERT_EQ(stops.size(), 1u);
    const TapStop& why = stops[0];
    EXPECT_TRUE(why.failed);
    EXPECT_EQ(why.side, kRouter);
    EXPECT_EQ(why.kind, SerialFault::LineLost);
    EXPECT_TRUE(why.description.startsWith(QStringLiteral("Router: ") + options.sides[1].device))
        << why.description.toStdString();
    EXPECT_TRUE(why.description.contains(QStringLiteral("unplugged")))
        << why.description.toStdString();
    EXPECT_EQ(tap.state(), TapState::Stopped);
    EXPECT_EQ(tap.log().entries().size(), 3u);
    tap.stopRecording();

    const std::string controllerInterface =
        "Controller|Controller: " + controller.devicePath() + " at 38400,N,8,1|";
    const std::string routerInterface = "Router|Router: " + router.devicePath() + " at 9600,E,8,1|";
    EXPECT_EQ(TsharkFields(pcapng),
              (std::vector<std::string>{"0x00000001|" + controllerInterface + TsharkHex(take),
                                        "0x00000001|" + routerInterface + "1006",
                                        "0x00000001|" + controllerInterface + TsharkHex(take)}));

    // The controller's side was closed with it, and its device is free again.
    SerialComm again;
    again.setDevice(options.sides[kController].device);
    EXPECT_NO_THROW(again.setIsOpen(true));
}

TEST_F(TapTest, TextRecordingAndSaveNameEachSideAndEndInTheReading) {
    QTemporaryDir dir;
    const QString recorded = dir.filePath(QStringLiteral("tap.txt"));
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    options.protocol = ProtocolId::ProBell;
    startTap();
    ASSERT_EQ(tap.startRecording(recorded), "");
    controller.write(ProBellTake(1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.counts().read[kController] > 0; }, 3000));
    QTest::qWait(30);
    router.write(kDleAck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.counts().read[kRouter] > 0; }, 3000));
    stopTap();
    ASSERT_EQ(tap.save(saved), "");
    for (const QString& path : {recorded, saved}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << path.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("# Tap (listen): Controller: ") +
                                        options.sides[0].device))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("  received  Controller  | 10 02 ")))
            << lines[1].toStdString();
        EXPECT_TRUE(
            lines[1].endsWith(QStringLiteral("| take source 1 destination 1 levels 1 matrix 0")))
            << lines[1].toStdString();
        EXPECT_TRUE(lines[2].contains(QStringLiteral("  received  Router  | 10 06 | ")))
            << lines[2].toStdString();
        EXPECT_TRUE(lines[2].contains(QStringLiteral("| ack \u00B7 reply ")))
            << lines[2].toStdString();
    }
}

// The router stops reading while the controller's side, a device server's raw TCP port whose
// sender cannot be made to wait, goes on: what waits for the router grows to the bound, then
// the bridge stops and says which side could not keep up. Bytes read and not passed on show
// in the counts.
TEST_F(TapTest, ABacklogOverTheBoundStopsTheBridgeNamingTheSide) {
    test::Ser2Net server;
    ASSERT_TRUE(server.ok()) << server.failure().toStdString();
    options.mode = TapMode::Bridge;
    options.sides[kController].device = server.rawAddress();
    startTap();
    const ByteString flood(Tap::kBacklogLimit + (1u << 20), 'X');
    WriteTurning(server.rawRouter().routerEnd(), flood, [&] { return !stops.empty(); });
    ASSERT_TRUE(waitForStop(20000));
    const TapStop& why = stops.at(0);
    EXPECT_TRUE(why.failed);
    EXPECT_EQ(why.side, kRouter);
    EXPECT_EQ(why.kind, SerialFault::Backlog);
    EXPECT_TRUE(why.description.startsWith(QStringLiteral("Router: ") + options.sides[1].device +
                                           QStringLiteral(" is not keeping up")))
        << why.description.toStdString();
    const TapCounts counts = tap.counts();
    EXPECT_GT(counts.read[kController], Tap::kBacklogLimit);
    EXPECT_LT(counts.written[kController], counts.read[kController]);
}

// A pseudo-terminal's writer can wait, so the bridge holds its input while the other side is
// far behind rather than stopping: nothing is lost, and all of it arrives once the router
// reads again.
TEST_F(TapTest, APseudoTerminalThatOutrunsTheOtherSideIsMadeToWait) {
    options.mode = TapMode::Bridge;
    startTap();
    ByteString stream(3 * Tap::kBacklogLimit, '\0');
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>(i * 7 % 251);
    // The router reads nothing for the first second and a half.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    const std::size_t went = WriteTurning(controller.routerEnd(), stream, [&] {
        return !stops.empty() || std::chrono::steady_clock::now() > until;
    });
    const std::uint64_t taken = tap.counts().read[kController];
    ASSERT_TRUE(stops.empty()) << stops.at(0).description.toStdString();
    EXPECT_LT(went, stream.size()) << "the writer was made to wait";
    EXPECT_LT(taken, Tap::kBacklogLimit) << "held well within the bound";
    // Once the router reads again, everything the writer put on the line arrives, whole and
    // in order.
    const ByteString got = router.read(went, 10000);
    EXPECT_EQ(got.size(), went);
    EXPECT_TRUE(got == stream.substr(0, went)) << "bytes changed on the way";
    EXPECT_TRUE(stops.empty());
    EXPECT_EQ(tap.counts().read[kController], went);
    EXPECT_EQ(tap.counts().written[kController], went);
}

// Both far ends pour bytes as fast as the lines take them while they read the other way, each
// on its own thread. A pseudo-terminal under such load can say it is ready and then answer a
// read or a write with "try again"; that is no lost line, and the bridge goes on with every
// byte, in order.
TEST_F(TapTest, ABusyLineBothWaysPassesEveryByteAndIsNotTakenForALostOne) {
    options.mode = TapMode::Bridge;
    options.protocol = ProtocolId::ProBell;
    startTap();
    std::atomic<bool> pouring{true};
    std::array<std::atomic<std::uint64_t>, 2> written{}, received{};
    std::atomic<bool> intact{true};
    const auto byteAt = [](std::uint64_t offset, int way) {
        return static_cast<char>((offset * 31 + offset / 251 + way * 97) & 0xFF);
    };
    const auto writer = [&](int way) {
        const int fd = (way == 0 ? controller : router).routerEnd();
        std::vector<char> block(4096);
        std::uint64_t offset = 0;
        while (pouring) {
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = byteAt(offset + i, way);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) continue;
            offset += static_cast<std::uint64_t>(n);
            written[way] = offset;
        }
    };
    const auto reader = [&](int way) {
        const int fd = (way == 0 ? router : controller).routerEnd();
        std::vector<char> buffer(1 << 16);
        std::uint64_t offset = 0;
        // Once the pouring stops, the tap passes on what it still holds from the event loop,
        // which a loaded machine may not turn for a while: the far end reads on for as long
        // as the drain below waits, not only until the line is quiet for a moment.
        std::optional<std::chrono::steady_clock::time_point> readsUntil;
        while (pouring || offset < written[way]) {
            if (!pouring && !readsUntil) {
                readsUntil = std::chrono::steady_clock::now() + std::chrono::seconds(6);
            }
            if (readsUntil && std::chrono::steady_clock::now() > *readsUntil) break;
            // Read after each poll, ready or not: under heavy load a pseudo-terminal has been
            // seen to hold bytes FIONREAD counts while poll never says so, bytes the tap did
            // deliver. The descriptor is non-blocking, so an empty line is "try again".
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[static_cast<std::size_t>(i)] !=
                    byteAt(offset + static_cast<std::uint64_t>(i), way)) {
                    intact = false;
                }
            }
            offset += static_cast<std::uint64_t>(n);
            received[way] = offset;
        }
    };
    // Non-blocking, so that no far end waits for ever on a tap that stopped.
    for (int fd : {controller.routerEnd(), router.routerEnd()}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    std::vector<std::thread> threads;
    for (int way = 0; way < 2; ++way) {
        threads.emplace_back(writer, way);
        threads.emplace_back(reader, way);
    }
    // Three seconds of the line, unless the tap stops first, in an event loop that turns at
    // once for every read and write as the window's and the companion's do.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    QObject::connect(&tap, &Tap::stopped, &loop, &QEventLoop::quit);
    loop.exec();
    const bool stopped = !stops.empty();
    pouring = false;
    const bool drained =
        !stopped &&
        QTest::qWaitFor([&] { return received[0] == written[0] && received[1] == written[1]; },
                        5000);
    for (auto& thread : threads) thread.join();
    ASSERT_FALSE(stopped) << stops[0].description.toStdString();
    EXPECT_TRUE(intact);
    EXPECT_GT(written[0] + written[1], 1u << 20);
    EXPECT_TRUE(drained);
    for (int way = 0; way < 2; ++way) {
        EXPECT_EQ(received[way], written[way]) << way;
        EXPECT_EQ(tap.counts().read[way], written[way]) << way;
        EXPECT_EQ(tap.counts().written[way], written[way]) << way;
    }
}

// The router's side is a raw TCP port of a real ser2net on loopback: starting returns while
// the link connects, and the bridge then passes frames both ways through the device server.
TEST_F(TapTest, ARouterBehindADeviceServerIsBridgedOverItsTcpPort) {
    test::Ser2Net server;
    ASSERT_TRUE(server.ok()) << server.failure().toStdString();
    test::PtyPair& farRouter = server.rawRouter();
    farRouter.setWhileWaiting([] { Turn(); });
    options.mode = TapMode::Bridge;
    options.protocol = ProtocolId::ProBell;
    options.sides[kRouter].device = server.rawAddress();
    tap.start(options);
    EXPECT_EQ(tap.state(), TapState::Opening) << "a network side connects from the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.state() != TapState::Opening; }, 10000));
    ASSERT_EQ(tap.state(), TapState::Running)
        << (stops.empty() ? std::string() : stops[0].description.toStdString());
    EXPECT_EQ(tap.sideLabel(kRouter),
              QStringLiteral("Router (%1 (raw TCP: the device server's own settings))")
                  .arg(server.rawAddress()));

    const ByteString take = ProBellTake(9, 3);
    controller.write(take);
    EXPECT_EQ(farRouter.read(take.size()), take);
    QTest::qWait(30);
    farRouter.write(kDleAck);
    EXPECT_EQ(controller.read(2), kDleAck);
    settle();
    EXPECT_EQ(readings(), (std::vector<std::string>{
                              "0:take source 9 destination 3 levels 1 matrix 0", "1:ack"}));
    EXPECT_TRUE(tap.reading(1)->replyUs);
    stopTap();
    EXPECT_FALSE(stops.at(0).failed) << stops[0].description.toStdString();
    EXPECT_EQ(tap.counts().written[kController], take.size());
    EXPECT_EQ(tap.counts().written[kRouter], 2u);
}

TEST_F(TapTest, ADeviceServerThatRefusesTheLinkIsNamedAsTheSideThatFailed) {
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(test::FreeLoopbackPort());
    options.sides[kController].device = address;
    tap.start(options);
    ASSERT_TRUE(waitForStop(10000));
    EXPECT_TRUE(stops[0].failed);
    EXPECT_EQ(stops[0].side, kController);
    EXPECT_TRUE(stops[0].description.startsWith(QStringLiteral("Controller: ") + address))
        << stops[0].description.toStdString();
    EXPECT_EQ(tap.state(), TapState::Stopped);
    SerialComm again;
    again.setDevice(options.sides[kRouter].device);
    EXPECT_NO_THROW(again.setIsOpen(true)) << "the router's side was closed with it";
}

// The line goes quiet with a frame cut short and bytes of no frame held by the readers; the
// stop reads them out, with the entries they came in.
TEST_F(TapTest, WhatTheReadersHoldAtAStopGoesWithEachSidesLastEntry) {
    options.protocol = ProtocolId::ProBell;
    std::vector<std::pair<std::size_t, TapReading>> extended;
    QObject::connect(&tap, &Tap::readingExtended,
                     [&](const LineEntry& entry, const TapReading& extra) {
                         extended.emplace_back(entry.bytes.size(), extra);
                     });
    startTap();
    const ByteString cut("\x10\x02\x02\x00", 4);
    controller.write(cut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.counts().read[kController] == 4; }, 3000));
    QTest::qWait(40);
    router.write(kDleAck + "junk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.counts().read[kRouter] == 6; }, 3000));
    settle();
    ASSERT_EQ(readings().size(), 2u);
    stopTap();
    // Every byte read comes out once: the cut take with the controller's entry, the junk with
    // the router's.
    std::array<std::size_t, kTapSides> bytes{};
    for (const TapReading& r : read) {
        for (const TapFrame& f : r.frames) bytes[r.side] += f.frame.bytes.size();
    }
    for (const auto& [entryBytes, extra] : extended) {
        for (const TapFrame& f : extra.frames) bytes[extra.side] += f.frame.bytes.size();
    }
    EXPECT_EQ(bytes[kController], 4u);
    EXPECT_EQ(bytes[kRouter], 6u);
    ASSERT_FALSE(extended.empty());
    EXPECT_FALSE(tap.reading(0)->meaning().empty()) << "the cut take is told";
    EXPECT_TRUE(tap.reading(1)->meaning().starts_with("ack")) << tap.reading(1)->meaning();
}

TEST_F(TapTest, ARecordingBegunBeforeTheStartNamesTheSidesToCome) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("early.txt"));
    options.mode = TapMode::Bridge;
    ASSERT_EQ(tap.startRecording(path, &options), "");
    startTap();
    stopTap();
    tap.stopRecording();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readLine()).trimmed(),
              QStringLiteral("# Tap (bridge): Controller: %1 at 38400,N,8,1; Router: %2 at "
                             "9600,E,8,1")
                  .arg(options.sides[0].device, options.sides[1].device));
}

// Stop while bytes read from the controller still wait to go out to the router: they go out
// first, then both sides close; a router that never takes them is told in the stop.
TEST_F(TapTest, StopLetsWhatWasReadGoOutFirstAndTellsWhatNeverDid) {
    options.mode = TapMode::Bridge;
    for (const bool routerReads : {true, false}) {
        SCOPED_TRACE(routerReads ? "the router reads on" : "the router never reads");
        test::PtyPair from, to;
        from.setWhileWaiting([] { Turn(); });
        to.setWhileWaiting([] { Turn(); });
        options.sides[kController].device = QString::fromStdString(from.devicePath());
        options.sides[kRouter].device = QString::fromStdString(to.devicePath());
        stops.clear();
        startTap();
        const ByteString burst(160u << 10, 'Q');  // below the hold, past what the pty holds
        WriteTurning(from.routerEnd(), burst, [] { return false; });
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tap.counts().read[kController] == burst.size(); }, 5000));
        ASSERT_LT(tap.counts().written[kController], burst.size()) << "some wait to go out";
        tap.stop();
        EXPECT_EQ(tap.state(), TapState::Stopping);
        if (routerReads) {
            EXPECT_EQ(to.read(burst.size(), 5000).size(), burst.size());
            ASSERT_TRUE(waitForStop());
            EXPECT_FALSE(stops[0].failed);
            EXPECT_EQ(stops[0].description, "");
            EXPECT_EQ(tap.counts().written[kController], burst.size());
        } else {
            ASSERT_TRUE(waitForStop(Tap::kDrainMs + 3000));
            EXPECT_FALSE(stops[0].failed);
            EXPECT_TRUE(stops[0].description.endsWith(
                QStringLiteral(" bytes from Controller never went out to Router.")))
                << stops[0].description.toStdString();
            EXPECT_LT(tap.counts().written[kController], burst.size());
        }
        EXPECT_EQ(tap.state(), TapState::Stopped);
    }
}

struct OpenCase {
    const char* name;
    const char* controllerDevice;  // null: the controller pty
    const char* routerDevice;      // null: the router pty; "same": the controller's
    const char* routerSettings;
    int failedSide;
    SerialFault kind;
    const char* words;
};

class TapOpenFailure : public TapTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(TapOpenFailure, NamesTheSideAndTheCauseAndLeavesBothClosed) {
    const OpenCase& c = GetParam();
    options.sides[kController].name = QStringLiteral("  ");  // unnamed: the default name
    if (c.controllerDevice) options.sides[kController].device = c.controllerDevice;
    if (c.routerDevice) {
        options.sides[kRouter].device = std::string_view(c.routerDevice) == "same"
                                            ? options.sides[kController].device
                                            : QString::fromUtf8(c.routerDevice);
    }
    if (c.routerSettings) options.sides[kRouter].settings = c.routerSettings;
    tap.start(options);
    EXPECT_TRUE(stops.empty()) << "stopped is sent from the event loop";
    ASSERT_TRUE(waitForStop());
    ASSERT_EQ(stops.size(), 1u);
    const TapStop& why = stops[0];
    EXPECT_TRUE(why.failed);
    EXPECT_EQ(why.side, c.failedSide);
    EXPECT_EQ(why.kind, c.kind);
    const QString sideName = TapOptions{}.sides[c.failedSide].name;
    EXPECT_TRUE(why.description.startsWith(sideName + QStringLiteral(": ")))
        << why.description.toStdString();
    EXPECT_TRUE(why.description.contains(QString::fromUtf8(c.words)))
        << why.description.toStdString();
    EXPECT_EQ(tap.state(), TapState::Stopped);
    for (const auto* line : {&controller, &router}) {
        SerialComm again;
        again.setDevice(QString::fromStdString(line->devicePath()));
        EXPECT_NO_THROW(again.setIsOpen(true)) << "a side's device stays held";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, TapOpenFailure,
    ::testing::Values(
        OpenCase{"ControllerAbsent", "/dev/kvl-no-such-controller", nullptr, nullptr, kController,
                 SerialFault::NoSuchDevice, "/dev/kvl-no-such-controller"},
        OpenCase{"RouterAbsent", nullptr, "/dev/kvl-no-such-router", nullptr, kRouter,
                 SerialFault::NoSuchDevice, "/dev/kvl-no-such-router"},
        OpenCase{"RouterSettingsMalformed", nullptr, nullptr, "9600,N,8", kRouter,
                 SerialFault::Settings, "cannot use the settings"},
        OpenCase{"SameDeviceTwice", nullptr, "same", nullptr, kRouter, SerialFault::InUse,
                 "a tap needs two ports"},
        OpenCase{"NoDevice", nullptr, "", nullptr, kRouter, SerialFault::NoSuchDevice,
                 "no port is chosen for this side: choose one and press Start again."}),
    [](const auto& info) { return std::string(info.param.name); });

// The log keeps its newest entries within its budget; the readings go with the entries it
// drops, so every entry still has its own reading.
TEST_F(TapTest, ReadingsStayInStepWithTheBoundedLog) {
    options.protocol = ProtocolId::ProBell;
    tap.log().setPayloadBudget(40 * (sizeof(LineEntry) + 8));
    startTap();
    std::uint64_t sent = 0;
    for (int i = 1; i <= 60; ++i) {
        // Each waits for the one before, so that the two sides never speak at once.
        const ByteString frame = i % 2 ? ProBellTake(i, i) : kDleAck;
        (i % 2 ? controller : router).write(frame);
        sent += frame.size();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return tap.counts().read[kController] + tap.counts().read[kRouter] == sent; },
            3000));
    }
    settle();
    const auto& entries = tap.log().entries();
    ASSERT_GT(tap.log().droppedEntries(), 0u);
    ASSERT_LT(entries.size(), 60u);
    EXPECT_EQ(tap.reading(entries.size()), nullptr);
    ASSERT_EQ(read.size(), 60u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TapReading* reading = tap.reading(i);
        ASSERT_NE(reading, nullptr);
        const bool ack = entries[i].bytes == kDleAck;
        EXPECT_EQ(reading->side, ack ? kRouter : kController) << i;
        // The entry's own words, as they were read when it came.
        const TapReading& whenRead = read[read.size() - entries.size() + i];
        ASSERT_EQ(whenRead.frames.size(), 1u) << i;
        EXPECT_EQ(whenRead.frames[0].frame.bytes, entries[i].bytes) << i;
        EXPECT_EQ(reading->meaning(), whenRead.meaning()) << i;
        EXPECT_EQ(reading->meaning(), ack ? "ack" : DescribeFrame(whenRead.frames[0].frame)) << i;
    }
}

}  // namespace
}  // namespace kvl
