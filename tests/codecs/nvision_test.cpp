/*
 * Checks the twelve-byte frames that a Take produces for the NVision protocol, and that Lock,
 * Unlock and Query produce none. A table pairs levels, numbers and labels with expected bytes,
 * whose checksums are written out as literals rather than computed. A second test takes the
 * largest numbers through BuildFrame, the dispatch route.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameCase.h"
#include "HexDump.h"
#include "Levels.h"
#include "NVision.h"

namespace kvl {
namespace {

// The fixed head FF FE 00 F0 00 05 20, then the four number bytes and the checksum.
ByteString Frame(std::initializer_list<unsigned> tail) {
    ByteString frame = Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20});
    return frame + Bytes(tail);
}

TEST(NVision, TakeFrames) {
    // The source goes before the destination, each high byte first, and the checksum is the low
    // byte of the sum of the bytes after the leading FF. The fixed bytes give 531, so 5 to 12
    // gives 531 + 17 = 548, which is 0x224 and leaves 24. Counting the first FF too would leave
    // 23.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x05, 0x00, 0x0C, 0x24})},
        {"levels and labels never change the frame", "00000001", "0005", "0012", "ABCDEFGH", "MON2",
         Frame({0x00, 0x05, 0x00, 0x0C, 0x24})},
        {"no level selected", "00000000", "0005", "0012", "", "MON2",
         Frame({0x00, 0x05, 0x00, 0x0C, 0x24})},
        {"source 1024 to destination 1", "11100000", "1024", "0001", "", "MON2",
         Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x04, 0x00, 0x00, 0x01, 0x18})},
        {"256 to 1024", "11100000", "0256", "1024", "", "MON2",
         Frame({0x01, 0x00, 0x04, 0x00, 0x18})},
        {"source 255 fills the low byte", "11100000", "0255", "0001", "", "MON2",
         Frame({0x00, 0xFF, 0x00, 0x01, 0x13})},
        {"source 256 carries into the high byte", "11100000", "0256", "0001", "", "MON2",
         Frame({0x01, 0x00, 0x00, 0x01, 0x15})},
        {"sum of 768 gives 00, not complemented", "11100000", "0001", "0236", "", "MON2",
         Frame({0x00, 0x01, 0x00, 0xEC, 0x00})},
        {"one more gives 01", "11100000", "0001", "0237", "", "MON2",
         Frame({0x00, 0x01, 0x00, 0xED, 0x01})},
        {"1024 to 1024", "11100000", "1024", "1024", "", "MON2",
         Frame({0x04, 0x00, 0x04, 0x00, 0x1B})},
    };
    ExpectFrames(ProtocolId::NVision, cases);
}

TEST(NVision, DispatchCarriesEveryNumber) {
    const auto top =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "1024", "1024", "", "");
    const auto sent = BuildFrame(ProtocolId::NVision, Operation::Take, top, CommandContext{});
    EXPECT_EQ(HexDump(sent.frame), HexDump(Frame({0x04, 0x00, 0x04, 0x00, 0x1B})));
    EXPECT_TRUE(sent.notice.empty());

    // An operation without a frame yields an empty notice as well, so a caller cannot count on the
    // notice to learn that nothing was built.
    for (Operation op : {Operation::Lock, Operation::Unlock, Operation::Query}) {
        const auto outcome = BuildFrame(ProtocolId::NVision, op, top, CommandContext{});
        EXPECT_TRUE(outcome.frame.empty());
        EXPECT_TRUE(outcome.notice.empty());
    }
}

}  // namespace
}  // namespace kvl
