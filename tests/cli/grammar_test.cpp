// kvlrtr-cli's one input grammar: every spelling it accepts gives what the plain spelling
// gives, and every refusal is a usage error that names the option.
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CliProcess.h"
#include "Pty.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// The 17 characters are all hex digits with no space between them, which the warning test at the
// end relies on: raw input of this form must not be taken for hex text.
const std::string kPesaAnswer = "01200005005A24000";
// The same 17 characters as hex byte values, so '0' is 30 and 'A' is 41. Change both strings
// together: the --hex - cases expect the same output from either.
const std::string kPesaAnswerHex = "30 31 32 30 30 30 30 35 30 30 35 41 32 34 30 30 30";

// Two command lines that must behave alike, each with its own standard input.
struct SpellingCase {
    // Without spelledInput both commands read plainInput; the optional tells a left-out argument
    // from an input that is empty on purpose. plainInput is copied and not moved, because the last
    // initializer still reads the parameter.
    SpellingCase(const char* name, Args spelled, Args plain, std::string plainInput = "",
                 std::optional<std::string> spelledInput = std::nullopt)
        : name(name),
          spelled(std::move(spelled)),
          plain(std::move(plain)),
          plainInput(plainInput),
          spelledInput(spelledInput.value_or(plainInput)) {}
    const char* name;
    Args spelled;
    Args plain;
    std::string plainInput;
    // Differs from plainInput only in the --hex - cases, where the same bytes arrive written as
    // hex text.
    std::string spelledInput;
};

// The same command in another spelling prints the same bytes and the same status.
TEST(CliGrammar, EverySpellingMeansThePlainOne) {
    // Shared by the frame --format cases, so that the two sides of each differ in nothing but the
    // case of the format's name.
    const Args pesaTake = {"--protocol", "pesa-4", "--levels", "1,2,3", "--source", "5"};
    // Where the plain side gives no --format, as for protocols Text and decode Grid, the case also
    // pins the default format. The last input splits the 17 bytes 3, 8 and 6 to a line, with both
    // LF and CRLF between them.
    const std::vector<SpellingCase> cases = {
        {"--op in capitals",
         {"frame", "--protocol", "bts", "--op", "QUERY"},
         {"frame", "--protocol", "bts", "--op", "query"}},
        {"--op capitalised", {"frame", "--op", "Take"}, {"frame", "--op", "take"}},
        {
            "--protocol in capitals",
            {"frame", "--protocol", "PESA-4"},
            {"frame", "--protocol", "pesa-4"},
        },
        {
            "--protocol mixed case",
            {"frame", "--protocol", "GVG-Name", "--op", "Lock"},
            {"frame", "--protocol", "gvg-name", "--op", "lock"},
        },
        {
            "frame --format HEX",
            With({"frame", "--format", "HEX"}, pesaTake),
            With({"frame", "--format", "hex"}, pesaTake),
        },
        {
            "frame --format Raw",
            With({"frame", "--format", "Raw"}, pesaTake),
            With({"frame", "--format", "raw"}, pesaTake),
        },
        {
            "frame --format TEXT",
            With({"frame", "--format", "TEXT"}, pesaTake),
            With({"frame", "--format", "text"}, pesaTake),
        },
        {
            "frame --format Json",
            With({"frame", "--format", "Json"}, pesaTake),
            With({"frame", "--format", "json"}, pesaTake),
        },
        {
            "protocols --format JSON",
            {"protocols", "--format", "JSON"},
            {"protocols", "--format", "json"},
        },
        {"protocols --format Text", {"protocols", "--format", "Text"}, {"protocols"}, ""},
        {"decode --format RECORD",
         {"decode", "--protocol", "Pesa-4", "--format", "RECORD"},
         {"decode", "--protocol", "pesa-4", "--format", "record"},
         kPesaAnswer},
        {"decode --format Grid",
         {"decode", "--protocol", "PESA-4", "--format", "Grid"},
         {"decode", "--protocol", "pesa-4"},
         kPesaAnswer},
        {"decode --hex - reads hex text on standard input",
         {"decode", "--protocol", "pesa-4", "--hex", "-"},
         {"decode", "--protocol", "pesa-4"},
         kPesaAnswer,
         kPesaAnswerHex + "\n"},
        {"decode --hex - over several lines",
         {"decode", "--protocol", "pesa-4", "--format", "record", "--hex", "-"},
         {"decode", "--protocol", "pesa-4", "--format", "record"},
         kPesaAnswer,
         "30 31 32\n30 30 30 30 35 30 30 35\r\n41 32 34 30 30 30\n"},
    };
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult spelled = RunCli(c.spelled, c.spelledInput);
        const CliResult plain = RunCli(c.plain, c.plainInput);
        EXPECT_EQ(spelled.exitCode, 0) << spelled.err;
        // An accepted spelling is accepted silently, without a warning or a hint at the plain
        // form.
        EXPECT_EQ(spelled.err, "");
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        // Without this, two commands that both print nothing would pass the comparison below.
        EXPECT_FALSE(plain.out.empty());
        EXPECT_EQ(spelled.out, plain.out);
    }
}

// The baud rate and the stop bits of a settings text: what a pseudo-terminal keeps.
std::string BaudAndStopBits(const std::string& settings) {
    // Joins the text before the first comma to the text from the last comma on: "9600,N,8,1" gives
    // "9600,1". The text must hold a comma, or the second substr throws std::out_of_range.
    return settings.substr(0, settings.find(',')) + settings.substr(settings.rfind(','));
}

// The settings as a shell user types them; the banner shows them as the port uses them.
TEST(CliGrammar, SettingsInAnyCaseWithSpaces) {
    // Each pair is the text as typed, then the form expected in the banner: capital parity and no
    // spaces.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"9600,n,8,1", "9600,N,8,1"},         {"19200, N, 8, 2", "19200,N,8,2"},
        {" 2400 , e , 7 , 2 ", "2400,E,7,2"}, {"38400,o,6,1", "38400,O,6,1"},
        {"115200, n, 8, 2", "115200,N,8,2"},
    };
    for (const auto& [typed, used] : cases) {
        SCOPED_TRACE(typed);
        // A new pseudo-terminal for each case, so settings left by the case before cannot make
        // this one pass.
        PtyPair router;
        CliProcess cli(
            {"monitor", "--device", router.devicePath(), "--settings", typed, "--format", "json"});
        const std::string banner =
            "Watching " + router.devicePath() + " at " + used + " until interrupted (Ctrl+C).\n";
        // monitor runs alongside the test, so the line settings are read only once the banner is
        // out; read earlier, they could still be those from before the program set them.
        EXPECT_TRUE(cli.waitForError(banner));
        // Parity and data bits are left out here, so for "2400,E,7,2" only "2400,2" is compared;
        // the banner alone checks the rest.
        EXPECT_EQ(BaudAndStopBits(router.lineSettings()), BaudAndStopBits(used));
        // monitor does not end by itself, so the signal has to come before finish.
        cli.sendSignal(SIGINT);
        const CliResult result = cli.finish();
        // An interrupt is the normal way to end monitor, hence 0 and not 128 plus the signal
        // number.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Equality, not a search: the interrupt must add nothing to standard error.
        EXPECT_EQ(result.err, banner);
    }
}

struct RefusalCase {
    RefusalCase(Args args, std::string reason, std::string input = "")
        : args(std::move(args)), reason(std::move(reason)), input(std::move(input)) {}
    Args args;
    std::string reason;  // a part of the one line on standard error
    // Empty unless the case gives one.
    std::string input;
};

// Exit 2, one line on standard error that names the option, nothing on standard output.
TEST(CliGrammar, RefusalsNameTheOption) {
    // A repeated option is refused even when both values are equal, as with --device. A refused
    // name is quoted as typed ("Rows"), but parity in capitals ("x" becomes "X"), and a tab,
    // unlike a space, is not dropped from the settings but shown as \x09.
    const std::vector<RefusalCase> cases = {
        {{"frame", "--source", "1", "--source", "7"}, "--source is given 2 times; give it once"},
        {{"frame", "--protocol", "bts", "--protocol", "utah"}, "--protocol is given 2 times"},
        {{"frame", "--format", "hex", "--format", "json"}, "--format is given 2 times"},
        {{"frame", "--op", "take", "--op", "take", "--op", "lock"}, "--op is given 3 times"},
        {{"frame", "--source-label", "A", "--source-label", "B"}, "--source-label is given 2"},
        {{"send", "--device", "/dev/null", "--device", "/dev/null"}, "--device is given 2 times"},
        {{"send", "--device", "/dev/null", "--read-ms", "1", "--read-ms", "2"},
         "--read-ms is given 2 times"},
        {{"decode", "--protocol", "pesa-4", "--hex", "30", "--hex", "31"}, "--hex is given 2"},
        {{"decode"}, "--protocol is required: give pesa-4 or pesa-6", kPesaAnswer},
        {{"decode", "--format", "record"}, "--protocol is required: give pesa-4 or pesa-6"},
        {{"decode", "--protocol", "pesa-4", "--hex", "-"}, "\"3G\" is not a byte", "30 3G"},
        {{"decode", "--protocol", "pesa-4", "--format", "Rows"},
         "--format must be grid, record or json, not \"Rows\""},
        {{"frame", "--op", "Switch"}, "--op must be take, lock, unlock or query, not \"Switch\""},
        {{"frame", "--format", "BIN"}, "--format must be hex, raw, text or json, not \"BIN\""},
        {{"protocols", "--format", "csv"}, "--format must be text or json"},
        {{"send", "--device", "/dev/null", "--format", "grid"},
         "--format must be hex, raw, text or json"},
        {{"monitor", "--device", "/dev/null", "--format", "text"}, "--format must be hex or json"},
        {{"send", "--device", "/dev/null", "--settings", "9600,N,8,1\t"}, "\"9600,N,8,1\\x09\""},
        {{"send", "--device", "/dev/null", "--settings", "9600,x,8,1"}, "parity \"X\""},
        {{"send", "--device", "/dev/null", "--settings", "9600,,8,1"}, "parity \"\""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const CliResult result = RunCli(c.args, c.input);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(result.err.rfind("kvlrtr-cli: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // The first line feed must be the last character, which means exactly one line. On empty
        // text both sides would be npos and agree; the prefix test above excludes that.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

// Raw bytes that read as hex text are still decoded as raw bytes, with a word of warning; an
// answer that is itself hex digits (Pesa's is) gets none.
TEST(CliGrammar, HexTextOnRawInputGetsAWarning) {
    const std::string warning =
        "kvlrtr-cli: warning: standard input holds only hex digits and spaces and is read as raw "
        "bytes; --hex - reads it as hex text\n";
    // Pairs of hex digits with spaces between them bring the warning, whether or not a line feed
    // follows and whether or not they spell a Pesa answer.
    for (const std::string& input : {kPesaAnswerHex, kPesaAnswerHex + "\n", std::string("0D 0A")}) {
        SCOPED_TRACE(input);
        const CliResult result = RunCli({"decode", "--protocol", "pesa-4"}, input);
        // Only the start is compared, so decode may report more after the warning.
        EXPECT_EQ(result.err.substr(0, warning.size()), warning);
        EXPECT_NE(result.out.find("Levels"), std::string::npos) << "decoded all the same";
    }
    // Near misses that must stay quiet: digits without a space, a single pair, a group that is not
    // hex, and groups of three digits instead of two.
    for (const std::string& input : {kPesaAnswer, kPesaAnswer + "\r\n", std::string("30"),
                                     std::string("30 31 zz"), std::string("012 000")}) {
        SCOPED_TRACE(input);
        const CliResult result = RunCli({"decode", "--protocol", "pesa-4"}, input);
        // Only the word is looked for; other messages and the exit status are left open for these
        // inputs.
        EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace kvl::test
