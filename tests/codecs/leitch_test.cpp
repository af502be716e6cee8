/*
 * Checks the Leitch Take line, first from the encoder itself and then through the dispatch table,
 * where the other three operations must give nothing. A local helper builds the records, always
 * for Take.
 */
#include <gtest/gtest.h>

#include "Dispatch.h"
#include "HexDump.h"
#include "Leitch.h"

namespace kvl {
namespace {

// Reads eight flags without looking for the end of the text, so the levels argument must have at
// least eight characters.
CommandRecord Record(const char* levels, const char* source, const char* destination,
                     const char* sourceLabel = "", const char* destinationLabel = "") {
    std::array<bool, 8> flags{};
    for (int i = 0; i < 8; ++i) flags[i] = levels[i] == '1';
    return CommandRecord::Build(Operation::Take, flags, source, destination, sourceLabel,
                                destinationLabel);
}

TEST(Leitch, TakeFrames) {
    struct Case {
        const char *levels, *source, *destination;
        ByteString frame;
    };
    // Levels are digits from 0, and numbers are hexadecimal, one lower than in the record,
    // destination first: levels 1 to 3, destination 12 and source 5 give 012/B,4. With no level
    // selected the slash follows the colon directly. Rows may state a frame as bytes or as text;
    // both compare alike.
    const Case cases[] = {
        {"11100000", "0005", "0012",
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x42, 0x2C, 0x34, 0x0D})},
        {"11100000", "0001", "0001",
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x30, 0x2C, 0x30, 0x0D})},
        {"00000000", "0005", "0012", "@ X:/B,4\r"},
        {"11111111", "0005", "0012", "@ X:01234567/B,4\r"},
        {"00000001", "0005", "0012", "@ X:7/B,4\r"},
        {"00000000", "1024", "0001",
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x2F, 0x30, 0x2C, 0x33, 0x46, 0x46, 0x0D})},
        {"10000000", "0001", "0171", "@ X:0/AA,0\r"},  // upper case hexadecimal
        {"10000000", "0001", "0017", "@ X:0/10,0\r"},  // no leading zeros
        {"01010000", "1024", "1024", "@ X:13/3FF,3FF\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexDump(LeitchTake(Record(c.levels, c.source, c.destination))), HexDump(c.frame))
            << c.levels << " " << c.source << " to " << c.destination;
    }
}

TEST(Leitch, LabelsNeverChangeTheFrame) {
    // The second call leaves both labels at their empty defaults.
    EXPECT_EQ(LeitchTake(Record("11100000", "0005", "0012", "CAM1", "MON2")),
              LeitchTake(Record("11100000", "0005", "0012")));
}

TEST(Leitch, OnlyTakeGivesAFrame) {
    const CommandRecord record = Record("11100000", "0005", "0012");
    EXPECT_EQ(BuildFrame(ProtocolId::Leitch, Operation::Take, record, {}).frame, "@ X:012/B,4\r");
    for (Operation op : {Operation::Lock, Operation::Unlock, Operation::Query}) {
        // The record was built for Take; the operation passed here selects the table cell.
        const FrameOutcome outcome = BuildFrame(ProtocolId::Leitch, op, record, {});
        EXPECT_TRUE(outcome.frame.empty());
        EXPECT_TRUE(outcome.notice.empty());
        // The cell is Empty, not None, though a caller gets no frame from either kind.
        EXPECT_EQ(FrameCell(ProtocolId::Leitch, op), CellKind::Empty);
    }
}

}  // namespace
}  // namespace kvl
