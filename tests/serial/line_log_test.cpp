// The recorder of the line: how chunks become entries, the payload budget, and the capture
// files read back by tshark after real traffic over a pseudo-terminal.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "HexDump.h"
#include "LineCapture.h"
#include "LineLog.h"
#include "Pty.h"
#include "SerialComm.h"
#include "SmallDisk.h"

// Failures show Qt texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kvl::test {
namespace {

const LineDevice kLineA{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("9600,N,8,1")};
const LineDevice kLineB{QStringLiteral("/dev/ttyUSB1"), QStringLiteral("38400,E,8,1")};
// The log counts time in microseconds: 21 ms in a table is recorded as 21000.
constexpr std::int64_t kMs = 1000;

// Entries still open are not in entries(), so tests that record received bytes flush the log or
// wait out the gap before they call this.
std::vector<std::string> Payloads(const LineLog& log) {
    std::vector<std::string> out;
    for (const LineEntry& entry : log.entries()) out.push_back(entry.bytes);
    return out;
}

// Each case: chunks (device, time in ms, bytes) into a log with the default 20 ms gap, and the
// entries that must come out.
struct JoinCase {
    const char* what;
    // The device is held by pointer, so a row names one of the two constants above without copying
    // it.
    std::vector<std::tuple<const LineDevice*, int, std::string>> chunks;
    std::vector<std::string> entries;
};

TEST(LineLogTest, ChunksJoinWithinTheGapAndNowhereElse) {
    // The gap runs from the chunk before, not from the first one, and its limit is included: D at
    // 25 ms comes exactly 20 ms after C at 5 ms and still joins, while 21 ms after AB is too late.
    // The last case is a single chunk, so the cut into rows comes from length alone.
    const std::vector<JoinCase> cases = {
        {"an answer in three reads",
         {{&kLineA, 0, "AB"}, {&kLineA, 5, "C"}, {&kLineA, 25, "D"}},
         {"ABCD"}},
        {"a pause longer than the gap", {{&kLineA, 0, "AB"}, {&kLineA, 21, "C"}}, {"AB", "C"}},
        {"two devices never join", {{&kLineA, 0, "AB"}, {&kLineB, 1, "C"}}, {"AB", "C"}},
        {"a stream with no pause is cut into rows",
         {{&kLineA, 0, std::string(LineLog::kLongestEntry + 3, 'x')}},
         {std::string(LineLog::kLongestEntry, 'x'), "xxx"}},
    };
    for (const JoinCase& c : cases) {
        LineLog log;
        for (const auto& [device, ms, bytes] : c.chunks)
            log.recordReceived(*device, bytes, ms * kMs);
        // Closes the entry still open after the last chunk. No event loop runs here that could end
        // it by time.
        log.flush();
        EXPECT_EQ(Payloads(log), c.entries) << c.what;
    }
}

TEST(LineLogTest, AFrameSentEndsTheAnswerBeforeItInOrder) {
    LineLog log;
    // The three records lie within 3 ms, well inside the gap. Without the sent frame between them,
    // OLD and NEW would join into one entry.
    log.recordReceived(kLineA, "OLD", 0);
    log.recordSent(kLineA, "TAKE", "Take", ProtocolId::Leitch, 2 * kMs);
    log.recordReceived(kLineA, "NEW", 3 * kMs);
    log.flush();
    ASSERT_EQ(Payloads(log), (std::vector<std::string>{"OLD", "TAKE", "NEW"}));
    EXPECT_EQ(log.entries()[1].direction, LineDirection::Sent);
    EXPECT_EQ(EntrySource(log.entries()[1]), QString::fromUtf8("Take \u00B7 Leitch"));
    EXPECT_EQ(log.entries()[2].direction, LineDirection::Received);
    // NEW starts an entry with its own time, 3000 microseconds, and does not carry on from the 0
    // of OLD.
    EXPECT_EQ(log.entries()[2].timeUs, 3 * kMs);
}

TEST(LineLogTest, AnOpenAnswerEndsByItselfAfterTheGap) {
    LineLog log;
    QSignalSpy added(&log, &LineLog::entryAdded);
    // No time is passed here, unlike in the tests above. The entry has to end through the event
    // loop, which runs in wait() below.
    log.recordReceived(kLineA, "ANSWER");
    EXPECT_TRUE(log.entries().empty());
    ASSERT_TRUE(added.wait(3000));
    ASSERT_EQ(Payloads(log), std::vector<std::string>{"ANSWER"});
}

TEST(LineLogTest, TheBudgetKeepsTheNewestAndSaysWhatWentMissing) {
    LineLog log;
    log.recordSent(kLineA, std::string(100, 'z'), "Take", {});
    // The cost of one entry is measured, not computed, so the test holds whatever the bookkeeping
    // amounts to.
    const std::size_t perEntry = log.payloadBytes();  // its bytes and its bookkeeping
    EXPECT_GE(perEntry, 100 + sizeof(LineEntry));
    log.clear();
    // Room for exactly three entries: a, b and c fit, d pushes out a, and e pushes out b. That
    // leaves c, d and e, with two entries dropped.
    log.setPayloadBudget(3 * perEntry);
    QSignalSpy dropped(&log, &LineLog::entriesDropped);
    for (char c : std::string("abcde")) log.recordSent(kLineA, std::string(100, c), "Take", {});
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries().front().bytes, std::string(100, 'c'));
    EXPECT_LE(log.payloadBytes(), log.payloadBudget());
    EXPECT_EQ(log.droppedEntries(), 2u);
    // Dropped bytes are those of the line, twice 100, without the bookkeeping that the budget
    // counts. Each drop gave its own signal, hence two.
    EXPECT_EQ(log.droppedBytes(), 200u);
    EXPECT_EQ(dropped.count(), 2);
    EXPECT_TRUE(log.droppedNotice().startsWith("2 older entries (200 bytes) were dropped"))
        << log.droppedNotice().toStdString();
    // Clearing also forgets what was dropped, or the notice would speak of entries from before the
    // log was emptied.
    log.clear();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(log.droppedNotice().isEmpty());
}

// What a reader or a view keeps beside an entry counts in the budget: counted as the entry is
// added, the oldest make room as the handlers return; counted later (a row's words when first
// shown), from the event loop. The newest entry stays whatever it holds.
TEST(LineLogTest, WhatIsKeptBesideTheEntriesCountsInTheBudget) {
    LineLog log;
    log.recordSent(kLineA, std::string(100, 'z'), "Take", {});
    const std::size_t perEntry = log.payloadBytes();
    log.clear();
    log.setPayloadBudget(4 * perEntry);
    QSignalSpy dropped(&log, &LineLog::entriesDropped);
    QObject::connect(&log, &LineLog::entryAdded, [&](const LineEntry& entry) {
        // The new entry is already in the log when the signal comes, so it is the last one.
        // Counting a second share for b makes the total three shares: one for a, two for b.
        if (entry.bytes[0] == 'b') log.countKeptBeside(log.entries().size() - 1, perEntry);
    });
    for (char c : std::string("ab")) log.recordSent(kLineA, std::string(100, c), "Take", {});
    EXPECT_EQ(Payloads(log),
              (std::vector<std::string>{std::string(100, 'a'), std::string(100, 'b')}));
    EXPECT_EQ(log.payloadBytes(), 3 * perEntry);

    log.recordSent(kLineA, std::string(100, 'c'), "Take", {});  // fits: 4 of 4
    // The total is now five shares against a budget of four. The drop waits for the event loop, so
    // the three entries are still there on the next line.
    log.countKeptBeside(0, perEntry);  // 'a' now holds twice its own: over, by one entry
    EXPECT_EQ(log.entries().size(), 3u) << "a caller outside the log may still hold entries";
    EXPECT_TRUE(dropped.wait(1000));
    EXPECT_EQ(log.entries().front().bytes, std::string(100, 'b'));
    // Dropping a frees both of its shares, so five become three: two for b and one for c.
    // Positions move up with it, and index 0 now means b.
    EXPECT_EQ(log.payloadBytes(), 3 * perEntry);
    EXPECT_EQ(log.droppedEntries(), 1u);
    EXPECT_EQ(log.droppedBytes(), 100u) << "what is kept beside is no byte of the line";

    log.recordSent(kLineA, std::string(100, 'd'), "Take", {});  // fits again: 4 of 4
    EXPECT_EQ(log.entries().size(), 3u);
    // d now counts eleven shares by itself. Dropping b and c cannot bring the log under its budget
    // of four, and it stops there because the newest entry is never dropped.
    log.countKeptBeside(log.entries().size() - 1, 10 * perEntry);
    QCoreApplication::processEvents();
    EXPECT_EQ(Payloads(log), std::vector<std::string>{std::string(100, 'd')})
        << "the newest stays, however much is kept beside it";
    // One entry is left, so index 5 is past the end, and the total stays at the eleven shares of
    // d.
    log.countKeptBeside(5, perEntry);  // no such entry: nothing counted
    EXPECT_EQ(log.payloadBytes(), 11 * perEntry);
}

// A real port over a pseudo-terminal, recorded as it goes.
class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        router.setWhileWaiting([] { QCoreApplication::processEvents(); });
        // The log is connected before the port opens, so the recording covers the line from its
        // first byte.
        comm.setLineLog(&log);
        comm.setDevice(QString::fromStdString(router.devicePath()));
        comm.setLineSettings(QStringLiteral("19200,N,8,1"));
        comm.setIsOpen(true);
    }
    // Waits until the log holds `count` entries (the last answer ends after the join gap).
    void waitForEntries(std::size_t count) {
        QElapsedTimer clock;
        clock.start();
        // The limit of 5 s keeps a lost answer from hanging the test. The assertion after the loop
        // compares exactly, so an entry too many fails as well.
        while (log.entries().size() < count && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        ASSERT_EQ(log.entries().size(), count);
    }
    // Take, its answer, Ack, and a second answer: two frames each way, in this order.
    void exchange() {
        // Each step waits for the one before it: the router end reads the whole frame before it
        // answers, and the answer is a finished entry before the next frame goes out. This fixes
        // the order of the four entries that the captures are compared with.
        comm.sendText("@ X:012/0,0\r", "Take", ProtocolId::Leitch);
        ASSERT_EQ(router.read(12), "@ X:012/0,0\r");
        // The answer holds a zero byte, 0xFF and control bytes, so a capture that treated it as
        // text would lose or change some of it.
        router.write(Bytes({0x10, 0x02, 0x41, 0x00, 0xFF, 0x10, 0x03}));
        waitForEntries(2);
        // Sent without a protocol, so the source of this entry is the bare word Ack, with no dot
        // and name after it.
        comm.sendText(Bytes({0x10, 0x06}), "Ack");
        ASSERT_EQ(router.read(2), Bytes({0x10, 0x06}));
        router.write("S:1\r");
        waitForEntries(4);
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    PtyPair router;
    // The port keeps a pointer to the log, so the log is declared first and destroyed after it.
    LineLog log;
    SerialComm comm;
};

// tshark's view of a capture: one line per packet, "direction|interface|hex".
std::vector<std::string> TsharkPackets(const QString& path) {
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
    // The output ends in a newline, which leaves an empty piece after the split; it is no packet.
    for (const QByteArray& line : tshark.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) packets.push_back(line.toStdString());
    }
    return packets;
}

TEST_F(CaptureTest, SavedAndRecordedPcapngReadBackByTsharkAsTheyWentOverTheLine) {
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty()) {
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    }
    LineRecorder recorder(log);
    // start() returns the words of the failure, and an empty text when the recording runs.
    ASSERT_EQ(recorder.start(file("recorded.pcapng")), "");
    exchange();
    recorder.stop();
    // The recording was written entry by entry as the traffic went, the save in one go from the
    // log afterwards. Both must give tshark the same four packets.
    ASSERT_EQ(SaveLineLog(log, file("saved.pcapng")), "");

    // The device path is stored as the name of the capture's interface and the line settings as
    // its description, so tshark can show both beside a packet.
    const std::string device = router.devicePath() + "|19200,N,8,1|";
    const std::vector<std::string> expected = {
        "0x00000002|" + device + "4020583a3031322f302c300d",  // outbound
        "0x00000001|" + device + "10024100ff1003",            // inbound
        "0x00000002|" + device + "1006",
        "0x00000001|" + device + "533a310d",
    };
    EXPECT_EQ(TsharkPackets(file("saved.pcapng")), expected);
    EXPECT_EQ(TsharkPackets(file("recorded.pcapng")), expected);
}

TEST_F(CaptureTest, TextCaptureHasOneLinePerEntryWithTimeDirectionHexAndGlyphs) {
    LineRecorder recorder(log);
    ASSERT_EQ(recorder.start(file("line.txt")), "");
    exchange();
    // The recorder has not been stopped, so the four lines must already be in the file: an entry
    // is written out as it is added, not at the end.
    QFile text(file("line.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QString device = QString::fromStdString(router.devicePath());
    // The columns after the time: direction, device, hex, glyphs and, for sent entries, the
    // source. Control bytes show as the glyphs of the old PC character set, such as a note for 0D;
    // the zero byte shows as a blank and FF as a no-break blank.
    const QStringList tails = {
        "sent      " + device +
            "  | 40 20 58 3A 30 31 32 2F 30 2C 30 0D | @ X:012/0,0\u266A | "
            "Take \u00B7 Leitch",
        "received  " + device + "  | 10 02 41 00 FF 10 03 | \u25BA\u263BA \u00A0\u25BA\u2665",
        "sent      " + device + "  | 10 06 | \u25BA\u2660 | Ack",
        "received  " + device + "  | 53 3A 31 0D | S:1\u266A",
    };
    for (int i = 0; i < 4; ++i) {
        // 2026-12-22T06:23:44.123456+01:00, to the microsecond, then two blanks
        EXPECT_TRUE(QRegularExpression(
                        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}[+-]\\d\\d:\\d\\d  ")
                        .match(lines[i])
                        .hasMatch())
            << lines[i].toStdString();
        // The time takes 32 characters and the two blanks after it bring it to 34, where the fixed
        // part of the line begins.
        EXPECT_EQ(lines[i].mid(34), tails[i]) << i;
    }
}

TEST_F(CaptureTest, AFullDiskStopsTheRecordingAndTheLineGoesOn) {
    LineRecorder recorder(log);
    // A file that cannot be opened is reported by the return value of start(), while a write that
    // fails later comes through the failed signal.
    EXPECT_EQ(recorder.start(file("no/such/dir/line.pcapng")),
              "Recording did not start: " + file("no/such/dir/line.pcapng") +
                  " cannot be written: No such file or directory.");
    EXPECT_FALSE(recorder.isRecording());

    ASSERT_EQ(recorder.start(QStringLiteral("/dev/full")), "")
        << "/dev/full opens; its writes fail as a full disk's do";
    QSignalSpy failed(&recorder, &LineRecorder::failed);
    comm.sendText("@ X:012/0,0\r", "Take", ProtocolId::Leitch);
    // The signal has come by the time sendText() returns, with no event loop in between: the entry
    // is written as the frame is logged.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(),
              "Recording to /dev/full stopped: No space left on device. The line and the Line "
              "Log go on.");
    EXPECT_FALSE(recorder.isRecording());
    // The frame reached the router although recording it failed.
    EXPECT_EQ(router.read(12), "@ X:012/0,0\r");
    router.write("S:1\r");
    waitForEntries(2);
    // The answer was logged but not written, as the recording had ended, so the failure is told
    // once and not for each later entry.
    EXPECT_EQ(failed.count(), 1);
}

// What tshark makes of a capture: its exit status, its complaints and the bytes of each packet.
struct TsharkReading {
    // Stays at -1 when tshark has not been run, as for the text captures in the full-disk test.
    int exitCode = -1;
    std::string errors;
    std::vector<std::string> payloads;
};

TsharkReading ReadWithTshark(const QString& path) {
    QProcess tshark;
    tshark.start(QStringLiteral("tshark"),
                 {QStringLiteral("-r"), path, QStringLiteral("-T"), QStringLiteral("fields"),
                  QStringLiteral("-e"), QStringLiteral("data.data")});
    EXPECT_TRUE(tshark.waitForFinished(60000));
    TsharkReading reading;
    reading.exitCode = tshark.exitCode();
    // Kept apart from the packets, because tshark can print the whole ones and still complain that
    // the file breaks off after them.
    reading.errors = tshark.readAllStandardError().toStdString();
    for (const QByteArray& line : tshark.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) reading.payloads.push_back(line.toStdString());
    }
    return reading;
}

// A capture that met a full disk holds every entry before the one that did not fit, whole,
// and not a byte of that one: tshark reads it to its end, a text capture ends on a newline.
void ExpectWholeUpTo(const QString& path, const std::vector<std::string>& kept) {
    if (CaptureFormatFor(path) == CaptureFormat::Pcapng) {
        const TsharkReading reading = ReadWithTshark(path);
        EXPECT_EQ(reading.exitCode, 0) << reading.errors;
        EXPECT_EQ(reading.errors.find("cut short"), std::string::npos) << reading.errors;
        std::vector<std::string> hex;
        for (const std::string& bytes : kept) {
            // HexBytes writes capitals with blanks between the bytes, tshark small letters without
            // them: "53 3A" has to become "533a" before the two can be compared.
            std::string packed = HexBytes(bytes);
            packed.erase(std::remove(packed.begin(), packed.end(), ' '), packed.end());
            std::transform(packed.begin(), packed.end(), packed.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            hex.push_back(packed);
        }
        // Comparing the full lists checks number, order and content at once, so a packet too many
        // fails like a missing one.
        EXPECT_EQ(reading.payloads, hex);
        return;
    }
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(text.readAll());
    ASSERT_FALSE(all.isEmpty());
    // A last line cut off by the full disk would lack its newline, and the split below would still
    // count it as a line.
    EXPECT_TRUE(all.endsWith(QLatin1Char('\n')))
        << "ends mid-line: " << all.right(40).toStdString();
    const QStringList lines = all.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The bars on both sides make this match a whole hex column. Without them a longer payload
        // that contains this one would pass too.
        EXPECT_TRUE(lines[static_cast<int>(i)].contains(
            QString::fromStdString(" | " + HexBytes(kept[i]) + " | ")))
            << "line " << i;
    }
}

TEST(FullDiskTest, RecordAndSaveNameTheCauseAndKeepEveryWholeEntryBeforeIt) {
    // The disk has to be small and real, as the test reads back what was written before it filled;
    // /dev/full keeps nothing.
    SmallDisk disk(16 * 1024);
    if (!disk.ready()) GTEST_SKIP() << disk.whyNot();
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty()) {
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    }
    for (const char* name : {"recorded.pcapng", "recorded.txt"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString(disk.file(name));
        LineLog log;
        LineRecorder recorder(log);
        ASSERT_EQ(recorder.start(path), "");
        QSignalSpy failed(&recorder, &LineRecorder::failed);
        // 700-byte frames: the disk fills part-way through one of them.
        std::vector<std::string> kept;
        // Sixty frames of 700 bytes are 42000 bytes, far more than the 16384 of the disk, so it
        // must fill before the loop runs out, whatever the format adds.
        for (int i = 0; i < 60 && failed.isEmpty(); ++i) {
            // Neighbouring frames use different letters, so a lost or swapped entry shows in the
            // comparison.
            const std::string frame(700, static_cast<char>('A' + i % 26));
            log.recordSent(kLineA, frame, QStringLiteral("Take"), ProtocolId::Leitch);
            // The failure is signalled inside recordSent(), so the frame that did not fit is left
            // out here, although the log itself still holds it.
            if (failed.isEmpty()) kept.push_back(frame);
        }
        ASSERT_EQ(failed.count(), 1) << "the disk never filled";
        EXPECT_EQ(failed.first().first().toString(),
                  "Recording to " + path +
                      " stopped: No space left on device. The line and the Line Log go on.");
        EXPECT_FALSE(recorder.isRecording());
        ASSERT_FALSE(kept.empty());
        ExpectWholeUpTo(path, kept);
        // Gives the room back, so that the save starts on an empty disk. The log holds the frames
        // that fitted and the one that did not, so saving it overflows the disk again.
        QFile::remove(path);

        // Save of the whole log fills the disk the same way.
        const QString saved = QString::fromStdString(disk.file(std::string("saved-") + name));
        EXPECT_EQ(SaveLineLog(log, saved),
                  "The line log was not saved to " + saved + ": No space left on device.");
        // Starts as every entry of the log and is cut below to the number found in the file.
        std::vector<std::string> fitted;
        for (const LineEntry& entry : log.entries()) fitted.push_back(entry.bytes);
        // However many fitted, they are the oldest, whole.
        const TsharkReading reading = CaptureFormatFor(saved) == CaptureFormat::Pcapng
                                          ? ReadWithTshark(saved)
                                          : TsharkReading{};
        QFile text(saved);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        // The save does not say how many entries it wrote, so the file is asked: packets for
        // pcapng, newlines for text.
        const std::size_t count = CaptureFormatFor(saved) == CaptureFormat::Pcapng
                                      ? reading.payloads.size()
                                      : static_cast<std::size_t>(text.readAll().count('\n'));
        // At least one entry must be missing, or the failure reported above would be untrue. It
        // also means resize() below can only shorten the list, never pad it with empty entries.
        ASSERT_LT(count, fitted.size());
        fitted.resize(count);
        ExpectWholeUpTo(saved, fitted);
        QFile::remove(saved);
    }
}

}  // namespace
}  // namespace kvl::test
