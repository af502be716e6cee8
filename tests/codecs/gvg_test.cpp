/*
 * Checks the GVG-7000 messages: Take by label, Take by number, Lock, Unlock and Query. One shared
 * record and its expected bytes serve both the direct encoder tests and the dispatch test, so a
 * change to that record means changing the constants too. The direct tests cover checksums, label
 * trimming and number limits; the dispatch test then shows that the two GVG boxes reach the right
 * encoder.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "Gvg.h"
#include "HexDump.h"
#include "Levels.h"

namespace kvl {
namespace {

// Builds the same record for any operation. The levels can be varied because the messages must not
// depend on them.
CommandRecord Shared(Operation op, std::string_view levels = "11100000") {
    return CommandRecord::Build(op, Levels(levels), "0005", "0012", "CAM1", "MON2");
}

// SOH, the text N0TD, HT, destination label, HT, source label, checksum, EOT. The checksum is the
// two's complement of the sum between SOH and the checksum, as two hexadecimal digits: the bytes
// add up to 838, which is 70 modulo 256, and 256 - 70 is BA.
const ByteString kTakeByName = Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x4D, 0x4F, 0x4E, 0x32,
                                      0x09, 0x43, 0x41, 0x4D, 0x31, 0x42, 0x41, 0x04});
// Numbers go out one lower, as four hexadecimal digits, destination first: 12 gives 000B and 5
// gives 0004.
const ByteString kTakeByNumber = Bytes({0x01, 0x4E, 0x30, 0x54, 0x49, 0x09, 0x30, 0x30, 0x30, 0x42,
                                        0x09, 0x30, 0x30, 0x30, 0x34, 0x33, 0x44, 0x04});
const ByteString kLock = Bytes({0x01, 0x4E, 0x30, 0x50, 0x52, 0x09, 0x4D, 0x4F, 0x4E, 0x32, 0x09,
                                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x30, 0x36, 0x04});
// Differs from the lock in its two command letters. UP adds up to 3 more than PR, so the checksum
// drops from 06 to 03.
const ByteString kUnlock =
    Bytes({0x01, 0x4E, 0x30, 0x55, 0x50, 0x09, 0x4D, 0x4F, 0x4E, 0x32, 0x09,
           0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x30, 0x33, 0x04});
// The destination goes by number here, while the lock and unlock above name it by label.
const ByteString kQuery = Bytes({0x01, 0x4E, 0x30, 0x51, 0x49, 0x09, 0x30, 0x30, 0x30, 0x42, 0x09,
                                 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x38, 0x33, 0x04});

// The shared record in all five messages; the lower two checksums (06, 03) keep their
// leading zero. Selecting other levels changes nothing.
TEST(Gvg, SharedRecordMessages) {
    for (std::string_view levels : {"11100000", "00000000", "11111111"}) {
        SCOPED_TRACE(levels);
        EXPECT_EQ(HexDump(GvgTake(Shared(Operation::Take, levels), false)), HexDump(kTakeByName));
        EXPECT_EQ(HexDump(GvgTake(Shared(Operation::Take, levels), true)), HexDump(kTakeByNumber));
        EXPECT_EQ(HexDump(GvgLock(Shared(Operation::Lock, levels))), HexDump(kLock));
        EXPECT_EQ(HexDump(GvgUnlock(Shared(Operation::Unlock, levels))), HexDump(kUnlock));
        EXPECT_EQ(HexDump(GvgQuery(Shared(Operation::Query, levels))), HexDump(kQuery));
    }
}

// A row holds two Take frames, because the same record is sent once with labels and once with
// numbers.
struct GvgCase {
    const char* name;
    const char* source;
    const char* destination;
    const char* sourceLabel;
    const char* destinationLabel;
    ByteString takeByName;
    ByteString takeByNumber;
};

TEST(Gvg, TakeFrames) {
    // Destination 173 and source 1024 become 00AC and 03FF, which bring the sum to 768, three
    // times 256, so the checksum must come out as 00 and not as 100. The empty labels in the first
    // two rows still leave both HTs in the message by name, which makes those two messages equal
    // although their numbers differ.
    const std::vector<GvgCase> cases = {
        {"sum of 768 gives checksum 00", "1024", "0173", "", "",
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x09, 0x44, 0x38, 0x04}),
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x49, 0x09, 0x30, 0x30, 0x41, 0x43, 0x09, 0x30, 0x33, 0x46,
                0x46, 0x30, 0x30, 0x04})},
        {"source 1024 to destination 1", "1024", "0001", "", "",
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x09, 0x44, 0x38, 0x04}),
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x49, 0x09, 0x30, 0x30, 0x30, 0x30, 0x09, 0x30, 0x33, 0x46,
                0x46, 0x32, 0x34, 0x04})},
        {"inner space of a label is sent and summed", "0005", "0012", "CAM1", "VTR 12",
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x56, 0x54, 0x52, 0x20,
                0x31, 0x32, 0x09, 0x43, 0x41, 0x4D, 0x31, 0x35, 0x37, 0x04}),
         kTakeByNumber},
        {"nine typed characters arrive as eight", "0005", "0012", "CAM1", "ABCDEFGHI",
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x41, 0x42, 0x43, 0x44, 0x45,
                0x46, 0x47, 0x48, 0x09, 0x43, 0x41, 0x4D, 0x31, 0x42, 0x32, 0x04}),
         kTakeByNumber},
        {"surrounding spaces of a label are not sent", "0005", "0012", "  CAM1 ", " MON2  ",
         kTakeByName, kTakeByNumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = CommandRecord::Build(Operation::Take, Levels("11100000"), c.source,
                                                 c.destination, c.sourceLabel, c.destinationLabel);
        // The flag chooses the form: false sends the labels, true sends the numbers.
        EXPECT_EQ(HexDump(GvgTake(record, false)), HexDump(c.takeByName));
        EXPECT_EQ(HexDump(GvgTake(record, true)), HexDump(c.takeByNumber));
    }
}

TEST(Gvg, LockUnlockAndQueryEdges) {
    // Without a label the two HTs stand next to each other; the field is empty but not left out.
    // The sum falls from 1018 to 734, so the checksum changes from 06 to 22.
    const auto empty =
        CommandRecord::Build(Operation::Lock, Levels("11100000"), "0005", "0012", "", "");
    EXPECT_EQ(HexDump(GvgLock(empty)),
              HexDump(Bytes({0x01, 0x4E, 0x30, 0x50, 0x52, 0x09, 0x09, 0x30, 0x30, 0x30, 0x30, 0x30,
                             0x30, 0x46, 0x46, 0x32, 0x32, 0x04})));

    // Eight characters, the longest label a record keeps, must arrive whole.
    const auto full =
        CommandRecord::Build(Operation::Unlock, Levels("11100000"), "0005", "0012", "", "ABCDEFGH");
    EXPECT_EQ(HexDump(GvgUnlock(full)),
              HexDump(Bytes({0x01, 0x4E, 0x30, 0x55, 0x50, 0x09, 0x41, 0x42, 0x43,
                             0x44, 0x45, 0x46, 0x47, 0x48, 0x09, 0x30, 0x30, 0x30,
                             0x30, 0x30, 0x30, 0x46, 0x46, 0x46, 0x42, 0x04})));

    // Query names the destination by number, never by label.
    const auto last =
        CommandRecord::Build(Operation::Query, Levels("11100000"), "0001", "1024", "", "MON2");
    // 1024 is the highest number tested and goes out as 03FF.
    EXPECT_EQ(HexDump(GvgQuery(last)),
              HexDump(Bytes({0x01, 0x4E, 0x30, 0x51, 0x49, 0x09, 0x30, 0x33, 0x46, 0x46, 0x09,
                             0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x36, 0x36, 0x04})));
}

// Boxes 7 (by name) and 16 (by number) differ only for Take.
TEST(Gvg, DispatchByNameAndByNumber) {
    const CommandContext context{};
    EXPECT_EQ(
        HexDump(BuildFrame(ProtocolId::GvgByName, Operation::Take, Shared(Operation::Take), context)
                    .frame),
        HexDump(kTakeByName));
    EXPECT_EQ(HexDump(BuildFrame(ProtocolId::GvgByNumber, Operation::Take, Shared(Operation::Take),
                                 context)
                          .frame),
              HexDump(kTakeByNumber));
    // These three operations must give identical bytes from both boxes, so one list of expected
    // frames serves for both.
    const std::vector<std::pair<Operation, ByteString>> shared = {
        {Operation::Lock, kLock}, {Operation::Unlock, kUnlock}, {Operation::Query, kQuery}};
    for (const auto& [op, expected] : shared) {
        // Names the operation in a failure, since the loop runs the same checks for each.
        SCOPED_TRACE(OpLetter(op));
        EXPECT_EQ(HexDump(BuildFrame(ProtocolId::GvgByName, op, Shared(op), context).frame),
                  HexDump(expected));
        EXPECT_EQ(HexDump(BuildFrame(ProtocolId::GvgByNumber, op, Shared(op), context).frame),
                  HexDump(expected));
    }
}

}  // namespace
}  // namespace kvl
