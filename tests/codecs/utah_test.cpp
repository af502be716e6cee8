/*
 * Pins down the Utah take and query frames and the reasons dispatch gives for refusing a number.
 * The two frames have separate limits, because the query carries the destination alone: a source
 * that stops the take leaves the query intact. The table covers the bytes of both frames, and the
 * second test covers the notices that go with an empty frame.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameCase.h"
#include "HexDump.h"
#include "Levels.h"
#include "Utah.h"

namespace kvl {
namespace {

// The two byte lists of a row are the take frame and then the query frame; {} means that no frame
// may come out.
TEST(Utah, TakeAndQueryFrames) {
    // A take is 0x01, two level bytes, source and destination as three ASCII digits each, and
    // 0x0D. The numbers are sent less one, so source 5 is "004", destination 12 is "011" and 1000
    // is "999", the most three digits hold. Each level byte is 0x40 plus four bits, lowest level
    // in the lowest bit: levels 1 to 3 give 0x47 0x40, levels 4 and 8 give 0x48 0x48. With no
    // level selected the frame is still sent, with 0x40 0x40.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0x01, 0x47, 0x40, 0x30, 0x30, 0x34, 0x30, 0x31, 0x31, 0x0D}),
         Bytes({0x1B, 0x4C, 0x30, 0x31, 0x31, 0x0D})},
        {"labels never change a frame", "11100000", "0005", "0012", "", "ABCDEFGH",
         Bytes({0x01, 0x47, 0x40, 0x30, 0x30, 0x34, 0x30, 0x31, 0x31, 0x0D}),
         Bytes({0x1B, 0x4C, 0x30, 0x31, 0x31, 0x0D})},
        {"no level, 1 to 1", "00000000", "0001", "0001", "", "",
         Bytes({0x01, 0x40, 0x40, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x0D}),
         Bytes({0x1B, 0x4C, 0x30, 0x30, 0x30, 0x0D})},
        {"all levels, 100 to 101", "11111111", "0100", "0101", "", "",
         Bytes({0x01, 0x4F, 0x4F, 0x30, 0x39, 0x39, 0x31, 0x30, 0x30, 0x0D}),
         Bytes({0x1B, 0x4C, 0x31, 0x30, 0x30, 0x0D})},
        {"levels 4 and 8", "00010001", "0001", "0001", "", "",
         Bytes({0x01, 0x48, 0x48, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x0D}),
         Bytes({0x1B, 0x4C, 0x30, 0x30, 0x30, 0x0D})},
        {"levels 1 and 5", "10001000", "0001", "0001", "", "",
         Bytes({0x01, 0x41, 0x41, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x0D}),
         Bytes({0x1B, 0x4C, 0x30, 0x30, 0x30, 0x0D})},
        {"1000 is the last number carried", "11100000", "1000", "1000", "", "",
         Bytes({0x01, 0x47, 0x40, 0x39, 0x39, 0x39, 0x39, 0x39, 0x39, 0x0D}),
         Bytes({0x1B, 0x4C, 0x39, 0x39, 0x39, 0x0D})},
        // The query does not carry the source, so a source beyond the fields does not stop it.
        {"source 1001 stops the take only",
         "11100000",
         "1001",
         "0012",
         "",
         "",
         {},
         Bytes({0x1B, 0x4C, 0x30, 0x31, 0x31, 0x0D})},
        {"source 1024 stops the take only",
         "11100000",
         "1024",
         "0012",
         "",
         "",
         {},
         Bytes({0x1B, 0x4C, 0x30, 0x31, 0x31, 0x0D})},
        {"destination 1001", "11100000", "0005", "1001", "", "", {}, {}},
        {"destination 1024", "11100000", "0005", "1024", "", "", {}, {}},
    };
    ExpectFrames(ProtocolId::Utah, cases);
}

TEST(Utah, DispatchTellsWhyNothingWasSent) {
    // Destination 12 fits, so the source is the only number that can be refused here.
    const auto take =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "1024", "0012", "", "");
    const auto taken = BuildFrame(ProtocolId::Utah, Operation::Take, take, CommandContext{});
    EXPECT_TRUE(taken.frame.empty());
    EXPECT_EQ(taken.notice, "Source 1024 does not fit a Utah frame (sources 1 to 1000)");

    // Destination 1001 would be sent as 1000, which needs a fourth digit. The query has to check
    // this itself, as it shares the destination field with the take.
    const auto query =
        CommandRecord::Build(Operation::Query, Levels("11100000"), "0005", "1001", "", "");
    const auto queried = BuildFrame(ProtocolId::Utah, Operation::Query, query, CommandContext{});
    EXPECT_TRUE(queried.frame.empty());
    EXPECT_EQ(queried.notice,
              "Destination 1001 does not fit a Utah frame (destinations 1 to 1000)");

    // The counterpart to the refusals: a record that fits must give the same bytes through
    // dispatch as in the table, and no notice.
    const auto shared =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "CAM1", "MON2");
    const auto sent = BuildFrame(ProtocolId::Utah, Operation::Take, shared, CommandContext{});
    // Comparing hex dumps instead of byte strings makes a failure print readable bytes, control
    // characters included.
    EXPECT_EQ(HexDump(sent.frame),
              HexDump(Bytes({0x01, 0x47, 0x40, 0x30, 0x30, 0x34, 0x30, 0x31, 0x31, 0x0D})));
    EXPECT_TRUE(sent.notice.empty());
    EXPECT_TRUE(
        BuildFrame(ProtocolId::Utah, Operation::Lock, shared, CommandContext{}).frame.empty());
    EXPECT_TRUE(
        BuildFrame(ProtocolId::Utah, Operation::Unlock, shared, CommandContext{}).frame.empty());
}

}  // namespace
}  // namespace kvl
