/*
 * Checks the VideoQuip frames, which carry very little of a route: the take holds the source alone
 * and the query is one fixed byte. Destination, levels and labels therefore must not change the
 * bytes, and the source is the one number that can be refused. The tests go from the frame table
 * to the query encoder called directly, and then to dispatch with its notices.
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
#include "VideoQuip.h"

namespace kvl {
namespace {

TEST(VideoQuip, TakeFrames) {
    // A take is 0xA1 followed by the source twice, as a plain binary byte and not as digits:
    // source 10 gives 0xA1 0x0A 0x0A. Destination 1024 passes because it is never sent. The second
    // byte list is the query, which stays 0xC1 even where the take is refused.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2", Bytes({0xA1, 0x05, 0x05}),
         Bytes({0xC1})},
        {"destination, levels and labels are not carried", "00000001", "0005", "1024", "X",
         "VTR 12", Bytes({0xA1, 0x05, 0x05}), Bytes({0xC1})},
        {"source 1", "11100000", "0001", "0001", "", "", Bytes({0xA1, 0x01, 0x01}), Bytes({0xC1})},
        {"source 10, the last one carried", "11100000", "0010", "0001", "", "",
         Bytes({0xA1, 0x0A, 0x0A}), Bytes({0xC1})},
        // Sending these as source 10 would switch the wrong crosspoint.
        {"source 11 gives no frame", "11100000", "0011", "0001", "", "", {}, Bytes({0xC1})},
        {"source 1024 gives no frame", "11100000", "1024", "0001", "", "", {}, Bytes({0xC1})},
    };
    ExpectFrames(ProtocolId::VideoQuip, cases);
}

TEST(VideoQuip, QueryIsOneByteWhateverTheRecord) {
    // Sources 11 and 1024 are past the take's limit, so they show that the query does not apply
    // it.
    for (const char* source : {"0005", "0011", "1024"}) {
        SCOPED_TRACE(source);
        const auto record = CommandRecord::Build(Operation::Query, Levels("11100000"), source,
                                                 "0012", "CAM1", "MON2");
        // Calls the encoder without dispatch, so a failure here points at the codec itself.
        EXPECT_EQ(HexDump(VideoQuipQuery(record)), HexDump(Bytes({0xC1})));
    }
}

TEST(VideoQuip, DispatchTellsWhyNothingWasSent) {
    const auto shared =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "CAM1", "MON2");
    const auto sent = BuildFrame(ProtocolId::VideoQuip, Operation::Take, shared, CommandContext{});
    EXPECT_EQ(HexDump(sent.frame), HexDump(Bytes({0xA1, 0x05, 0x05})));
    EXPECT_TRUE(sent.notice.empty());
    EXPECT_EQ(
        HexDump(
            BuildFrame(ProtocolId::VideoQuip, Operation::Query, shared, CommandContext{}).frame),
        HexDump(Bytes({0xC1})));
    EXPECT_TRUE(
        BuildFrame(ProtocolId::VideoQuip, Operation::Lock, shared, CommandContext{}).frame.empty());
    EXPECT_TRUE(BuildFrame(ProtocolId::VideoQuip, Operation::Unlock, shared, CommandContext{})
                    .frame.empty());

    // Source 11 is the first one refused. The frame must be empty and not cut down to source 10,
    // and the notice gives the range that would work.
    const auto tooHigh =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0011", "0012", "", "");
    const auto refused =
        BuildFrame(ProtocolId::VideoQuip, Operation::Take, tooHigh, CommandContext{});
    EXPECT_TRUE(refused.frame.empty());
    EXPECT_EQ(refused.notice, "Source 11 does not fit a VideoQuip frame (sources 1 to 10)");
}

}  // namespace
}  // namespace kvl
