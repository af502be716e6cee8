#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameCase.h"
#include "HexDump.h"
#include "Levels.h"
#include "Quartz.h"

namespace kvl {
namespace {

TEST(Quartz, TakeAndQueryFrames) {
    // Level 1 is written V and levels 2 to 8 are A to G, so levels 2 and 7 give AF. Numbers go out
    // as they are, not one less as in the Pro-Bell frames: source 5 is the digit 35 hex.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0x2E, 0x53, 0x56, 0x41, 0x42, 0x31, 0x32, 0x2C, 0x35, 0x0D}),
         Bytes({0x2E, 0x49, 0x56, 0x41, 0x42, 0x31, 0x32, 0x0D})},
        {"no level: the destination follows the command", "00000000", "0005", "0012", "", "",
         Bytes({0x2E, 0x53, 0x31, 0x32, 0x2C, 0x35, 0x0D}), Bytes({0x2E, 0x49, 0x31, 0x32, 0x0D})},
        {"only level 8, 1 to 1", "00000001", "0001", "0001", "", "",
         Bytes({0x2E, 0x53, 0x47, 0x31, 0x2C, 0x31, 0x0D}), Bytes({0x2E, 0x49, 0x47, 0x31, 0x0D})},
        {"levels 2 and 7 without level 1", "01000010", "0001", "0001", "", "", ".SAF1,1\r",
         ".IAF1\r"},
        {"all levels, 1024 to 1000: the longest take", "11111111", "1024", "1000", "", "",
         ".SVABCDEFG1000,1024\r", ".IVABCDEFG1000\r"},
        {"all levels, query of 1024: the longest query", "11111111", "0001", "1024", "", "",
         ".SVABCDEFG1024,1\r", ".IVABCDEFG1024\r"},
        {"no leading zeros", "10000000", "0100", "0007", "", "",
         Bytes({0x2E, 0x53, 0x56, 0x37, 0x2C, 0x31, 0x30, 0x30, 0x0D}),
         Bytes({0x2E, 0x49, 0x56, 0x37, 0x0D})},
        {"labels are not carried", "11100000", "0005", "0012", "ABCDEFGH", "1,2", ".SVAB12,5\r",
         ".IVAB12\r"},
    };
    ExpectFrames(ProtocolId::Quartz, cases);
}

TEST(Quartz, QueryIgnoresTheSource) {
    // The sources differ in length as well as value, so one that slipped into the frame would
    // change it visibly.
    for (const char* source : {"0001", "0005", "1024"}) {
        SCOPED_TRACE(source);
        const auto record =
            CommandRecord::Build(Operation::Query, Levels("11111111"), source, "1024", "", "");
        EXPECT_EQ(HexDump(QuartzQuery(record)), HexDump(ByteString(".IVABCDEFG1024\r")));
    }
}

TEST(Quartz, DispatchWiresTakeAndQuery) {
    const auto shared =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "CAM1", "MON2");
    const auto taken = BuildFrame(ProtocolId::Quartz, Operation::Take, shared, CommandContext{});
    EXPECT_EQ(HexDump(taken.frame), HexDump(ByteString(".SVAB12,5\r")));
    EXPECT_TRUE(taken.notice.empty());
    // The record was built as a take; the operation argument alone turns it into a query.
    EXPECT_EQ(
        HexDump(BuildFrame(ProtocolId::Quartz, Operation::Query, shared, CommandContext{}).frame),
        HexDump(ByteString(".IVAB12\r")));
    // Every list entry fits a decimal field: no range, no notice.
    const auto highest =
        CommandRecord::Build(Operation::Take, Levels("11111111"), "1024", "1024", "", "");
    EXPECT_EQ(
        HexDump(BuildFrame(ProtocolId::Quartz, Operation::Take, highest, CommandContext{}).frame),
        HexDump(ByteString(".SVABCDEFG1024,1024\r")));
    // Lock and unlock have no Quartz frame, so both results stay empty.
    for (Operation op : {Operation::Lock, Operation::Unlock}) {
        const auto outcome = BuildFrame(ProtocolId::Quartz, op, shared, CommandContext{});
        EXPECT_TRUE(outcome.frame.empty());
        EXPECT_TRUE(outcome.notice.empty());
    }
}

}  // namespace
}  // namespace kvl
