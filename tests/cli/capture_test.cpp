// kvlrtr-cli --capture: what went over a pseudo-terminal, recorded to pcapng or text.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ByteString.h"
#include "CliProcess.h"
#include "Pty.h"
#include "SmallDisk.h"

namespace kvl::test {
namespace {

// A scratch directory, removed with its files.
struct ScratchDir {
    ScratchDir() {
        // mkdtemp writes the unique suffix over the X's in place, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kvl-capture-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    // The tests declare the directory before the CliProcess that records into it, so the process
    // object is destroyed first and the files go last.
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// Returns only what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so a broken command shows up as a mismatch in the caller's
// comparison.
std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

bool HaveTshark() {
    return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

// tshark's fields of each packet: "direction|interface|hex".
std::string TsharkPackets(const std::string& path) {
    // One line comes back for each packet, so a comparison with the whole string also checks how
    // many packets there are. Complaints go to /dev/null to keep them out of the test log.
    return ShellOutput("tshark -r '" + path +
                       "' -T fields -E separator='|' -e frame.packet_flags_direction -e "
                       "frame.interface_name -e data.data 2>/dev/null");
}

// A file that cannot be opened reads as empty, so callers that need content must check for it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CliCapture, MonitorRecordsPcapngAndStampsChunksWithTheWallClock) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    ScratchDir dir;
    PtyPair router;
    const std::string capture = dir.file("watch.pcapng");
    CliProcess cli(
        {"monitor", "--device", router.devicePath(), "--capture", capture, "--timestamps", "wall"});
    // The line stays quiet until monitor announces itself; bytes written earlier could arrive
    // before it is listening.
    ASSERT_TRUE(cli.waitForError("until interrupted"));
    router.write("S:1\r");
    ASSERT_TRUE(cli.waitForOutput("S:1"));
    // The interrupt is sent only after the chunk has been printed, and it is the ordinary way to
    // end monitor: exit code 0 is expected.
    cli.sendSignal(SIGINT);
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // 2026-12-22T06:23:44.123+01:00  53  3A  31  D  | S:1♪
    EXPECT_TRUE(std::regex_search(
        result.out, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d  53  3A)")))
        << result.out;
    // 53 3a 31 0d are the bytes of "S:1" and the carriage return.
    EXPECT_EQ(TsharkPackets(capture), "0x00000001|" + router.devicePath() + "|533a310d\n");
}

// A capture packet is what the Line Log shows as one row: an answer, however many reads of the
// driver brought it in.
TEST(CliCapture, MonitorCapturesALongAnswerAsOnePacket) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    ScratchDir dir;
    PtyPair router;
    const std::string capture = dir.file("long.pcapng");
    CliProcess cli({"monitor", "--device", router.devicePath(), "--capture", capture});
    ASSERT_TRUE(cli.waitForError("until interrupted"));
    // 4096 bytes with a single Z at the very end, so seeing Z in the output means the whole answer
    // has been read.
    const ByteString answer = std::string(4095, 'A') + "Z";
    router.write(answer);
    ASSERT_TRUE(cli.waitForOutput("Z"));
    cli.sendSignal(SIGINT);
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string hex;
    // The unsigned type keeps each byte at two hex digits; a negative char would be widened to
    // more.
    for (unsigned char c : answer) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    // Were the answer split, a second line with its own direction and interface would appear and
    // the strings would differ.
    EXPECT_EQ(TsharkPackets(capture), "0x00000001|" + router.devicePath() + "|" + hex + "\n");
}

// --gap-ms sets how long a pause may be inside one packet.
TEST(CliCapture, TheGapBetweenPacketsIsTheOperators) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const struct {
        const char* gapMs;  // nullptr: the default
        // Expected tshark output, one line per packet: two lines when the pause separates the
        // answers, one line when a gap of 2000 ms joins them.
        const char* packets;
    } cases[] = {{nullptr, "533a310d\n533a320d\n"}, {"2000", "533a310d533a320d\n"}};
    for (const auto& c : cases) {
        ScratchDir dir;
        PtyPair router;
        const std::string capture = dir.file("gap.pcapng");
        std::vector<std::string> args = {"monitor", "--device", router.devicePath(), "--capture",
                                         capture};
        if (c.gapMs) args.insert(args.end(), {"--gap-ms", c.gapMs});
        CliProcess cli(args);
        ASSERT_TRUE(cli.waitForError("until interrupted"));
        router.write("S:1\r");
        // The pause starts only once the first answer has been printed, so both answers cannot
        // arrive in one read.
        ASSERT_TRUE(cli.waitForOutput("S:1"));
        ::usleep(300'000);  // a pause far longer than the default gap, far shorter than 2 s
        router.write("S:2\r");
        ASSERT_TRUE(cli.waitForOutput("S:2"));
        // With the gap at 2000 ms the joined packet is still open here, so the comparison below
        // also needs monitor to write out what it holds when interrupted.
        cli.sendSignal(SIGINT);
        const CliResult result = cli.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ShellOutput("tshark -r '" + capture + "' -T fields -e data.data 2>/dev/null"),
                  c.packets)
            << (c.gapMs ? c.gapMs : "default");
    }
}

TEST(CliCapture, AGapWithoutACaptureIsAUsageError) {
    PtyPair router;
    CliProcess cli({"monitor", "--device", router.devicePath(), "--gap-ms", "5"});
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--gap-ms joins what --capture records"), std::string::npos)
        << result.err;
}

TEST(CliCapture, SendRecordsTheFrameAndTheAnswerAsText) {
    ScratchDir dir;
    PtyPair router;
    const std::string capture = dir.file("take.txt");
    CliProcess cli(
        {"send", "--device", router.devicePath(), "--read-ms", "500", "--capture", capture});
    // The frame is 12 bytes including the carriage return. Reading it before replying puts the
    // answer after the frame, as the expected order of lines requires.
    ASSERT_EQ(router.read(12), "@ X:012/0,0\r");
    router.write("OK\r");
    const CliResult result = cli.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string text = ReadFile(capture);
    // regex_match must cover the whole file, so exactly these two lines may be there. The pipes
    // are escaped because a bare one means alternation, and the carriage return 0D shows as a note
    // in the text column.
    const std::regex lines(
        "^\\S+  sent      " + router.devicePath() +
        "  \\| 40 20 58 3A 30 31 32 2F 30 2C 30 0D \\| @ X:012/0,0\u266A \\| Take \u00B7 Leitch\n"
        "\\S+  received  " +
        router.devicePath() + "  \\| 4F 4B 0D \\| OK\u266A\n$");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST(CliCapture, AnUnwritableCaptureEndsTheRunBeforeAnythingIsSent) {
    PtyPair router;
    // The parent directory is missing, so creating the file fails for every user, root included,
    // which a permission check would not ensure.
    const std::string capture = "/nonexistent-kvl-dir/take.pcapng";
    for (const char* command : {"send", "monitor"}) {
        SCOPED_TRACE(command);
        const CliResult result =
            RunCli({command, "--device", router.devicePath(), "--capture", capture});
        EXPECT_EQ(result.exitCode, 4);
        EXPECT_NE(result.err.find(capture + " cannot be written: No such file or directory"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(router.readFor(200), "") << "nothing goes on the line";
    }
}

// monitor records 500-byte answers to `capture` until the file can take no more: the notice
// names `cause`, monitor goes on, and the capture holds whole packets or lines only.
void ExpectTheCaptureToStopWhole(const std::string& capture, const std::string& cause,
                                 bool limitFileSize) {
    PtyPair router;
    std::optional<FileSizeLimit> limit;
    // 16384 bytes fill well within the 80 answers sent below: at most 32 answers of 500 bytes fit
    // as raw data, and at most 10 as text, where the hex column alone takes 1499 characters.
    if (limitFileSize) limit.emplace(16 * 1024);
    CliProcess cli({"monitor", "--device", router.devicePath(), "--capture", capture});
    limit.reset();  // the program keeps its own limit; this test does not
    ASSERT_TRUE(cli.waitForError("until interrupted"));
    std::string sent;
    // Each answer its own entry, until the file is full; the pause between them, longer than
    // the join gap, reads what monitor prints.
    for (int i = 0; i < 80 && !cli.waitForError("stopped", 30); ++i) {
        // The letter changes with each answer, so a lost or swapped neighbour shows when the
        // recorded bytes are compared with what was sent.
        const std::string answer(500, static_cast<char>('a' + i % 26));
        router.write(answer);
        sent += answer;
    }
    const std::string stopped =
        "Recording to " + capture + " stopped: " + cause + ". The line and the Line Log go on.";
    ASSERT_TRUE(cli.waitForError(stopped)) << "the file never filled";
    router.write("S:1\r");
    EXPECT_TRUE(cli.waitForOutput("S:1")) << "monitor goes on after the capture stopped";
    cli.sendSignal(SIGINT);
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const std::string kept = ReadFile(capture);
    if (capture.find(".pcapng") != std::string::npos) {
        // The order of redirections matters: standard error is pointed at the pipe first, then
        // standard output is discarded. The other way round both would be lost.
        const std::string complaints = ShellOutput("tshark -r '" + capture + "' 2>&1 >/dev/null");
        EXPECT_EQ(complaints.find("cut short"), std::string::npos) << complaints;
        const std::string packets =
            ShellOutput("tshark -r '" + capture + "' -T fields -e data.data 2>/dev/null");
        std::string bytes;
        for (const std::string& packet : Lines(packets)) {
            // Each pair of digits becomes one byte, "61" giving 'a'.
            for (std::size_t i = 0; i + 1 < packet.size(); i += 2) {
                bytes += static_cast<char>(std::stoi(packet.substr(i, 2), nullptr, 16));
            }
        }
        // An empty capture would pass the prefix comparison below without proving anything.
        EXPECT_FALSE(bytes.empty());
        // Only a prefix can be expected, since answers sent after the file filled are not
        // recorded.
        EXPECT_EQ(bytes, sent.substr(0, bytes.size())) << "every packet whole, in order";
    } else {
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), '\n') << "ends mid-line: " << kept.substr(kept.size() - 40);
        for (const std::string& line : Lines(kept)) {
            // A line cut off within the hex column lacks the second pipe and the text after it,
            // and fails here.
            EXPECT_TRUE(
                std::regex_match(line, std::regex("^\\S+  received  " + router.devicePath() +
                                                  "  \\| ([0-9A-F]{2} )*[0-9A-F]{2} \\| .+")))
                << line.substr(0, 80);
        }
    }
}

TEST(CliCapture, AFullDiskNamesItsCauseAndLeavesTheCaptureWholeWhileTheLineGoesOn) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    for (const char* name : {"watch.pcapng", "watch.txt"}) {
        SCOPED_TRACE(name);
        SmallDisk disk(16 * 1024);
        // The disk may not be available to this user, so the test skips with the reason.
        if (!disk.ready()) GTEST_SKIP() << disk.whyNot();
        ExpectTheCaptureToStopWhole(disk.file(name), "No space left on device", false);
    }
}

// The same cut short by a file size limit, which any user can set: the test runs where no
// small disk can be mounted.
TEST(CliCapture, AFileSizeLimitNamesItsCauseAndLeavesTheCaptureWhole) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    for (const char* name : {"watch.pcapng", "watch.txt"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        // Writing past the limit fails with EFBIG, whose text is the cause expected here. The
        // kernel also raises SIGXFSZ, which ends a process by default, so monitor can only go on
        // if it does not leave that signal at its default.
        ExpectTheCaptureToStopWhole(dir.file(name), "File too large", true);
    }
}

// /dev/full opens normally and fails each write with ENOSPC, so no disk has to be mounted. Unlike
// a capture that cannot be opened, which ends the run with code 4, this one must leave the exit
// code at 0.
TEST(CliCapture, SendToACaptureOnAFullDeviceSaysNoSpaceAndTheFrameGoesOut) {
    PtyPair router;
    const CliResult result =
        RunCli({"send", "--device", router.devicePath(), "--capture", "/dev/full"});
    EXPECT_EQ(router.read(12), "@ X:012/0,0\r");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Recording to /dev/full stopped: No space left on device."),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace kvl::test
