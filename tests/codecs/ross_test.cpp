/*
 * Checks the Ross NK take and query frames byte for byte, and the notices given when a number does
 * not fit. The first test hands a table to ExpectFrames, each row holding the record's fields,
 * then the expected take frame and the expected query frame, with {} where none may be built. The
 * second calls BuildFrame directly and reads both the frame and the notice from its result.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameCase.h"
#include "HexDump.h"
#include "Levels.h"
#include "Ross.h"

namespace kvl {
namespace {

// Take carries indexes (destination 1 is 000); Query carries the number itself (001).
TEST(Ross, TakeAndQueryFrames) {
    // A take is Z, the destination index, the source index, seven unused --- places and a carriage
    // return; a query is R, the destination and a carriage return. Each number has three digits,
    // so source 5 to destination 12 gives Z011,004 and R012.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0x5A, 0x30, 0x31, 0x31, 0x2C, 0x30, 0x30, 0x34, 0x2C, 0x2D, 0x2D, 0x2D, 0x2C,
                0x2D, 0x2D, 0x2D, 0x2C, 0x2D, 0x2D, 0x2D, 0x2C, 0x2D, 0x2D, 0x2D, 0x2C, 0x2D,
                0x2D, 0x2D, 0x2C, 0x2D, 0x2D, 0x2D, 0x2C, 0x2D, 0x2D, 0x2D, 0x0D}),
         Bytes({0x52, 0x30, 0x31, 0x32, 0x0D})},
        {"levels and labels are not carried", "00000001", "0005", "0012", "", "1,2",
         "Z011,004,---,---,---,---,---,---,---\r", "R012\r"},
        {"1 to 1", "11100000", "0001", "0001", "", "", "Z000,000,---,---,---,---,---,---,---\r",
         "R001\r"},
        {"1000 to 999", "11100000", "1000", "0999", "", "",
         "Z998,999,---,---,---,---,---,---,---\r", "R999\r"},
        // 1000 is the last index a take carries, but a number the query cannot.
        {"1000 to 1000 stops the query only",
         "11100000",
         "1000",
         "1000",
         "",
         "",
         "Z999,999,---,---,---,---,---,---,---\r",
         {}},
        {"source 1001 stops the take only", "11100000", "1001", "0012", "", "", {}, "R012\r"},
        {"1024 to 1000", "11100000", "1024", "1000", "", "", {}, {}},
        {"destination 1001", "11100000", "0005", "1001", "", "", {}, {}},
        {"destination 1024", "11100000", "0005", "1024", "", "", {}, {}},
    };
    ExpectFrames(ProtocolId::RossNk, cases);
}

TEST(Ross, DispatchTellsWhyNothingWasSent) {
    // This record is built for a take but also serves the query and lock calls below: the
    // operation passed to BuildFrame decides the frame, not the letter in the record.
    const auto shared =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "CAM1", "MON2");
    const auto taken = BuildFrame(ProtocolId::RossNk, Operation::Take, shared, CommandContext{});
    EXPECT_EQ(HexDump(taken.frame), HexDump(ByteString("Z011,004,---,---,---,---,---,---,---\r")));
    EXPECT_TRUE(taken.notice.empty());
    EXPECT_EQ(
        HexDump(BuildFrame(ProtocolId::RossNk, Operation::Query, shared, CommandContext{}).frame),
        HexDump(Bytes({0x52, 0x30, 0x31, 0x32, 0x0D})));
    for (Operation op : {Operation::Lock, Operation::Unlock}) {
        const auto outcome = BuildFrame(ProtocolId::RossNk, op, shared, CommandContext{});
        EXPECT_TRUE(outcome.frame.empty());
        // Lock and unlock give neither a frame nor a notice, unlike a number out of range, which
        // always explains itself here.
        EXPECT_TRUE(outcome.notice.empty());
    }

    const auto query =
        CommandRecord::Build(Operation::Query, Levels("11100000"), "0005", "1000", "", "");
    // The number 1000 needs four digits in a query, though a take to the same destination would
    // fit as index 999.
    const auto queried = BuildFrame(ProtocolId::RossNk, Operation::Query, query, CommandContext{});
    EXPECT_TRUE(queried.frame.empty());
    EXPECT_EQ(queried.notice,
              "Destination 1000 does not fit a Ross NK frame (destinations 1 to 999)");

    const auto take =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "1001", "0012", "", "");
    // Source 1001 would be index 1000, one past the three digits, so the limit named for sources
    // is 1000.
    const auto refused = BuildFrame(ProtocolId::RossNk, Operation::Take, take, CommandContext{});
    EXPECT_TRUE(refused.frame.empty());
    EXPECT_EQ(refused.notice, "Source 1001 does not fit a Ross NK frame (sources 1 to 1000)");
}

}  // namespace
}  // namespace kvl
