// kvlrtr-cli read prints, byte for byte, what it printed before its output was made faster:
// a line of every protocol at once (their frames, other commands, the router's side, frames
// with a byte changed or cut short, junk) read with each protocol's reader, and a TCP capture
// of the same bytes, in text and JSON. The expected rows were written by the earlier program
// (read_golden/make_expected.sh, which says what was made again since and why); the input is
// kept beside them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CliProcess.h"

namespace kvl::test {
namespace {

const std::string kGolden = KVL_READ_GOLDEN_DIR;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// "pesa-4.json 3" a line: the exit status each expected output came with.
std::map<std::string, int> ExpectedStatus() {
    std::map<std::string, int> status;
    std::istringstream lines(FileBytes(kGolden + "/expected/status"));
    std::string name;
    int code = 0;
    while (lines >> name >> code) status[name] = code;
    return status;
}

// The first row where the outputs part, for a failure that says where.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    const std::vector<std::string> a = Lines(got), b = Lines(expected);
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string left = i < a.size() ? a[i] : "(nothing)";
        const std::string right = i < b.size() ? b[i] : "(nothing)";
        if (left != right) {
            return "row " + std::to_string(i + 1) + "\n  now:    " + left + "\n  before: " + right;
        }
    }
    return "the rows agree; the bytes between them differ";
}

void ExpectSameOutput(const std::string& name, const CliResult& result, int status) {
    const std::string expected = FileBytes(kGolden + "/expected/" + name);
    EXPECT_EQ(result.exitCode, status) << name << ": " << result.err;
    EXPECT_TRUE(result.out == expected) << name << ": " << FirstDifference(result.out, expected);
}

TEST(CliReadOutput, EveryReaderPrintsWhatItPrintedBefore) {
    const std::string mixed = FileBytes(kGolden + "/mixed.bin");
    ASSERT_GT(mixed.size(), 10000u);
    int compared = 0;
    for (const auto& [name, status] : ExpectedStatus()) {
        if (name.starts_with("capture-")) continue;
        const auto dot = name.rfind('.');
        const std::string protocol = name.substr(0, dot), format = name.substr(dot + 1);
        SCOPED_TRACE(name);
        // From a file, read a piece at a time, and through a pipe, as a line would come.
        const std::vector<std::string> args = {"read", "--protocol", protocol, "--format", format};
        ExpectSameOutput(name, RunCliOnFile(args, mixed), status);
        ExpectSameOutput(name, RunCli(args, mixed), status);
        ++compared;
    }
    EXPECT_EQ(compared, 32);
}

TEST(CliReadOutput, CaptureRowsPrintWhatTheyPrintedBefore) {
    int compared = 0;
    for (const auto& [name, status] : ExpectedStatus()) {
        if (!name.starts_with("capture-")) continue;
        const auto dot = name.rfind('.');
        const std::string protocol = name.substr(8, dot - 8), format = name.substr(dot + 1);
        SCOPED_TRACE(name);
        ExpectSameOutput(name,
                         RunCli({"read", "--capture", kGolden + "/mixed.pcap", "--protocol",
                                 protocol, "--format", format}),
                         status);
        ++compared;
    }
    EXPECT_EQ(compared, 8);
}

}  // namespace
}  // namespace kvl::test
