// kvlrtr-cli frame --batch, run as a script runs it: commands on standard input, one line out
// for each, the same frames as one call per command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliProcess.h"
#include "Pty.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// One line of a batch: what a single `frame` call with `args` prints is what the batch prints
// for it; a bad line prints an empty line and its reason, with its line number, on stderr.
struct BatchLine {
    const char* line;
    Args args;           // the same command as words of a single call; none for a bad line
    const char* reason;  // on standard error for a bad line
};

const BatchLine kMixedBatch[] = {
    {"--protocol pesa-4 --levels 1,2,3 --source 5 --destination 12",
     {"--protocol", "pesa-4", "--levels", "1,2,3", "--source", "5", "--destination", "12"},
     nullptr},
    {"--protocol gvg-name --source-label \"CAM 1\" --destination-label 'MON \"2\"'",
     {"--protocol", "gvg-name", "--source-label", "CAM 1", "--destination-label", "MON \"2\""},
     nullptr},
    {"  --protocol=bts\t--source 7  ", {"--protocol=bts", "--source", "7"}, nullptr},
    {"--protocol PRO-BELL --matrix 2 --source-label A\\ B",
     {"--protocol", "PRO-BELL", "--matrix", "2", "--source-label", "A B"},
     nullptr},
    {"--protocol bts --source 1024",
     {},
     "Source 1024 does not fit a BTS frame (sources 1 to 1000)"},
    {"--protocol leitch --op query", {}, "Leitch has no Query frame"},
    {"--source 3 --source 4", {}, "--source is given 2 times; give it once"},
    {"--source 0", {}, "--source must be a number from 1 to 1024, not \"0\""},
    {"--format raw", {}, "Unknown option 'format'."},
    {"take --source 2", {}, "a line takes options only, not \"take\""},
    {"--source-label 'CAM 1", {}, "a single quote is left open"},
    {"--protocol leitch --destination 9", {"--protocol", "leitch", "--destination", "9"}, nullptr},
};

std::string SingleCall(const Args& args) {
    const CliResult single = RunCli(With({"frame"}, args));
    EXPECT_EQ(single.exitCode, 0) << single.err;
    return single.out;
}

TEST(CliBatch, EachLineGivesTheFrameOfItsSingleCallOrItsReason) {
    std::string input = "# a sweep, with comments and blank lines\n\n";
    for (const BatchLine& line : kMixedBatch) input += std::string(line.line) + "\n";
    const CliResult batch = RunCli({"frame", "--batch"}, input);

    const std::vector<std::string> out = Lines(batch.out);
    ASSERT_EQ(out.size(), std::size(kMixedBatch)) << batch.out;
    std::string expectedErrors;
    for (std::size_t i = 0; i < std::size(kMixedBatch); ++i) {
        const BatchLine& line = kMixedBatch[i];
        if (line.reason) {
            EXPECT_EQ(out[i], "") << line.line;
            expectedErrors +=
                "kvlrtr-cli: line " + std::to_string(i + 3) + ": " + line.reason + "\n";
        } else {
            EXPECT_EQ(out[i] + "\n", SingleCall(line.args)) << line.line;
        }
    }
    EXPECT_EQ(batch.err, expectedErrors);
    EXPECT_EQ(batch.exitCode, 2) << "a usage error on any line";
}

TEST(CliBatch, ExitStatusSaysTheWorstLine) {
    struct Case {
        const char* input;
        int exitCode;
    } cases[] = {
        {"--source 2\n--source 3\n", 0},
        {"--source 2\r\n--protocol bts --source 1001\r\n--source 3", 3},  // CR LF, no last LF
        {"--protocol bts --source 1001\n--op sideways\n--source 3\n", 2},
        {"", 0},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli({"frame", "--batch"}, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.input << result.err;
    }
    const CliResult crlf = RunCli({"frame", "--batch", "--format", "text"}, "--source 2\r\n");
    EXPECT_EQ(crlf.out, SingleCall({"--source", "2", "--format", "text"}));
}

TEST(CliBatch, JsonGivesOneObjectPerCommandAndErrorsAsObjects) {
    const CliResult result = RunCli({"frame", "--batch", "--format", "json"},
                                    "--protocol pesa-4 --source 5\n--protocol bts --source 1024\n");
    const std::vector<std::string> out = Lines(result.out);
    ASSERT_EQ(out.size(), 2u) << result.out;
    EXPECT_EQ(out[0] + "\n",
              SingleCall({"--protocol", "pesa-4", "--source", "5", "--format", "json"}));
    EXPECT_EQ(
        out[1],
        "{\"line\":2,\"status\":3,\"error\":\"Source 1024 does not fit a BTS frame (sources 1 "
        "to 1000)\"}");
    EXPECT_EQ(result.exitCode, 3);
}

// An error quoting a word outside Latin-1 keeps it whole, as UTF-8, and its control
// characters escaped.
TEST(CliBatch, JsonErrorKeepsTheWordsOfTheLine) {
    const CliResult result = RunCli({"frame", "--batch", "--format", "json"},
                                    "\xC4\x8C"
                                    "au --source 2\n'--a\tb'\n");
    const std::vector<std::string> out = Lines(result.out);
    ASSERT_EQ(out.size(), 2u) << result.out;
    EXPECT_EQ(out[0],
              "{\"line\":1,\"status\":2,\"error\":\"a line takes options only, not "
              "\\\"\xC4\x8C"
              "au\\\"\"}");
    EXPECT_EQ(out[1], "{\"line\":2,\"status\":2,\"error\":\"Unknown option 'a\\u0009b'.\"}");
    EXPECT_EQ(result.exitCode, 2);
}

TEST(CliBatch, RefusesWhatCannotBeOneLineAFrame) {
    const CliResult raw = RunCli({"frame", "--batch", "--format", "raw"}, "--source 2\n");
    EXPECT_EQ(raw.exitCode, 2);
    EXPECT_EQ(raw.out, "");
    EXPECT_NE(raw.err.find("use --format hex, text or json"), std::string::npos) << raw.err;

    const CliResult options = RunCli({"frame", "--batch", "--source", "4"}, "--source 2\n");
    EXPECT_EQ(options.exitCode, 2);
    EXPECT_EQ(options.out, "");
    EXPECT_NE(options.err.find("not --source on the command line"), std::string::npos)
        << options.err;
}

// A line longer than any command is refused by its length alone, without being echoed; the
// batch goes on with the next line. A line at the limit is read as any other.
TEST(CliBatch, ALineLongerThan64KiBIsRefusedNamingTheLimit) {
    const std::string atLimit = "--source 2" + std::string(65536 - 10, ' ');
    const std::string overLimit = atLimit + " ";
    const std::string flood = "--source-label " + std::string(4 << 20, 'x');
    const std::string refused =
        "a line holds more than 64 KiB (65536 bytes), longer than any command: it is skipped";
    const CliResult result =
        RunCliOnFile({"frame", "--batch"},
                     atLimit + "\n" + overLimit + "\n" + flood + "\r\n--source 3\n" + flood);
    ASSERT_LT(result.err.size(), 1000u) << "a refused line is not echoed";
    EXPECT_EQ(result.err, "kvlrtr-cli: line 2: " + refused + "\nkvlrtr-cli: line 3: " + refused +
                              "\nkvlrtr-cli: line 5: " + refused + "\n");
    EXPECT_EQ(result.out,
              SingleCall({"--source", "2"}) + "\n\n" + SingleCall({"--source", "3"}) + "\n");
    EXPECT_EQ(result.exitCode, 2);

    const CliResult json = RunCliOnFile({"frame", "--batch", "--format", "json"}, flood);
    ASSERT_LT(json.out.size(), 1000u);
    EXPECT_EQ(json.out, "{\"line\":1,\"status\":2,\"error\":\"" + refused + "\"}\n");
}

// A standard input that fails to read (a folder given by mistake, a device that went away) is
// an error naming the cause: never an empty input read to its end, nor the end of a batch's
// commands.
TEST(CliInput, InputThatCannotBeReadIsAnError) {
    PtyPair router;
    for (const Args& command :
         {Args{"read", "--protocol", "leitch"},
          Args{"read", "--protocol", "pesa-4", "--format", "json"},
          Args{"decode", "--protocol", "pesa-4"}, Args{"identify"}, Args{"frame", "--batch"},
          Args{"send", "--batch", "--device", router.devicePath()}}) {
        std::string words;
        for (const std::string& word : command) words += word + " ";
        SCOPED_TRACE(words);
        const CliResult result = RunCliFrom(command, "/");
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "kvlrtr-cli: standard input cannot be read: Is a directory\n");
    }
}

// A rig that keeps the companion running as a coprocess: each answer comes as soon as its
// command is sent, not when the input ends.
TEST(CliBatch, AnswersEachLineBeforeTheInputEnds) {
    CliProcess batch({"frame", "--batch"}, "--protocol pesa-4 --source 5\n", true);
    const std::string first = SingleCall({"--protocol", "pesa-4", "--source", "5"});
    EXPECT_TRUE(batch.waitForOutput(first, 10000));
    batch.writeInput("--protocol bts --source 1024\n");
    EXPECT_TRUE(batch.waitForError("line 2: Source 1024", 10000));
    batch.writeInput("--protocol leitch --source 9\n");
    const std::string third = SingleCall({"--protocol", "leitch", "--source", "9"});
    EXPECT_TRUE(batch.waitForOutput(first + "\n" + third, 10000));
    batch.closeInput();
    const CliResult result = batch.finish();
    EXPECT_EQ(result.exitCode, 3);
}

}  // namespace
}  // namespace kvl::test
