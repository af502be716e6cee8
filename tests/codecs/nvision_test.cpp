#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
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

struct NVisionCase {
    const char* name;
    const char* levels;
    const char* source;
    const char* destination;
    const char* sourceLabel;
    ByteString expected;
};

TEST(NVision, TakeFrames) {
    const std::vector<NVisionCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1",
         Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x05, 0x00, 0x0C, 0x24})},
        {"levels and labels never change the frame", "00000001", "0005", "0012", "ABCDEFGH",
         Frame({0x00, 0x05, 0x00, 0x0C, 0x24})},
        {"no level selected", "00000000", "0005", "0012", "",
         Frame({0x00, 0x05, 0x00, 0x0C, 0x24})},
        {"source 1024 to destination 1", "11100000", "1024", "0001", "",
         Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x04, 0x00, 0x00, 0x01, 0x18})},
        {"256 to 1024", "11100000", "0256", "1024", "", Frame({0x01, 0x00, 0x04, 0x00, 0x18})},
        {"source 255 fills the low byte", "11100000", "0255", "0001", "",
         Frame({0x00, 0xFF, 0x00, 0x01, 0x13})},
        {"source 256 carries into the high byte", "11100000", "0256", "0001", "",
         Frame({0x01, 0x00, 0x00, 0x01, 0x15})},
        {"sum of 768 gives 00, not complemented", "11100000", "0001", "0236", "",
         Frame({0x00, 0x01, 0x00, 0xEC, 0x00})},
        {"one more gives 01", "11100000", "0001", "0237", "",
         Frame({0x00, 0x01, 0x00, 0xED, 0x01})},
        {"1024 to 1024", "11100000", "1024", "1024", "", Frame({0x04, 0x00, 0x04, 0x00, 0x1B})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = CommandRecord::Build(Operation::Take, Levels(c.levels), c.source,
                                                 c.destination, c.sourceLabel, "MON2");
        EXPECT_EQ(HexDump(NVisionTake(record)), HexDump(c.expected));
    }
}

TEST(NVision, DispatchCarriesEveryNumber) {
    const auto top =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "1024", "1024", "", "");
    const auto sent = BuildFrame(12, Operation::Take, top, CommandContext{});
    EXPECT_EQ(HexDump(sent.frame), HexDump(Frame({0x04, 0x00, 0x04, 0x00, 0x1B})));
    EXPECT_TRUE(sent.notice.empty());

    for (Operation op : {Operation::Lock, Operation::Unlock, Operation::Query}) {
        const auto outcome = BuildFrame(12, op, top, CommandContext{});
        EXPECT_TRUE(outcome.frame.empty());
        EXPECT_TRUE(outcome.notice.empty());
    }
}

}  // namespace
}  // namespace kvl
