/*
 * Checks the binary Take frame of the ESBus box and what the dispatch table answers for the
 * operations it does not have. The first test runs a table of records through the shared checker
 * and pins the level choice, the byte limit and the checksum. The second calls the table directly,
 * because it also has to see the notices.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "EsBus.h"
#include "FrameCase.h"
#include "HexDump.h"
#include "Levels.h"

namespace kvl {
namespace {

TEST(EsBus, TakeFrames) {
    // The frame is STX, a count of 7, seven bytes holding level, source and destination, then the
    // two's complement of the sum from the count on. In the shared example 07 + 42 + 01 + 05 + 0C
    // is 5B, and 100 - 5B gives A5. A sum of exactly 256 must wrap to 00. The frame names a single
    // level: the lowest selected, or level 1 when none is.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA5})},
        {"labels never change the frame", "11100000", "0005", "0012", "ABCDEFGH", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA5})},
        {"no level selected names level 1", "00000000", "0005", "0012", "", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA5})},
        {"only level 8", "00000001", "0001", "0001", "", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0xAD})},
        {"levels 4 and 6: the lowest wins", "00010100", "0001", "0001", "", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0xB1})},
        {"levels 2 and 5", "01001000", "0200", "0017", "", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x02, 0x00, 0xC8, 0x00, 0x11, 0xDC})},
        {"source 1 to destination 1", "10000000", "0001", "0001", "", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xB4})},
        {"255 to 255, sum past 256", "10000000", "0255", "0255", "", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0xFF, 0x00, 0xFF, 0xB8})},
        {"sum of 256 gives checksum 00", "10000000", "0100", "0082", "", "MON2",
         Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x64, 0x00, 0x52, 0x00})},
        {"source 256 does not fit a byte", "10000000", "0256", "0001", "", "MON2", {}},
        {"destination 256 does not fit a byte", "10000000", "0001", "0256", "", "MON2", {}},
        {"1024 to 1024", "10000000", "1024", "1024", "", "MON2", {}},
    };
    // The rows leave the query frame empty, as this box has no Query to compare.
    ExpectFrames(ProtocolId::EsBus, cases);
}

TEST(EsBus, DispatchCells) {
    const auto example =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "", "");
    const auto sent = BuildFrame(ProtocolId::EsBus, Operation::Take, example, CommandContext{});
    EXPECT_EQ(HexDump(sent.frame),
              HexDump(Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA5})));
    EXPECT_TRUE(sent.notice.empty());

    // An operation the protocol lacks stays silent, unlike a number that does not fit, which
    // brings a notice.
    for (Operation op : {Operation::Lock, Operation::Unlock, Operation::Query}) {
        const auto outcome = BuildFrame(ProtocolId::EsBus, op, example, CommandContext{});
        EXPECT_TRUE(outcome.frame.empty());
        EXPECT_TRUE(outcome.notice.empty());
    }

    // 256 is the first number past one byte. The notice shows it without the leading zero of the
    // record's text.
    const auto wide =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0256", "0012", "", "");
    const auto refused = BuildFrame(ProtocolId::EsBus, Operation::Take, wide, CommandContext{});
    EXPECT_TRUE(refused.frame.empty());
    EXPECT_EQ(refused.notice, "Source 256 does not fit an ESBus frame (sources 1 to 255)");
}

}  // namespace
}  // namespace kvl
