// kvlrtr-cli on a serial line: send and monitor against a router on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ByteString.h"
#include "CliProcess.h"
#include "Glyphs.h"
#include "HexDump.h"
#include "LockFile.h"
#include "Pty.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

const ByteString kPesaQuery = Bytes({0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A});
const ByteString kPesaAnswer = "01200005005A24000";

// A pseudo-terminal keeps the baud rate and the stop bits of the settings; it always reports
// 8 data bits and no parity, so only those two pieces are checked on the router's side.
TEST(CliSend, QueryThenReadTheAnswer) {
    PtyPair router;
    CliProcess cli({"send", "--device", router.devicePath(), "--settings", "19200,N,8,2",
                    "--protocol", "pesa-4", "--op", "query", "--destination", "12", "--read-ms",
                    "1500"});
    EXPECT_EQ(HexDump(router.read(kPesaQuery.size())), HexDump(kPesaQuery));
    EXPECT_EQ(router.lineSettings(), "19200,N,8,2");
    router.write(kPesaAnswer);

    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "sent: 59  30  31  32  3E  3C  D  A  \n"
              "received: " +
                  HexDump(kPesaAnswer) +
                  "\n"
                  "received text: 01200005005A24000\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(router.readFor(100), "") << "the frame must go out once";
}

TEST(CliSend, AnswerWithControlBytesShowsAsGlyphs) {
    PtyPair router;
    CliProcess cli({"send", "--device", router.devicePath(), "--ack", "--read-ms", "1500"});
    EXPECT_EQ(HexDump(router.read(2)), "10  6  ");
    router.write(Bytes({0x10, 0x02, 0x41, 0x00, 0xFF, 0x10, 0x03}));

    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "sent: 10  6  \n"
              "received: 10  2  41  0  FF  10  3  \n"
              "received text: \u25BA\u263BA \u00A0\u25BA\u2665\n");
}

struct SentCase {
    const char* name;
    Args args;
    ByteString frame;
};

// What goes on the line is the frame the window sends, in one piece.
TEST(CliSend, WritesTheFrame) {
    const std::vector<SentCase> cases = {
        {"the window's default take",
         {},
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x30, 0x2C, 0x30, 0x0D})},
        {"DLE ACK", {"--ack", "--protocol", "bts"}, Bytes({0x10, 0x06})},
        {"pro-bell levels joined",
         {"--protocol", "pro-bell", "--levels", "1,3", "--source", "5", "--destination", "12"},
         Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03,
                0x10, 0x02, 0x02, 0x02, 0x00, 0x0B, 0x04, 0x05, 0xE8, 0x10, 0x03})},
        {"gvg lock by label",
         {"--protocol", "gvg-name", "--op", "lock", "--destination-label", "MON2"},
         Bytes({0x01, 0x4E, 0x30, 0x50, 0x52, 0x09, 0x4D, 0x4F, 0x4E, 0x32, 0x09,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x30, 0x36, 0x04})},
    };
    for (const SentCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair router;
        const CliResult result = RunCli(With({"send", "--device", router.devicePath()}, c.args));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "sent: " + HexDump(c.frame) + "\n");
        EXPECT_EQ(HexDump(router.read(c.frame.size())), HexDump(c.frame));
    }
}

// A silent router is not an answer: exit 3, though the frame did go out.
TEST(CliSend, NothingCameBackExitsThree) {
    for (const std::string format : {"hex", "json"}) {
        SCOPED_TRACE(format);
        PtyPair router;
        const CliResult result = RunCli({"send", "--device", router.devicePath(), "--ack",
                                         "--read-ms", "200", "--format", format});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out,
                  format == "hex"
                      ? "sent: 10  6  \n"
                      : "{\"direction\":\"sent\",\"op\":\"ack\",\"bytes\":\"10 06\"}\n");
        EXPECT_EQ(result.err, "kvlrtr-cli: nothing came back from " + router.devicePath() +
                                  " within 200 ms; the frame was sent\n");
        EXPECT_EQ(HexDump(router.read(2)), "10  6  ");
    }
}

// Ctrl+C ends the wait early; when nothing had come back that is exit 3, not a done run. The
// signal comes as soon as the frame is reported sent: the wait may not have begun yet.
TEST(CliSend, InterruptedWaitWithoutAnAnswerExitsThree) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        PtyPair router;
        CliProcess cli({"send", "--device", router.devicePath(), "--ack", "--read-ms", "60000"});
        ASSERT_TRUE(cli.waitForOutput("sent: 10  6  \n"));
        cli.sendSignal(signalNumber);
        const CliResult result = cli.finish();
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "kvlrtr-cli: nothing came back from " + router.devicePath() +
                                  " before the wait was stopped; the frame was sent\n");
        EXPECT_EQ(HexDump(router.read(2)), "10  6  ");
    }
}

// The answer alone, byte for byte, for a pipe into decode; or the glyphs of both.
TEST(CliSend, RawAndTextForms) {
    const ByteString answer = Bytes({0x30, 0x00, 0x0D, 0x0A, 0xFF});
    for (const std::string format : {"raw", "text"}) {
        SCOPED_TRACE(format);
        PtyPair router;
        CliProcess cli({"send", "--device", router.devicePath(), "--ack", "--read-ms", "1500",
                        "--format", format});
        EXPECT_EQ(HexDump(router.read(2)), "10  6  ");
        router.write(answer);
        const CliResult result = cli.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(HexDump(result.out),
                  HexDump(format == "raw" ? answer
                                          : "sent: " + Cp437Utf8(Bytes({0x10, 0x06})) +
                                                "\nreceived: " + Cp437Utf8(answer) + "\n"));
    }
}

TEST(CliSend, NoFrameSendsNothing) {
    PtyPair router;
    const CliResult result = RunCli({"send", "--device", router.devicePath(), "--protocol", "bts",
                                     "--source", "1024", "--read-ms", "100"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "kvlrtr-cli: Take not sent. Source 1024 does not fit a BTS frame (sources 1 to "
              "1000).\n");
    EXPECT_EQ(router.readFor(100), "");
}

TEST(CliSend, PortThatCannotBeOpened) {
    const CliResult missing = RunCli({"send", "--device", "/dev/kvl-no-such-port"});
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "kvlrtr-cli: /dev/kvl-no-such-port cannot be opened: there is no such device. "
              "Check the port number, and that the adapter is plugged in.\n");

    if (::access("/dev/ttyACM7", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/ttyACM7";
    const CliResult byNumber = RunCli({"send", "--port", "72", "--ack"});
    EXPECT_EQ(byNumber.exitCode, 4);
    EXPECT_EQ(byNumber.err,
              "kvlrtr-cli: Port 72 (/dev/ttyACM7) cannot be opened: there is no such device. "
              "Check the port number, and that the adapter is plugged in.\n");
}

// A closed standard stream keeps its number from the port, the lock file and the program's own
// pipes: what the program prints never reaches the line or its signal pipe, and it ends as with
// a stream that cannot be used (1 for an output that cannot be written, 2 for an input that
// cannot be read), never waiting for ever.
TEST(CliSend, ClosedStandardStreamsReachNeitherTheLineNorThePrograms) {
    struct Case {
        const char* name;
        Args args;
        std::vector<int> closed;
        ByteString heard;
        int exitCode;
    };
    const Args query = {"--protocol", "pesa-4", "--op", "query", "--destination", "12"};
    const std::vector<Case> cases = {
        {"every stream, an answer awaited",
         With(query, {"--read-ms", "200"}),
         {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
         kPesaQuery,
         1},
        {"standard error, an answer awaited",
         With(query, {"--read-ms", "200"}),
         {STDERR_FILENO},
         kPesaQuery,
         3},
        {"standard input of a batch", {"--batch"}, {STDIN_FILENO}, "", 2},
        {"standard output and error of a batch",
         {"--batch"},
         {STDOUT_FILENO, STDERR_FILENO},
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair router;
        EXPECT_EQ(RunCliWithStreamsClosed(With({"send", "--device", router.devicePath()}, c.args),
                                          c.closed),
                  c.exitCode);
        EXPECT_EQ(HexDump(router.readFor(300)), HexDump(c.heard)) << "only the frame is heard";
    }
}

// The chunks monitor printed so far: each line is "<ms> ms  <hex dump>| <glyphs>".
struct Watched {
    std::string hex;
    std::string text;
    int lines = 0;
};

Watched ChunksIn(const std::string& out) {
    static const std::regex chunk(R"( *[0-9]+ ms  ((?:[0-9A-F]{1,2}  )+)\| (.*))");
    Watched watched;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::smatch m;
        const std::string line = out.substr(start, end - start);
        if (!std::regex_match(line, m, chunk)) continue;
        watched.hex += m[1];
        watched.text += m[2];
        ++watched.lines;
    }
    return watched;
}

class CliMonitorSignal : public ::testing::TestWithParam<int> {};

// Each chunk is printed as it arrives; SIGINT or SIGTERM ends the watch cleanly, and the port
// takes its lock file with it.
TEST_P(CliMonitorSignal, PrintsChunksUntilStopped) {
    PtyPair router;
    CliProcess cli({"monitor", "--device", router.devicePath(), "--settings", "38400,N,8,2"});
    const std::string header =
        "Watching " + router.devicePath() + " at 38400,N,8,2 until interrupted (Ctrl+C).\n";
    ASSERT_TRUE(cli.waitForError(header));
    EXPECT_EQ(router.lineSettings(), "38400,N,8,2");
    const std::string lockFile = PortLockFile(router.devicePath());
    EXPECT_FALSE(lockFile.empty()) << "no lock file for " << router.devicePath();

    const ByteString first = Bytes({0x10, 0x02, 0x41, 0x10, 0x03});
    router.write(first);
    EXPECT_TRUE(cli.waitForOutput(
        [&](const std::string& out) { return ChunksIn(out).hex == HexDump(first); }));
    const ByteString second = kPesaAnswer + "\r\n";
    router.write(second);
    EXPECT_TRUE(cli.waitForOutput(
        [&](const std::string& out) { return ChunksIn(out).hex == HexDump(first + second); }));

    cli.sendSignal(GetParam());
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, header) << "the banner, and nothing else, on standard error";
    const Watched watched = ChunksIn(result.out);
    EXPECT_EQ(watched.text, Cp437Utf8(first + second));
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), watched.lines)
        << "every line of standard output is a chunk:\n"
        << result.out;
    EXPECT_NE(::access(lockFile.c_str(), F_OK), 0) << lockFile << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliMonitorSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

TEST(CliMonitor, EndsByItselfAfterSeconds) {
    PtyPair router;
    const CliResult result =
        RunCli({"monitor", "--device", router.devicePath(), "--seconds", "0.2"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "Watching " + router.devicePath() + " at 9600,N,8,1 for 0.2 s.\n");
    EXPECT_EQ(result.out, "");
}

TEST(CliMonitor, LostLineEndsWithThePortError) {
    PtyPair router;
    CliProcess cli({"monitor", "--device", router.devicePath()});
    ASSERT_TRUE(cli.waitForError("until interrupted"));
    router.closeRouterEnd();
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.err.find("was closed: the device was unplugged or stopped answering"),
              std::string::npos)
        << result.err;
}

// Root is not bound by the tty's exclusive mode, and a link has a lock file of its own name:
// the lock on the device itself still turns the second program away, and the lock file of the
// device the link leads to names the holder.
TEST(CliMonitor, LineHeldThroughAnotherPathIsInUse) {
    PtyPair router;
    CliProcess holder({"monitor", "--device", router.devicePath()});
    ASSERT_TRUE(holder.waitForError("until interrupted"));
    const DeviceLink link(router.devicePath());
    const CliResult second = RunCli({"monitor", "--device", link.path(), "--seconds", "0.2"});
    EXPECT_EQ(second.exitCode, 4);
    EXPECT_EQ(second.out, "");
    const std::string lockFile = PortLockFile(router.devicePath());
    std::ifstream lock(lockFile);
    std::string holderPid;
    std::getline(lock, holderPid);
    EXPECT_NE(second.err.find(link.path() + " cannot be opened: it is in use by kvlrtr-cli (PID " +
                              holderPid + "), which holds its lock file " + lockFile + "."),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("Close that program, then run the command again."), std::string::npos)
        << "advice for a shell, not for the window's Apply: " << second.err;

    router.write("A");
    EXPECT_TRUE(holder.waitForOutput("41  | A")) << "the holder lost the byte";
    holder.sendSignal(SIGTERM);
    EXPECT_EQ(holder.finish().exitCode, 0);
}

class CliClosedPipe : public ::testing::TestWithParam<bool> {};

// A reader that goes away ends monitor quietly, as it ends cat, also when the parent ignored
// SIGPIPE and left it so for its children; the port's lock file goes with it.
TEST_P(CliClosedPipe, EndsQuietly) {
    PtyPair router;
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    if (GetParam()) ::sigaction(SIGPIPE, &ignore, &saved);
    CliProcess cli({"monitor", "--device", router.devicePath(), "--format", "json"});
    if (GetParam()) ::sigaction(SIGPIPE, &saved, nullptr);
    ASSERT_TRUE(cli.waitForError("Watching"));
    const std::string lockFile = PortLockFile(router.devicePath());
    EXPECT_EQ(::access(lockFile.c_str(), F_OK), 0) << "no lock file " << lockFile;
    cli.closeOutput();
    // Each chunk meets the closed pipe; the first one may have gone out before the close.
    for (int i = 0; i < 20 && !cli.waitForError("\n\n", 100); ++i) router.write("x");
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 128 + SIGPIPE);
    EXPECT_EQ(result.err.find("kvlrtr-cli:"), std::string::npos) << result.err;
    EXPECT_NE(::access(lockFile.c_str(), F_OK), 0) << lockFile << " was left behind";
}

// A reader that stops reading (a pager left open, a stopped pipeline) fills the pipe, and
// monitor waits on it; SIGTERM still ends the watch, closing the port and its lock file.
TEST(CliMonitor, EndsOnSigtermWhileItsReaderHasStalled) {
    PtyPair router;
    CliProcess cli({"monitor", "--device", router.devicePath()});
    ASSERT_TRUE(cli.waitForError("Watching"));
    const std::string lockFile = PortLockFile(router.devicePath());
    // The router sends until the line backs up: the output pipe is full and monitor has
    // stopped reading the line.
    const int line = router.routerEnd();
    ::fcntl(line, F_SETFL, ::fcntl(line, F_GETFL) | O_NONBLOCK);  // a pty may block past POLLOUT
    const std::string block(4096, 'x');
    for (;;) {
        pollfd room{line, POLLOUT, 0};
        if (::poll(&room, 1, 500) <= 0) break;
        ASSERT_TRUE(::write(line, block.data(), block.size()) > 0 || errno == EAGAIN);
    }
    cli.sendSignal(SIGTERM);
    EXPECT_TRUE(cli.endsWithOutputUnread(10000)) << "monitor did not end on SIGTERM";
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(::access(lockFile.c_str(), F_OK), 0) << lockFile << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(Parent, CliClosedPipe, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "IgnoringSigpipe" : "Default");
                         });

// A full disk ends the watch with status 1 instead of watching on with nowhere to write.
TEST(CliMonitor, FullOutputEndsTheWatch) {
    PtyPair router;
    const std::string command = std::string(KVLRTR_CLI) + " monitor --device " +
                                router.devicePath() + " > /dev/full 2>/dev/null";
    std::atomic<int> status{-1};
    std::thread run([&] { status = std::system(command.c_str()); });
    for (int i = 0; i < 100 && status == -1; ++i) {
        router.write("x");
        router.readFor(100);
    }
    run.join();
    ASSERT_TRUE(WIFEXITED(status.load()));
    EXPECT_EQ(WEXITSTATUS(status.load()), 1);
}

TEST(CliMonitor, PortThatCannotBeOpened) {
    const CliResult result = RunCli({"monitor", "--device", "/dev/kvl-no-such-port"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot be opened: there is no such device"), std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace kvl::test
