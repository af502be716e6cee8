// kvlrtr-cli identify and read --protocol auto as a user runs them: a line of one protocol's
// frames, with junk between them, named as that protocol (or the one whose frames look the
// same), and bytes of no protocol named as none.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "Dispatch.h"

namespace kvl::test {
namespace {

// A line of the protocol's own frames, built by its encoders through the dispatch table: every
// command it has a frame for, for a few sources and destinations, with a little junk between
// them as a line picks up noise.
std::string MixedLine(ProtocolId id) {
    std::string line;
    const std::array<bool, CommandRecord::kLevelCount> levels{true,  true,  true,  false,
                                                              false, false, false, false};
    const std::string junk = "\xFE\x7F\xB0";
    for (int round = 0; round < 4; ++round) {
        for (Operation op :
             {Operation::Take, Operation::Lock, Operation::Unlock, Operation::Query}) {
            const std::string source = std::to_string(1 + round * 3);
            const std::string destination = std::to_string(2 + round);
            const auto record =
                CommandRecord::Build(op, levels, source, destination, "CAM" + source, "MON");
            const FrameOutcome built = BuildFrame(id, op, record, CommandContext{1});
            if (built.frame.empty()) continue;
            line += built.frame;
        }
        line += junk;
    }
    return line;
}

// The protocol named on the first line of identify's JSON, and that line.
std::string FirstRow(const std::string& out) {
    const std::vector<std::string> lines = Lines(out);
    return lines.empty() ? std::string() : lines.front();
}

TEST(CliIdentify, EachProtocolsLineIsNamedAsItsOwnOrItsTwin) {
    int read = 0;
    for (const ProtocolInfo& protocol : Protocols()) {
        if (!FramesOf(protocol.id)) continue;
        SCOPED_TRACE(std::string(protocol.name));
        const std::string line = MixedLine(protocol.id);
        ASSERT_FALSE(line.empty());
        const CliResult result = RunCli({"identify", "--format", "json"}, line);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string first = FirstRow(result.out);
        const std::string own = "\"protocol\":\"" + std::string(protocol.name) + "\"";
        const std::string asTwin = "\"" + std::string(protocol.name) + "\"]";
        EXPECT_TRUE(first.find(own) != std::string::npos ||
                    (first.find("\"twins\":[") != std::string::npos &&
                     first.find(asTwin) != std::string::npos))
            << result.out;
        EXPECT_NE(first.find("\"damaged\":0"), std::string::npos) << first;
        ++read;
    }
    EXPECT_EQ(read, 16);  // every box with a codec
}

TEST(CliIdentify, TwinsAreNamedRatherThanChosen) {
    const auto query = CommandRecord::Build(Operation::Query, {}, "1", "12", "", "");
    const std::string pesa = BuildFrame(ProtocolId::Pesa4, Operation::Query, query, {}).frame;
    CliResult result = RunCli({"identify", "--format", "json"}, pesa + pesa);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> rows = Lines(result.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "{\"protocol\":\"pesa-4\",\"share\":1.000,\"frames\":2,\"damaged\":0,"
              "\"twins\":[\"pesa-6\"]}");
    EXPECT_EQ(rows[1],
              "{\"protocol\":\"pesa-6\",\"share\":1.000,\"frames\":2,\"damaged\":0,"
              "\"twins\":[\"pesa-4\"]}");

    const std::string gvg = MixedLine(ProtocolId::GvgByNumber);
    result = RunCli({"identify"}, gvg);
    rows = Lines(result.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_NE(rows[0].find("twins gvg-"), std::string::npos) << result.out;
    EXPECT_NE(rows[1].find("twins gvg-"), std::string::npos) << result.out;

    result = RunCli({"read", "--protocol", "auto"}, pesa);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "query destination 12  [59 30 31 32 3E 3C 0D 0A]\n");
    EXPECT_NE(result.err.find("reading as pesa-4 (Pesa (4 Level))"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("pesa-6 has the same frames"), std::string::npos) << result.err;
}

TEST(CliIdentify, JunkIsNoProtocol) {
    std::mt19937 random(7);
    std::string junk;
    for (int i = 0; i < 20000; ++i) junk += static_cast<char>(random() & 0xFF);
    const std::vector<std::string> inputs = {junk, std::string(4096, '\0'), "hello, router\n", ""};
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.size());
        CliResult result = RunCli({"identify"}, input);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find("no protocol"), std::string::npos) << result.err;
        result = RunCli({"read", "--protocol", "auto", "--format", "json"}, input);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("no protocol"), std::string::npos) << result.err;
    }
}

TEST(CliIdentify, AutoReadsEveryFrameOfALongLineWithTheProtocolFound) {
    // Longer than the part read --protocol auto decides on: the rest is read with it too.
    std::string line;
    while (line.size() < 200000) line += MixedLine(ProtocolId::ProBell);
    const CliResult plain = RunCliOnFile({"read", "--protocol", "pro-bell"}, line);
    const CliResult automatic = RunCliOnFile({"read", "--protocol", "AUTO"}, line);
    EXPECT_EQ(automatic.exitCode, plain.exitCode) << automatic.err;
    EXPECT_EQ(automatic.out, plain.out);
    EXPECT_NE(automatic.err.find("reading as pro-bell"), std::string::npos) << automatic.err;

    // A DLE ACK alone is read alike by every protocol that answers with one.
    const CliResult hex = RunCli({"identify", "--hex", "10 06 10 06"});
    EXPECT_EQ(hex.exitCode, 0) << hex.err;
    EXPECT_NE(FirstRow(hex.out).find("twins "), std::string::npos) << hex.out;
    EXPECT_NE(hex.out.find("pro-bell "), std::string::npos) << hex.out;
}

TEST(CliIdentify, UsageErrors) {
    EXPECT_EQ(RunCli({"identify", "--tcp-port", "2001"}).exitCode, 2);
    EXPECT_EQ(RunCli({"identify", "--capture", "/nonexistent/line.pcapng"}).exitCode, 2);
    EXPECT_EQ(RunCli({"identify", "extra"}).exitCode, 2);
}

}  // namespace
}  // namespace kvl::test
