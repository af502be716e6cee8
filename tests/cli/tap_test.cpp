// kvlrtr-cli tap as an engineer runs it at a rack: a controller script on one pseudo-terminal
// pair, a router (the simulated one, a script, or one behind ser2net) on the other side, and the
// tap listening in or standing in the line between them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ByteString.h"
#include "CliProcess.h"
#include "DeviceServer.h"
#include "HexDump.h"
#include "Pty.h"
#include "Ser2Net.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// A scratch directory, removed with its files.
struct ScratchDir {
    ScratchDir() {
        char pattern[] = "/tmp/kvl-tap-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// The frame the companion builds for a command, exactly as it goes on the line.
ByteString FrameOf(const Args& command) {
    const CliResult frame = RunCli(With({"frame", "--format", "raw"}, command));
    EXPECT_EQ(frame.exitCode, 0) << frame.err;
    return frame.out;
}

// Writes the bytes at the controller's end as fast as the line takes them, for at most
// `timeoutMs`: false when the line stopped taking them (nobody reads the other end).
bool WriteWithin(PtyPair& end, const ByteString& bytes, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd room{end.routerEnd(), POLLOUT, 0};
        if (::poll(&room, 1, 100) <= 0) continue;
        const ssize_t n = ::write(end.routerEnd(), bytes.data() + done,
                                  std::min<std::size_t>(bytes.size() - done, 4096));
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    return true;
}

// The JSON objects the tap printed, one a line, and the values of one key in them.
std::string Value(const std::string& line, const std::string& key) {
    const std::regex pattern("\"" + key + "\":(\"([^\"\\\\]|\\\\.)*\"|[^,}\\]]+|\\[[^\\]]*\\])");
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) return {};
    std::string value = match[1];
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// The tap as a process: its arguments, and its banner awaited.
class TapProcess {
  public:
    explicit TapProcess(const Args& args) : process_(With({"tap"}, args)) {}
    // The banner on standard error says both sides are open and read.
    bool started(int timeoutMs = 10000) { return process_.waitForError("Tapping ", timeoutMs); }
    CliProcess& process() { return process_; }
    // Ends it as Ctrl+C would and collects what it wrote.
    CliResult stop(int signalNumber = SIGTERM) {
        process_.sendSignal(signalNumber);
        return process_.finish();
    }

  private:
    CliProcess process_;
};

// Bytes of every value the frame readers and the line care about: NUL, CR, DLE, 0xFF, and
// all the rest in turn.
ByteString EveryByteValue() {
    ByteString bytes = Bytes({0x00, 0x0D, 0x10, 0xFF, 0x10, 0x10, 0x0D, 0x0A, 0x00});
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes;
}

// In Bridge every byte from one side arrives at the other unchanged and in order, a frame split
// across writes included, both ways at once, and the counts on standard error agree.
TEST(CliTap, BridgePassesEveryByteUnchangedBothWays) {
    PtyPair controller;
    PtyPair router;
    TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath(),
                    "--bridge", "--format", "json"});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;

    const ByteString fromController = EveryByteValue();
    const ByteString fromRouter = Bytes({0xFF, 0x00, 0x10, 0x06, 0x0D, 0x10, 0x15, 0x00, 0xFF});
    const ByteString take =
        Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03});
    // Both ways at once, the take split in three writes.
    controller.write(fromController);
    router.write(fromRouter);
    controller.write(take.substr(0, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    controller.write(take.substr(3, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    controller.write(take.substr(8));

    const ByteString atRouter = router.read(fromController.size() + take.size(), 5000);
    EXPECT_EQ(HexBytes(atRouter), HexBytes(fromController + take));
    EXPECT_EQ(HexBytes(controller.read(fromRouter.size(), 5000)), HexBytes(fromRouter));
    // Nothing more arrives: no echo, nothing doubled.
    EXPECT_EQ(router.readFor(200), "");
    EXPECT_EQ(controller.readFor(50), "");

    const CliResult result = tap.stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string passed = std::to_string(fromController.size() + take.size());
    const std::string back = std::to_string(fromRouter.size());
    EXPECT_NE(result.err.find("Controller \u2192 Router: " + passed + " bytes read, " + passed +
                              " written; Router \u2192 Controller: " + back + " bytes read, " +
                              back + " written."),
              std::string::npos)
        << result.err;
    // The entries hold the same bytes, each side in its order.
    std::string controllerBytes;
    std::string routerBytes;
    for (const std::string& line : Lines(result.out)) {
        std::string& bytes = Value(line, "side") == "Controller" ? controllerBytes : routerBytes;
        if (!bytes.empty()) bytes += ' ';
        bytes += Value(line, "bytes");
    }
    EXPECT_EQ(controllerBytes, HexBytes(fromController + take));
    EXPECT_EQ(routerBytes, HexBytes(fromRouter));
}

// The router's side as the simulated router speaks it: the frames the controller sends arrive
// at the router unchanged, and the tap reads both directions frame by frame, with the router's
// answer timed from the end of the controller's frame.
TEST(CliTap, BridgeToTheSimulatedRouterReadsFramesAndAnswers) {
    struct Case {
        const char* protocol;
        std::vector<Args> commands;  // the controller's frames, each split in two writes
        ByteString answer;           // what the controller gets back for the last one
        std::vector<std::string> controllerOps;
        std::string routerOp;
        std::string routerSaw;  // a line of the simulated router's own output
    };
    const Args pesaTake = {"--protocol",    "pesa-4", "--source", "1024",
                           "--destination", "12",     "--levels", "1,3"};
    const Args pesaQuery = {"--protocol", "pesa-4", "--op", "query", "--destination", "12"};
    const Args probellTake = {"--protocol",    "pro-bell", "--source", "5",
                              "--destination", "12",       "--levels", "1"};
    const Case cases[] = {
        {"pesa-4",
         {pesaTake, pesaQuery},
         ByteString("01200A24000A24000\r\n"),
         {"take", "query"},
         "status",
         "take source 1024 destination 12 levels 1,3  [48 30 31 32 41 32 34 30 30 30 41 32 34 30 "
         "30 30"},
        {"pro-bell",
         {probellTake},
         Bytes({0x10, 0x06}),
         {"take"},
         "ack",
         "take source 5 destination 12 levels 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        CliProcess router({"simulate", "--protocol", c.protocol, "--pty"});
        std::string device;
        ASSERT_TRUE(router.waitForOutput(
            [&](const std::string& out) {
                if (out.find('\n') == std::string::npos) return false;
                device = out.substr(0, out.find('\n'));
                return true;
            },
            10000));
        PtyPair controller;
        TapProcess tap({"--device", controller.devicePath(), "--device", device, "--bridge",
                        "--protocol", c.protocol, "--format", "json"});
        ASSERT_TRUE(tap.started()) << tap.process().finish().err;

        ByteString answers;
        for (const Args& command : c.commands) {
            const ByteString frame = FrameOf(command);
            ASSERT_FALSE(frame.empty());
            const std::size_t half = frame.size() / 2;
            controller.write(frame.substr(0, half));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            controller.write(frame.substr(half));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        answers = controller.read(c.answer.size(), 5000);
        EXPECT_EQ(HexBytes(answers), HexBytes(c.answer));

        // The tap finishes the router's entry after the join gap: wait for it before stopping.
        ASSERT_TRUE(tap.process().waitForOutput("\"op\":\"" + c.routerOp + "\""))
            << tap.process().finish().out;
        const CliResult tapped = tap.stop();
        EXPECT_EQ(tapped.exitCode, 0) << tapped.err;
        std::vector<std::string> controllerOps;
        std::vector<std::string> routerLines;
        for (const std::string& line : Lines(tapped.out)) {
            EXPECT_EQ(Value(line, "protocol"), c.protocol) << line;
            EXPECT_EQ(Value(line, "damaged"), "") << line;
            EXPECT_NE(Value(line, "time"), "") << line;
            if (Value(line, "side") == "Controller") {
                controllerOps.push_back(Value(line, "op"));
            } else {
                EXPECT_EQ(Value(line, "side"), "Router") << line;
                routerLines.push_back(line);
            }
        }
        // A frame split across writes is read once, when complete.
        EXPECT_EQ(controllerOps, c.controllerOps) << tapped.out;
        ASSERT_EQ(routerLines.size(), 1u) << tapped.out;
        EXPECT_EQ(Value(routerLines[0], "op"), c.routerOp);
        EXPECT_EQ(Value(routerLines[0], "bytes"), HexBytes(c.answer));
        const std::string reply = Value(routerLines[0], "reply_ms");
        ASSERT_FALSE(reply.empty()) << routerLines[0];
        EXPECT_LT(std::stod(reply), 1000.0) << routerLines[0];
        EXPECT_GE(std::stod(reply), 0.0) << routerLines[0];

        router.sendSignal(SIGTERM);
        const CliResult simulated = router.finish();
        EXPECT_NE(simulated.out.find(c.routerSaw), std::string::npos) << simulated.out;
    }
}

// The text form: one line per entry with the time, the side and its arrow, hex, glyphs and the
// frame read, the answer with its reply time.
TEST(CliTap, TextLinesShowSideHexGlyphsFrameAndReplyTime) {
    PtyPair controller;
    PtyPair router;
    TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath(),
                    "--bridge", "--protocol", "pro-bell", "--names", "Panel,SDI Router"});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    controller.write(Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03}));
    ASSERT_EQ(router.read(11).size(), 11u);
    router.write(Bytes({0x10, 0x06}));
    ASSERT_EQ(controller.read(2), Bytes({0x10, 0x06}));
    ASSERT_TRUE(tap.process().waitForOutput("ack"));
    const CliResult result = tap.stop(SIGINT);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    const std::regex take(
        "^ +[0-9]+\\.[0-9]{3} ms  Panel      \u2192  10 02 02 00 00 0B 04 05 EA 10 03 \\| .+ \\| "
        "take source 5 destination 12 levels 1 matrix 0$");
    const std::regex ack(
        "^ +[0-9]+\\.[0-9]{3} ms  SDI Router \u2190  10 06 \\| \u25BA\u2660 \\| ack \u00B7 reply "
        "[0-9]+\\.[0-9]{3} ms$");
    EXPECT_TRUE(std::regex_match(lines[0], take)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], ack)) << lines[1];
    EXPECT_NE(result.err.find("Tapping Panel (" + controller.devicePath() +
                              " at 9600,N,8,1) and "
                              "SDI Router (" +
                              router.devicePath() +
                              " at 9600,N,8,1), bridging, reading "
                              "pro-bell frames"),
              std::string::npos)
        << result.err;
}

// Listen mode writes nothing to either side: what each far end sends is read and shown, and
// neither far end reads a single byte back.
TEST(CliTap, ListenWritesNothingToEitherSide) {
    PtyPair controller;
    PtyPair router;
    TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath(),
                    "--settings", "38400,N,8,1", "--settings-b", "19200,e,7,2", "--format",
                    "json"});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    // A pseudo-terminal keeps the baud rate and the stop bits; the banner shows the rest.
    EXPECT_EQ(controller.lineSettings(), "38400,N,8,1");
    EXPECT_EQ(router.lineSettings(), "19200,N,8,2");
    EXPECT_TRUE(tap.process().waitForError(router.devicePath() + " at 19200,E,7,2)"));
    controller.write(EveryByteValue());
    router.write(Bytes({0x10, 0x06, 0x00, 0xFF}));
    ASSERT_TRUE(tap.process().waitForOutput([](const std::string& out) {
        return out.find("\"side\":\"Controller\"") != std::string::npos &&
               out.find("\"side\":\"Router\"") != std::string::npos;
    }));
    EXPECT_EQ(controller.readFor(300), "");
    EXPECT_EQ(router.readFor(50), "");
    const CliResult result = tap.stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("listening"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Controller: " + std::to_string(EveryByteValue().size()) +
                              " bytes read; Router: 4 bytes read; nothing written."),
              std::string::npos)
        << result.err;
}

// What a side's reader still holds when the tap stops (a frame cut short, bytes of no frame) is
// read then, after that side's last entry: every byte read comes out in a frame once.
TEST(CliTap, BytesHeldAtTheStopAreReadToo) {
    for (const char* format : {"json", "text"}) {
        SCOPED_TRACE(format);
        PtyPair controller;
        PtyPair router;
        TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath(),
                        "--protocol", "pro-bell", "--format", format});
        ASSERT_TRUE(tap.started()) << tap.process().finish().err;
        controller.write(Bytes({0x10, 0x02, 0x02, 0x00}));
        router.write(Bytes({0x10, 0x06, 0x6A, 0x75, 0x6E, 0x6B}));
        ASSERT_TRUE(tap.process().waitForOutput("ack"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both entries finished
        const CliResult result = tap.stop(SIGINT);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (std::string(format) == "json") {
            std::string controllerBytes;
            std::string routerBytes;
            for (const std::string& line : Lines(result.out)) {
                std::string& bytes =
                    Value(line, "side") == "Controller" ? controllerBytes : routerBytes;
                if (!bytes.empty()) bytes += ' ';
                bytes += Value(line, "bytes");
            }
            EXPECT_EQ(controllerBytes, "10 02 02 00") << result.out;
            EXPECT_EQ(routerBytes, "10 06 6A 75 6E 6B") << result.out;
            EXPECT_NE(result.out.find("\"damaged\":\"4 bytes belong to no frame\""),
                      std::string::npos)
                << result.out;
        } else {
            const std::vector<std::string> lines = Lines(result.out);
            ASSERT_EQ(lines.size(), 4u) << result.out;
            EXPECT_NE(lines[2].find("Controller \u2192  \u2026 | "), std::string::npos) << lines[2];
            EXPECT_NE(lines[3].find("Router     \u2190  \u2026 | "), std::string::npos) << lines[3];
        }
    }
}

// A side unplugged stops the tap naming that side, with the port's status (4); the capture
// holds every entry that came before.
TEST(CliTap, ASideUnpluggedStopsTheTapNamingIt) {
    ScratchDir dir;
    const std::string capture = dir.file("tap.txt");
    PtyPair controller;
    PtyPair router;
    TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath(),
                    "--bridge", "--protocol", "pro-bell", "--capture", capture});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    controller.write(Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03}));
    ASSERT_EQ(router.read(11).size(), 11u);
    router.write(Bytes({0x10, 0x06}));
    ASSERT_EQ(controller.read(2).size(), 2u);
    // The answer's entry is finished before the line goes.
    ASSERT_TRUE(tap.process().waitForOutput("ack"));
    router.closeRouterEnd();
    const CliResult result = tap.process().finish();
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("kvlrtr-cli: Router: " + router.devicePath()), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Controller \u2192 Router: 11 bytes read, 11 written"),
              std::string::npos)
        << result.err;
    const std::string text = ReadFile(capture);
    EXPECT_EQ(text.rfind("# Tap (bridge): Controller: " + controller.devicePath() +
                             " at 9600,N,8,1; Router: " + router.devicePath() + " at 9600,N,8,1",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("10 02 02 00 00 0B 04 05 EA 10 03"), std::string::npos) << text;
    EXPECT_NE(text.find("| 10 06 |"), std::string::npos) << text;
}

// A side another program holds: the tap does not start, the holder is named, the other side
// closes again, and the advice is worded for a shell.
TEST(CliTap, ASideInUseNamesItsHolder) {
    PtyPair controller;
    PtyPair router;
    CliProcess holder({"monitor", "--device", router.devicePath()});
    ASSERT_TRUE(holder.waitForError("until interrupted"));
    const CliResult result = RunCli(
        {"tap", "--device", controller.devicePath(), "--device", router.devicePath(), "--bridge"});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_EQ(result.err.rfind("kvlrtr-cli: Router: " + router.devicePath() +
                                   " cannot be opened: it is in use by kvlrtr-cli (PID ",
                               0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find("Close that program, then run the command again.\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Tapping"), std::string::npos) << result.err;
    // The controller's side was let go: monitor takes it now.
    CliProcess after({"monitor", "--device", controller.devicePath(), "--seconds", "0.1"});
    EXPECT_EQ(after.finish().exitCode, 0);
    holder.sendSignal(SIGTERM);
    EXPECT_EQ(holder.finish().exitCode, 0);
}

// A reader that stops reading the tap's output holds up the printing, never the line: the
// bridge goes on passing every byte at once, and the capture records every entry.
TEST(CliTap, AStalledReaderDoesNotHoldUpTheBridge) {
    ScratchDir dir;
    const std::string capture = dir.file("tap.txt");
    PtyPair controller;
    PtyPair router;
    TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath(),
                    "--bridge", "--capture", capture});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    // Each burst is an entry of its own, some 2 KB of text: a few dozen fill the pipe that
    // nobody reads from here on.
    const ByteString burst(512, '\xB2');
    constexpr int kBursts = 200;
    for (int i = 0; i < kBursts; ++i) {
        controller.write(burst);
        ASSERT_EQ(router.read(burst.size(), 3000).size(), burst.size()) << "burst " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    router.write(Bytes({0x10, 0x06}));
    EXPECT_EQ(controller.read(2, 3000), Bytes({0x10, 0x06}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const CliResult result = tap.stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string passed = std::to_string(kBursts * burst.size());
    EXPECT_NE(result.err.find("Controller \u2192 Router: " + passed + " bytes read, " + passed +
                              " written"),
              std::string::npos)
        << result.err;
    // One line per entry, after the header's comment lines.
    std::size_t entries = 0;
    for (const std::string& line : Lines(ReadFile(capture))) entries += line.rfind('#', 0) != 0;
    EXPECT_EQ(entries, kBursts + 1u);
}

// Past what may wait to be printed, entries are counted rather than held without bound, and the
// count is told at the end; the bridge still passes every byte.
TEST(CliTap, OutputThatFallsFarBehindIsCountedNotHeld) {
    PtyPair controller;
    PtyPair router;
    TapProcess tap(
        {"--device", controller.devicePath(), "--device", router.devicePath(), "--bridge"});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    // 768 KiB of one byte whose glyph takes three bytes of UTF-8: some 4.7 MB of lines, while
    // nobody reads them; less than the bridge's backlog bound, so a slow drain here never
    // stops it.
    const ByteString stream(std::size_t{768} << 10, '\xB2');
    ByteString atRouter;
    std::thread drain([&] { atRouter = router.read(stream.size(), 30000); });
    const bool written = WriteWithin(controller, stream, 30000);
    drain.join();
    ASSERT_TRUE(written) << "the tap stopped reading the controller's side";
    EXPECT_EQ(atRouter.size(), stream.size());
    EXPECT_TRUE(atRouter == stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const CliResult result = tap.stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string passed = std::to_string(stream.size());
    EXPECT_NE(result.err.find("Controller \u2192 Router: " + passed + " bytes read, " + passed +
                              " written"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex("kvlrtr-cli: warning: [0-9]+ entries were not printed: standard "
                               "output fell more than 4 MiB behind\n")))
        << result.err;
}

// A reader that goes away (tap | head -2) ends the tap quietly, as any Unix tool ends: the
// shell's 141, the ports closed.
TEST(CliTap, AReaderThatGoesAwayEndsTheTapQuietly) {
    PtyPair controller;
    PtyPair router;
    TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath()});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    controller.write(Bytes({0x41}));
    ASSERT_TRUE(tap.process().waitForOutput("| A"));
    tap.process().closeOutput();
    controller.write(Bytes({0x42}));
    const CliResult result = tap.process().finish();
    EXPECT_EQ(result.exitCode, 128 + SIGPIPE) << result.err;
    // Both devices are free again.
    for (PtyPair* side : {&controller, &router}) {
        CliProcess after({"monitor", "--device", side->devicePath(), "--seconds", "0.1"});
        EXPECT_EQ(after.finish().exitCode, 0);
    }
}

// tshark reads a pcapng capture of the tap: one interface per side, named after it, and every
// packet inbound on the side it was read from, in the order it came.
TEST(CliTap, TsharkReadsBothSidesOfThePcapngCapture) {
    if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    }
    ScratchDir dir;
    const std::string capture = dir.file("tap.pcapng");
    PtyPair controller;
    PtyPair router;
    TapProcess tap({"--device", controller.devicePath(), "--device", router.devicePath(),
                    "--bridge", "--capture", capture, "--names", "Panel,Router"});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    controller.write(Bytes({0x10, 0x02, 0x41, 0x00, 0xFF}));
    ASSERT_EQ(router.read(5).size(), 5u);
    router.write(Bytes({0x10, 0x06}));
    ASSERT_EQ(controller.read(2).size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const CliResult result = tap.stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const std::string packets = ShellOutput(
        "tshark -r '" + capture +
        "' -T fields -E separator='|' -e frame.interface_id -e frame.packet_flags_direction -e "
        "data.data 2>/dev/null");
    EXPECT_EQ(packets, "0|0x00000001|10024100ff\n1|0x00000001|1006\n");
    const std::string described = ShellOutput("tshark -r '" + capture +
                                              "' -T fields -e frame.interface_name -e "
                                              "frame.interface_description 2>/dev/null");
    EXPECT_NE(described.find("Panel"), std::string::npos) << described;
    EXPECT_NE(described.find(controller.devicePath()), std::string::npos) << described;
    EXPECT_NE(described.find(router.devicePath()), std::string::npos) << described;
    EXPECT_NE(described.find("9600,N,8,1"), std::string::npos) << described;
}

// A side on a serial device server: the router behind a real ser2net on loopback, reached by
// tcp://, with the controller on a pseudo-terminal.
TEST(CliTap, BridgesToARouterBehindSer2Net) {
    Ser2Net server;
    if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
    PtyPair controller;
    PtyPair& router = server.rawRouter();
    const std::string address = server.rawAddress().toStdString();
    TapProcess tap({"--device", controller.devicePath(), "--device", address, "--bridge",
                    "--protocol", "pro-bell", "--format", "json"});
    ASSERT_TRUE(tap.started()) << tap.process().finish().err;
    const ByteString take =
        Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03});
    controller.write(take);
    EXPECT_EQ(HexBytes(router.read(take.size(), 5000)), HexBytes(take));
    router.write(Bytes({0x10, 0x06, 0xFF, 0x00}));
    EXPECT_EQ(HexBytes(controller.read(4, 5000)), "10 06 FF 00");
    ASSERT_TRUE(tap.process().waitForOutput("\"op\":\"ack\""));
    const CliResult result = tap.stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Router (" + address), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("\"op\":\"take\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"side\":\"Router\""), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("Router \u2192 Controller: 4 bytes read, 4 written."),
              std::string::npos)
        << result.err;
}

// Ctrl+C or SIGTERM while a network side still opens: the tap never starts, nothing reaches
// the other side's far end, and the status is the signal's, as monitor's is.
TEST(CliTap, AnInterruptWhileASideOpensEndsWithTheSignalsStatus) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        ScriptedServer silent([](const QByteArray&) { return QByteArray(); });
        const std::string address = silent.address().toStdString();
        PtyPair controller;
        CliProcess tap(
            {"tap", "--device", controller.devicePath(), "--device", address, "--bridge"});
        for (int waited = 0; !silent.connected() && waited < 10000; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(silent.connected());
        controller.write(Bytes({0x10, 0x06}));
        tap.sendSignal(signalNumber);
        const CliResult result = tap.finish();
        EXPECT_EQ(result.exitCode, 128 + signalNumber) << result.err;
        EXPECT_NE(result.err.find("interrupted before the tap started: Router (" + address),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(controller.readFor(100), "");
    }
}

// --seconds ends the tap by itself, cleanly, with the counts.
TEST(CliTap, SecondsEndsTheTapWithTheCounts) {
    PtyPair controller;
    PtyPair router;
    CliProcess tap({"tap", "--device", controller.devicePath(), "--device", router.devicePath(),
                    "--seconds", "0.5"});
    const CliResult result = tap.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("for 0.5 s"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Controller: 0 bytes read; Router: 0 bytes read; nothing written."),
              std::string::npos)
        << result.err;
}

// A capture that cannot be created ends the run before either side opens (status 4).
TEST(CliTap, ACaptureThatCannotBeWrittenStopsBeforeTheLine) {
    PtyPair controller;
    PtyPair router;
    const CliResult result =
        RunCli({"tap", "--device", controller.devicePath(), "--device", router.devicePath(),
                "--bridge", "--capture", "/nonexistent-folder/tap.pcapng"});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("/nonexistent-folder/tap.pcapng"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Tapping"), std::string::npos) << result.err;
}

TEST(CliTap, UsageErrorsSayWhatIsWrong) {
    PtyPair a;
    PtyPair b;
    const std::string pa = a.devicePath();
    const std::string pb = b.devicePath();
    struct Case {
        Args args;
        std::string reason;
    };
    const Case cases[] = {
        {{"tap"}, "tap needs two sides: give --device twice"},
        {{"tap", "--device", pa}, "tap needs two sides: give --device twice"},
        {{"tap", "--device", pa, "--device", pa}, "both sides are " + pa},
        {{"tap", "--device", pa, "--device", "/dev/../dev/" + pa.substr(5)}, "both sides are"},
        {{"tap", "--device", pa, "--device", pb, "--device", pa},
         "--device is given 3 times; tap takes it twice, once for each side"},
        {{"tap", "--device", pa, "--device", pb, "--settings", "9600,N,8,1", "--settings",
          "9600,N,8,1"},
         "--settings is given 2 times; give it once"},
        {{"tap", "--device", pa, "--device", pb, "--names", "Panel"},
         "--names needs two names joined by a comma"},
        {{"tap", "--device", pa, "--device", pb, "--names", "A,B,C"},
         "--names needs two names joined by a comma"},
        {{"tap", "--device", pa, "--device", pb, "--names", "Panel,"},
         "--names needs two names joined by a comma"},
        {{"tap", "--device", pa, "--device", pb, "--names", "Panel,Panel"},
         "--names gives both sides the name \"Panel\""},
        {{"tap", "--device", pa, "--device", pb, "--format", "hex"},
         "--format must be text or json"},
        {{"tap", "--device", pa, "--device", pb, "--timestamps", "local"},
         "--timestamps must be relative or wall"},
        {{"tap", "--device", pa, "--device", pb, "--seconds", "soon"},
         "--seconds must be a number"},
        {{"tap", "--device", pa, "--device", pb, "--protocol", "nosuch"}, "nosuch"},
        {{"tap", "--device", pa, "--device", pb, "--settings", "9600,X,8,1"}, "9600,X,8,1"},
        {{"tap", "--device", pa, "--device", pb, "--settings-b", "fast"}, "fast"},
        {{"tap", "--device", pa, "--device", "tcp://nohost"}, "tcp://nohost"},
        {{"tap", "--device", pa, "--device", ""}, "--device needs the path of a device"},
        {{"tap", "--device", pa, "--device", pb, "extra"}, "tap takes options only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("kvlrtr-cli: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    }
    // Nothing was read from or written to either side.
    EXPECT_EQ(a.readFor(50), "");
    EXPECT_EQ(b.readFor(50), "");
}

// monitor still takes one device, as it always has.
TEST(CliTap, MonitorStillTakesOneDevice) {
    PtyPair a;
    PtyPair b;
    const CliResult result =
        RunCli({"monitor", "--device", a.devicePath(), "--device", b.devicePath()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "kvlrtr-cli: --device is given 2 times; give it once\n");
}

}  // namespace
}  // namespace kvl::test
