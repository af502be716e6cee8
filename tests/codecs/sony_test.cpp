/*
 * Checks the Sony take frame and the notice given when a number does not fit its single byte. The
 * table goes through ExpectFrames, and the last test calls BuildFrame itself to read the notice.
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
#include "Sony.h"

namespace kvl {
namespace {

TEST(Sony, TakeFrames) {
    // Source and destination travel as the numbers themselves, source first. The checksum covers
    // the bytes after the leading 0x02: for 255 to 255 they add up to 0x259, whose low byte 0x59
    // gives 0x100 - 0x59 = 0xA7.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "",
         Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0C, 0x94})},
        {"levels and labels never change the frame", "00000001", "0005", "0012", "", "",
         Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0C, 0x94})},
        {"source 1 to destination 1", "11100000", "0001", "0001", "", "",
         Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x01, 0x01, 0xA3})},
        {"255 to 255, sum past 256", "11100000", "0255", "0255", "", "",
         Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0xFF, 0xFF, 0xA7})},
        {"sum of 256 gives checksum 00", "11100000", "0100", "0065", "", "",
         Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x64, 0x41, 0x00})},
        {"source 256 does not fit a byte", "11100000", "0256", "0001", "", "", {}},
        {"destination 256 does not fit a byte", "11100000", "0001", "0256", "", "", {}},
        {"source 1024", "11100000", "1024", "1024", "", "", {}},
    };
    ExpectFrames(ProtocolId::Sony, cases);
}

TEST(Sony, DispatchTellsWhyNothingWasSent) {
    const auto record =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0256", "", "");
    // The source fits, so the notice can only concern destination 256, the first number beyond one
    // byte.
    const auto outcome = BuildFrame(ProtocolId::Sony, Operation::Take, record, CommandContext{});
    EXPECT_TRUE(outcome.frame.empty());
    EXPECT_EQ(outcome.notice, "Destination 256 does not fit a Sony frame (destinations 1 to 255)");
}

}  // namespace
}  // namespace kvl
