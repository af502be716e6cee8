/*
 * Checks the Tekron take frame byte for byte, then what dispatch answers when there is nothing to
 * send. The table gives each route as text next to its expected bytes, and ExpectFrames runs it
 * against one protocol. The second test calls BuildFrame itself, because the outcome holds a
 * notice beside the frame. An empty frame has two meanings there: with a notice, a number did not
 * fit; without one, the protocol lacks the command.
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
#include "Tekron.h"

namespace kvl {
namespace {

// Slots run from destination 16 (after "S01") down to destination 1 (before the checksum).
TEST(Tekron, TakeFrames) {
    // A frame is 21 bytes: "S01", sixteen slots, a checksum and 0x0D. Counting from 0, destination
    // d owns byte 19 - d, so destination 12 is byte 7. Its slot holds source + 0x2F (source 5
    // gives 0x34) and the other slots stay 0x41. The checksum is the low byte of the sum before
    // it: 180 for "S01", 15 * 65 = 975 and 52 make 1207, which leaves 0xB7. Source 18 codes to
    // 0x41 itself, so its frame does not show the destination.
    const std::vector<FrameCase> cases = {
        {"shared example: destination 12, source 5", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x34, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xB7, 0x0D})},
        {"levels and labels are not carried", "00000001", "0005", "0012", "", "VTR 12",
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x34, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xB7, 0x0D})},
        {"source 1 to destination 1: the last slot", "11100000", "0001", "0001", "", "",
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x30, 0xB3, 0x0D})},
        {"source 1 to destination 16: the first slot", "11100000", "0001", "0016", "", "",
         Bytes({0x53, 0x30, 0x31, 0x30, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xB3, 0x0D})},
        {"source 11 is a colon", "11100000", "0011", "0001", "", "",
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x3A, 0xBD, 0x0D})},
        {"source 18 looks like an untouched slot", "11100000", "0018", "0007", "", "",
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xC4, 0x0D})},
        {"source 78 to destination 3: sum 1280, checksum 00", "11100000", "0078", "0003", "", "",
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x7D, 0x41, 0x41, 0x00, 0x0D})},
        {"source 208 to destination 2: the highest code", "11100000", "0208", "0002", "", "",
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xFF, 0x41, 0x82, 0x0D})},
        {"source 208 to destination 16", "11100000", "0208", "0016", "", "",
         Bytes({0x53, 0x30, 0x31, 0xFF, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x82, 0x0D})},
        // No slot for the destination, or no character code for the source: nothing is sent
        // rather than a frame that overwrites "S01" or wraps the code.
        {"destination 17", "11100000", "0001", "0017", "", "", {}},
        {"destination 20", "11100000", "0001", "0020", "", "", {}},
        {"destination 1024", "11100000", "0001", "1024", "", "", {}},
        {"source 209", "11100000", "0209", "0001", "", "", {}},
        {"source 1024", "11100000", "1024", "0001", "", "", {}},
    };
    ExpectFrames(ProtocolId::Tekron, cases);
}

TEST(Tekron, DispatchTellsWhyNothingWasSent) {
    const auto shared =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "CAM1", "MON2");
    const auto sent = BuildFrame(ProtocolId::Tekron, Operation::Take, shared, CommandContext{});
    EXPECT_EQ(sent.frame.size(), 21u);
    EXPECT_TRUE(sent.notice.empty());
    // The record stays the one built for Take and only the operation argument changes. The notice
    // must stay empty here, so that a missing command can be told from a number out of range.
    for (Operation op : {Operation::Lock, Operation::Unlock, Operation::Query}) {
        const auto outcome = BuildFrame(ProtocolId::Tekron, op, shared, CommandContext{});
        EXPECT_TRUE(outcome.frame.empty());
        EXPECT_TRUE(outcome.notice.empty());
    }

    // Destination 17 is the first one past the slots: 19 - 17 is byte 2, the last character of
    // "S01". Source 5 fits, so the destination alone causes the refusal.
    const auto noSlot =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0017", "", "");
    const auto refused = BuildFrame(ProtocolId::Tekron, Operation::Take, noSlot, CommandContext{});
    EXPECT_TRUE(refused.frame.empty());
    // The notice drops the leading zeros of "0017" and has no full stop, because the window sets
    // it inside its own "Take not sent. ..." sentence.
    EXPECT_EQ(refused.notice, "Destination 17 does not fit a Tekron frame (destinations 1 to 16)");

    // Source 209 would need code 209 + 47 = 256, one more than a byte holds. Destination 1 has a
    // slot, so the notice must name the source.
    const auto noCode =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0209", "0001", "", "");
    EXPECT_EQ(BuildFrame(ProtocolId::Tekron, Operation::Take, noCode, CommandContext{}).notice,
              "Source 209 does not fit a Tekron frame (sources 1 to 208)");
}

}  // namespace
}  // namespace kvl
