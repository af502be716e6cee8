/*
 * Checks the text frames the Bts box sends for Take and Query, and the words the operator gets
 * when a number does not fit. The first test hands a table of records to the shared checker, which
 * goes through the dispatch table instead of calling an encoder. The second calls the table
 * itself, because the checker compares frames and does not look at notices.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "Bts.h"
#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameCase.h"
#include "HexDump.h"
#include "Levels.h"

namespace kvl {
namespace {

TEST(Bts, TakeAndQueryFrames) {
    // A Take is ZS, destination, source, CR; a Query is ZR, destination, CR. Each number goes out
    // as three digits, one lower than in the record: destination 12 gives 011 and source 5 gives
    // 004. So 1000 becomes 999, the last value three digits hold, and 1001 is refused, which a row
    // states as an empty frame.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0x5A, 0x53, 0x30, 0x31, 0x31, 0x30, 0x30, 0x34, 0x0D}),
         Bytes({0x5A, 0x52, 0x30, 0x31, 0x31, 0x0D})},
        {"levels and labels never change a frame", "00000001", "0005", "0012", "", "VTR 12",
         Bytes({0x5A, 0x53, 0x30, 0x31, 0x31, 0x30, 0x30, 0x34, 0x0D}),
         Bytes({0x5A, 0x52, 0x30, 0x31, 0x31, 0x0D})},
        {"source 1000 to destination 100", "11100000", "1000", "0100", "", "",
         Bytes({0x5A, 0x53, 0x30, 0x39, 0x39, 0x39, 0x39, 0x39, 0x0D}),
         Bytes({0x5A, 0x52, 0x30, 0x39, 0x39, 0x0D})},
        {"destination 1000", "11100000", "0001", "1000", "", "",
         Bytes({0x5A, 0x53, 0x39, 0x39, 0x39, 0x30, 0x30, 0x30, 0x0D}),
         Bytes({0x5A, 0x52, 0x39, 0x39, 0x39, 0x0D})},
        // The query does not carry the source.
        {"source 1024 stops the take only",
         "11100000",
         "1024",
         "0001",
         "",
         "",
         {},
         Bytes({0x5A, 0x52, 0x30, 0x30, 0x30, 0x0D})},
        {"source 1001 stops the take only",
         "11100000",
         "1001",
         "0001",
         "",
         "",
         {},
         Bytes({0x5A, 0x52, 0x30, 0x30, 0x30, 0x0D})},
        {"destination 1024", "11100000", "0001", "1024", "", "", {}, {}},
        {"destination 1001", "11100000", "0001", "1001", "", "", {}, {}},
    };
    ExpectFrames(ProtocolId::Bts, cases);
}

TEST(Bts, DispatchTellsWhyNothingWasSent) {
    const auto take =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "1024", "0001", "", "");
    const auto taken = BuildFrame(ProtocolId::Bts, Operation::Take, take, CommandContext{});
    EXPECT_TRUE(taken.frame.empty());
    EXPECT_EQ(taken.notice, "Source 1024 does not fit a BTS frame (sources 1 to 1000)");

    // Source 1 fits, so the notice here can come from the destination alone.
    const auto toFar =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0001", "1024", "", "");
    EXPECT_EQ(BuildFrame(ProtocolId::Bts, Operation::Take, toFar, CommandContext{}).notice,
              "Destination 1024 does not fit a BTS frame (destinations 1 to 1000)");
    // A Query carries the destination as well, so it is refused in the same words as the Take.
    EXPECT_EQ(BuildFrame(ProtocolId::Bts, Operation::Query, toFar, CommandContext{}).notice,
              "Destination 1024 does not fit a BTS frame (destinations 1 to 1000)");

    // The source that stopped the Take has no place in a Query: destination 12 goes out as 011,
    // and no notice may appear.
    const auto query =
        CommandRecord::Build(Operation::Query, Levels("11100000"), "1024", "0012", "", "");
    const auto queried = BuildFrame(ProtocolId::Bts, Operation::Query, query, CommandContext{});
    EXPECT_EQ(HexDump(queried.frame), HexDump(Bytes({0x5A, 0x52, 0x30, 0x31, 0x31, 0x0D})));
    EXPECT_TRUE(queried.notice.empty());
    EXPECT_TRUE(
        BuildFrame(ProtocolId::Bts, Operation::Lock, query, CommandContext{}).frame.empty());
}

}  // namespace
}  // namespace kvl
