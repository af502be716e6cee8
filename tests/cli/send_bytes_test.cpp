// kvlrtr-cli send --hex: any bytes, exactly as typed, to a router on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "ByteString.h"
#include "CliProcess.h"
#include "HexDump.h"
#include "Pty.h"

namespace kvl::test {
namespace {

constexpr std::size_t kMostBytes = 64 * 1024;

// Every byte value once, as hex text in the forms a log copy brings: upper and lower case,
// one digit or two, spaces, tabs and line ends between them.
std::string EveryByteAsHex(ByteString& bytes) {
    std::string text;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
        char digits[4];
        std::snprintf(digits, sizeof digits, value % 3 ? "%X" : "%02x", value);
        text += digits;
        text += value % 16 == 15 ? "\n" : value % 5 ? " " : "\t";
    }
    return text;
}

// The bytes go on the line as they are, in one piece, from the option or from standard input.
TEST(CliSendBytes, SendsExactlyTheBytesGiven) {
    ByteString every;
    const std::string everyText = EveryByteAsHex(every);
    struct Case {
        const char* what;
        std::string hex;    // the value of --hex
        std::string input;  // standard input
        ByteString bytes;
    };
    const Case cases[] = {
        {"a Pro-Bell frame", "10 02 41 10 03", "", Bytes({0x10, 0x02, 0x41, 0x10, 0x03})},
        {"one digit, lower case, many blanks", "  a  0 ff\t7 ", "",
         Bytes({0x0A, 0x00, 0xFF, 0x07})},
        {"from standard input", "-", "10 06\n", Bytes({0x10, 0x06})},
        {"every byte value, from standard input", "-", everyText, every},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPair router;
        const CliResult result =
            RunCliOnFile({"send", "--device", router.devicePath(), "--hex", c.hex}, c.input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "sent: " + HexDump(c.bytes) + "\n");
        EXPECT_EQ(HexDump(router.read(c.bytes.size())), HexDump(c.bytes));
        // The program has ended: whatever it wrote is at the router's end already.
        EXPECT_EQ(router.read(1, 0), "");
    }
}

// The most a send takes, 64 KiB, goes out whole, though it is more than the line holds at once.
TEST(CliSendBytes, SendsSixtyFourKibibytes) {
    ByteString bytes;
    std::string text;
    for (std::size_t i = 0; i < kMostBytes; ++i) {
        bytes.push_back(static_cast<char>(i * 7 % 256));
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(bytes.back()));
        text += digits;
    }
    PtyPair router;
    // The router reads as the line brings the bytes; the hex text is more than a pipe holds, so
    // standard input is a file.
    ByteString arrived;
    std::thread reader([&] { arrived = router.read(bytes.size(), 60000); });
    const CliResult result =
        RunCliOnFile({"send", "--device", router.devicePath(), "--hex", "-"}, text);
    reader.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(arrived.size(), bytes.size());
    EXPECT_TRUE(arrived == bytes);
}

// A burst longer than the line takes at once goes out at the line's pace; Ctrl+C or SIGTERM
// while it goes stops it at once, with the signal's status, rather than once the line has taken
// the rest or has stalled for the send's 5 s bound.
TEST(CliSendBytes, ASignalStopsABurstOnItsWay) {
    constexpr std::size_t kBurst = 40000;  // twice what a pseudo-terminal holds unread
    std::string hex;
    for (std::size_t i = 0; i < kBurst; ++i) hex += "41 ";
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        PtyPair router;
        CliProcess cli({"send", "--device", router.devicePath(), "--hex", hex});
        const std::size_t begun = router.read(1000).size();
        ASSERT_GE(begun, 1000u) << "the burst has begun";
        cli.sendSignal(signalNumber);
        const CliResult result = cli.finish(30000);
        EXPECT_EQ(result.exitCode, 128 + signalNumber) << result.err;
        EXPECT_EQ(result.out, "") << "the burst was not sent whole";
        EXPECT_NE(result.err.find("kvlrtr-cli: interrupted while the bytes went out to " +
                                  router.devicePath() + ": "),
                  std::string::npos)
            << result.err;
        EXPECT_LT(begun + router.readFor(200).size(), kBurst) << "the rest is not sent";
    }
}

// The bytes are no command: JSON names the direction and the bytes only, and the capture records
// them as sent bytes with no command beside them.
TEST(CliSendBytes, JsonAndTheCaptureShowBytesWithNoCommand) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string capture = dir.filePath(QStringLiteral("bytes.txt")).toStdString();
    PtyPair router;
    const CliResult result = RunCli({"send", "--device", router.devicePath(), "--hex", "10 02 41",
                                     "--format", "json", "--capture", capture});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "{\"direction\":\"sent\",\"bytes\":\"10 02 41\"}\n");
    EXPECT_EQ(router.read(3), Bytes({0x10, 0x02, 0x41}));
    std::ifstream in(capture);
    std::stringstream text;
    text << in.rdbuf();
    const std::regex line("^\\S+  sent      " + router.devicePath() +
                          "  \\| 10 02 41 \\| \u25BA\u263BA\n$");
    EXPECT_TRUE(std::regex_match(text.str(), line)) << text.str();
}

// Malformed hex, no bytes, too many bytes or --ack beside --hex: a usage error that says what is
// wrong (the first bad token), and nothing goes on the line.
TEST(CliSendBytes, BadBytesAreAUsageErrorAndNothingIsSent) {
    const std::string tooMany = [] {
        std::string text;
        for (std::size_t i = 0; i <= kMostBytes; ++i) text += "5A ";
        return text;
    }();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::string error;
    };
    const Case cases[] = {
        {"a bad token",
         {"--hex", "10 02 4G 10 XYZ"},
         "",
         "--hex takes bytes in hexadecimal separated by spaces, such as \"30 31 D\"; \"4G\" is not "
         "a byte"},
        {"three digits", {"--hex", "100 02"}, "", "\"100\" is not a byte"},
        {"a bad token on standard input",
         {"--hex", "-"},
         "10 02\n0x41\n",
         "\"0x41\" is not a byte"},
        {"no bytes", {"--hex", " "}, "", "--hex needs at least one byte, such as \"10 06\""},
        {"no bytes on standard input", {"--hex", "-"}, "", "--hex needs at least one byte"},
        {"more than 64 KiB",
         {"--hex", "-"},
         tooMany,
         "--hex gives 65537 bytes; send takes at most 65536 (64 KiB)"},
        {"--ack too", {"--hex", "10 06", "--ack"}, "", "give either --ack or --hex BYTES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPair router;
        const CliResult result =
            RunCliOnFile(With({"send", "--device", router.devicePath()}, c.args), c.input);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(router.read(1, 0), "") << "the program has ended, and sent nothing";
    }
}

}  // namespace
}  // namespace kvl::test
