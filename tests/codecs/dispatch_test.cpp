// The protocol table itself: its rows, the boxes that give nothing, which rows decode, and the
// one gate every record passes before an encoder sees it.
#include <gtest/gtest.h>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "HexDump.h"
#include "Levels.h"

namespace kvl {
namespace {

// Box numbers start at 1 and table rows at 0, so box n must sit in row n - 1, and the lookups by
// box, by id and by name must agree with that order. Moving a row without its box number breaks
// the loop below.
TEST(Dispatch, ProtocolTableAndDeadCells) {
    // An ASSERT, not an EXPECT: the loop indexes rows 0 to 17 and must not run on a shorter table.
    ASSERT_EQ(Protocols().size(), 18u);
    for (int box = 1; box <= 18; ++box) {
        EXPECT_EQ(BoxNumber(Protocols()[box - 1].id), box);
        EXPECT_EQ(ProtocolOfBox(box), Protocols()[box - 1].id);
    }
    // 0 and 19 are the neighbours of the valid range 1 to 18; both map to None instead of reaching
    // a row.
    EXPECT_EQ(ProtocolOfBox(0), ProtocolId::None);
    EXPECT_EQ(ProtocolOfBox(19), ProtocolId::None);
    EXPECT_EQ(FindProtocol(ProtocolId::None), nullptr);
    // An id cast from a number outside the table must be looked up without a match, just as None
    // is.
    EXPECT_EQ(FindProtocol(static_cast<ProtocolId>(19)), nullptr);
    EXPECT_EQ(FindProtocolByName("pro-bell")->id, ProtocolId::ProBell);
    EXPECT_EQ(FindProtocolByName("ross-nk")->caption, "Ross NK");
    EXPECT_EQ(FindProtocolByName("nothing"), nullptr);
    const CommandRecord record =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "", "");
    // 2 and 6 lie inside the table yet build and decode nothing, while 0, 19 and -1 lie outside
    // it. Both kinds must behave alike for a caller: an empty frame for each operation, an empty
    // decode result and no decoder.
    for (int dead : {0, 2, 6, 19, -1}) {
        const auto id = static_cast<ProtocolId>(dead);
        for (Operation op :
             {Operation::Take, Operation::Lock, Operation::Unlock, Operation::Query}) {
            EXPECT_TRUE(BuildFrame(id, op, record, {}).frame.empty()) << dead;
        }
        EXPECT_TRUE(DecodeResponse(id, "012").empty());
        EXPECT_FALSE(HasDecoder(id));
    }
    // A row that does encode can still lack one operation: Tekron has a Take frame, but its Query
    // cell is None.
    EXPECT_EQ(FrameCell(ProtocolId::Tekron, Operation::Query), CellKind::None);
    // Having a Take frame does not imply a decoder: Leitch encodes and has none, while both Pesa
    // rows have one.
    EXPECT_FALSE(HasDecoder(ProtocolId::Leitch));
    EXPECT_TRUE(HasDecoder(ProtocolId::Pesa4));
    EXPECT_TRUE(HasDecoder(ProtocolId::Pesa6));
}

// The Pesa boxes differ only in their level count, which their Take and their decoder read.
TEST(Dispatch, LevelCountsComeFromTheTable) {
    EXPECT_EQ(FindProtocol(ProtocolId::Pesa4)->levelCount, 4);
    EXPECT_EQ(FindProtocol(ProtocolId::Pesa6)->levelCount, 6);
    for (ProtocolId id : {ProtocolId::Leitch, ProtocolId::Utah, ProtocolId::ProBell,
                          ProtocolId::EsBus, ProtocolId::Quartz}) {
        EXPECT_EQ(FindProtocol(id)->levelCount, 8) << FindProtocol(id)->name;
    }
    // A count of 0 belongs to protocols such as Bts, whose frames stay the same whichever level
    // boxes are checked.
    for (ProtocolId id : {ProtocolId::Sony, ProtocolId::Bts, ProtocolId::NVision,
                          ProtocolId::Tekron, ProtocolId::ProBelMatrix, ProtocolId::RossNk}) {
        EXPECT_EQ(FindProtocol(id)->levelCount, 0) << FindProtocol(id)->name;
    }
    // All eight boxes are checked, more than either Pesa row has levels, so the frame length shows
    // the limit taken from the table and not the number of checked boxes.
    const CommandRecord take =
        CommandRecord::Build(Operation::Take, Levels("11111111"), "0005", "0012", "", "");
    // One head letter, three destination digits, three source digits per level, two checksum
    // characters and CR LF: 1 + 3 + 4 * 3 + 2 + 2 = 20. Six levels add two more source fields,
    // which gives 26.
    EXPECT_EQ(BuildFrame(ProtocolId::Pesa4, Operation::Take, take, {}).frame.size(), 20u);
    EXPECT_EQ(BuildFrame(ProtocolId::Pesa6, Operation::Take, take, {}).frame.size(), 26u);
}

// The window and the companion send whatever frame the table builds: a frame that would go out
// blank (empty, or spaces only) comes back as a fault instead, for every cell and record.
TEST(Dispatch, NoBuiltFrameIsBlank) {
    // Starts at box 0, which maps to None, so the rule is also checked for a window with no
    // protocol chosen.
    for (int box = 0; box <= kProtocolCount; ++box) {
        for (Operation op :
             {Operation::Take, Operation::Lock, Operation::Unlock, Operation::Query}) {
            // No level, the first alone, the last alone, and all eight. The empty selection
            // matters because Pro-Bell has no frame to give for it.
            for (const char* levels : {"00000000", "10000000", "00000001", "11111111"}) {
                // The same text serves as source and destination. The values run from 0, below the
                // first valid number, to 1024, which some protocols carry and others, such as Bts,
                // refuse.
                for (const char* number : {"0", "1", "999", "1024"}) {
                    // Matrix 3 is included because a Pro-Bell Take gives no frame for it.
                    for (int matrix = 0; matrix <= 3; ++matrix) {
                        const CommandRecord record =
                            CommandRecord::Build(op, Levels(levels), number, number, "SRC", "DST");
                        const FrameOutcome outcome =
                            BuildFrame(ProtocolOfBox(box), op, record, {matrix});
                        // The comparison works both ways: a blank frame reported without a fault
                        // fails, and so does a fault returned together with a frame that could be
                        // sent.
                        EXPECT_EQ(outcome.fault == FrameFault::None, !IsBlankFrame(outcome.frame))
                            << "box " << box << ' ' << record.text() << " matrix " << matrix;
                    }
                }
            }
        }
    }
}

// Every way to no frame has its own fault; only a record the frame cannot carry has words for
// the operator. The records that neither the window nor the companion can build (numbers past
// 1024, control bytes in labels) are the guard: another caller of the table could build them.
TEST(Dispatch, EachWayToNoFrameTellsItsFault) {
    // One call through the table with its expected fault and notice. Source and destination are
    // texts, as the record builder takes them, so a row can hold numbers past 1024.
    struct Case {
        const char* name;
        ProtocolId protocol;
        Operation op;
        const char* levels;
        const char* source;
        const char* destination;
        const char* sourceLabel;
        const char* destinationLabel;
        // Left as {} in the rows except where the matrix itself is under test.
        CommandContext context;
        FrameFault fault;
        const char* notice;
    };
    using enum ProtocolId;
    // Short names for the operations keep the rows readable. With the ProtocolId names in scope, a
    // bare None in a row means no protocol; the fault of that name must stay qualified as
    // FrameFault::None.
    constexpr Operation kTake = Operation::Take;
    constexpr Operation kLock = Operation::Lock;
    constexpr Operation kQuery = Operation::Query;
    // Limits are tested in pairs, the last number that fits beside the first that does not: 1099
    // and 1100 for Pesa, 1024 and 1025 for Pro-Bell. For Pesa the letter A stands for the digits
    // 10, so 1099 is A99. When adding a label with a control byte, note that a \x escape takes in
    // each hexadecimal digit after it: "\x04MON" works because M is not one, but "\x04CAM" would
    // be read as a different, larger value.
    const Case cases[] = {
        {"a frame", Leitch, kTake, "11100000", "0005", "0012", "", "", {}, FrameFault::None, ""},
        {"no box checked",
         None,
         kTake,
         "11100000",
         "0005",
         "0012",
         "",
         "",
         {},
         FrameFault::NoProtocol,
         ""},
        {"Image",
         Image,
         kTake,
         "11100000",
         "0005",
         "0012",
         "",
         "",
         {},
         FrameFault::NotSelectable,
         ""},
        {"KVL", Kvl, kQuery, "11100000", "0005", "0012", "", "", {}, FrameFault::NotSelectable, ""},
        {"an Empty cell",
         Leitch,
         kLock,
         "11100000",
         "0005",
         "0012",
         "",
         "",
         {},
         FrameFault::NoOperation,
         ""},
        {"a None cell",
         Tekron,
         kQuery,
         "11100000",
         "0005",
         "0012",
         "",
         "",
         {},
         FrameFault::NoOperation,
         ""},
        {"Pro-Bell without levels",
         ProBell,
         kTake,
         "00000000",
         "0005",
         "0012",
         "",
         "",
         {},
         FrameFault::NoLevel,
         ""},
        {"Pro-Bell matrix 3",
         ProBell,
         kTake,
         "11100000",
         "0005",
         "0012",
         "",
         "",
         {3},
         FrameFault::NoFrame,
         ""},
        {"BTS source 1024",
         Bts,
         kTake,
         "11100000",
         "1024",
         "0012",
         "",
         "",
         {},
         FrameFault::OutOfRange,
         "Source 1024 does not fit a BTS frame (sources 1 to 1000)"},

        // Pesa numbers past 1099 would wrap: 9999 would go out as "A99".
        {"Pesa 1099 is A99, the last",
         Pesa4,
         kTake,
         "10000000",
         "1099",
         "1099",
         "",
         "",
         {},
         FrameFault::None,
         ""},
        {"Pesa source 9999",
         Pesa4,
         kTake,
         "10000000",
         "9999",
         "0012",
         "",
         "",
         {},
         FrameFault::OutOfRange,
         "Source 9999 does not fit a Pesa (4 Level) frame (sources 1 to 1099)"},
        {"Pesa destination 1100",
         Pesa6,
         kQuery,
         "10000000",
         "0005",
         "1100",
         "",
         "",
         {},
         FrameFault::OutOfRange,
         "Destination 1100 does not fit a Pesa (6 Level) frame (destinations 1 to 1099)"},
        {"Pesa number 0 keeps its form 000",
         Pesa4,
         kTake,
         "10000000",
         "0000",
         "0012",
         "",
         "",
         {},
         FrameFault::None,
         ""},

        // Pro-Bell source indexes past 1023 would spill into the destination bits.
        {"Pro-Bell 1024 to 1024, the last",
         ProBell,
         kTake,
         "10000000",
         "1024",
         "1024",
         "",
         "",
         {},
         FrameFault::None,
         ""},
        {"Pro-Bell source 1025",
         ProBell,
         kTake,
         "10000000",
         "1025",
         "0012",
         "",
         "",
         {},
         FrameFault::OutOfRange,
         "Source 1025 does not fit a Pro-Bell frame (sources 1 to 1024)"},
        {"Pro-Bell destination 1025",
         ProBell,
         kTake,
         "10000000",
         "0005",
         "1025",
         "",
         "",
         {},
         FrameFault::OutOfRange,
         "Destination 1025 does not fit a Pro-Bell frame (destinations 1 to 1024)"},
        {"Pro-Bell query of 1025",
         ProBell,
         kQuery,
         "10000000",
         "0005",
         "1025",
         "",
         "",
         {},
         FrameFault::OutOfRange,
         "Destination 1025 does not fit a Pro-Bell frame (destinations 1 to 1024)"},
        {"Pro-Bell number 0 is crosspoint 1",
         ProBell,
         kTake,
         "10000000",
         "0000",
         "0000",
         "",
         "",
         {},
         FrameFault::None,
         ""},
        {"ProBel Matrix source 1025",
         ProBelMatrix,
         kTake,
         "11100000",
         "1025",
         "0001",
         "",
         "",
         {},
         FrameFault::OutOfRange,
         "Source 1025 does not fit a ProBel Matrix frame (sources 1 to 1024)"},

        // SOH, HT and EOT in a label would end or split a GVG-7000 message.
        {"GVG source label with SOH",
         GvgByName,
         kTake,
         "11100000",
         "0005",
         "0012",
         "CAM\x01",
         "MON2",
         {},
         FrameFault::BadLabel,
         "Source label holds byte 01, which a GVG-7000 frame keeps for its framing"},
        {"GVG destination label with HT",
         GvgByName,
         kTake,
         "11100000",
         "0005",
         "0012",
         "CAM1",
         "MON\t2",
         {},
         FrameFault::BadLabel,
         "Destination label holds byte 09, which a GVG-7000 frame keeps for its framing"},
        {"GVG lock of a label with EOT",
         GvgByName,
         kLock,
         "11100000",
         "0005",
         "0012",
         "",
         "\x04MON",
         {},
         FrameFault::BadLabel,
         "Destination label holds byte 04, which a GVG-7000 frame keeps for its framing"},
        {"GVG by number carries no label on Take",
         GvgByNumber,
         kTake,
         "11100000",
         "0005",
         "0012",
         "\x01\x09\x04",
         "\x04",
         {},
         FrameFault::None,
         ""},
        {"GVG lock carries no source label",
         GvgByNumber,
         kLock,
         "11100000",
         "0005",
         "0012",
         "CAM\x01",
         "MON2",
         {},
         FrameFault::None,
         ""},
        {"other control bytes are not framing",
         GvgByName,
         kTake,
         "11100000",
         "0005",
         "0012",
         "CAM\x02",
         "MON\r",
         {},
         FrameFault::None,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's operation is used twice, to build the record and to choose the table cell, so
        // the two always match here.
        const CommandRecord record = CommandRecord::Build(
            c.op, Levels(c.levels), c.source, c.destination, c.sourceLabel, c.destinationLabel);
        const FrameOutcome outcome = BuildFrame(c.protocol, c.op, record, c.context);
        EXPECT_EQ(outcome.fault, c.fault);
        // An empty frame and a fault must come together. A caller may therefore test either one to
        // learn that nothing is to be sent.
        EXPECT_EQ(outcome.frame.empty(), c.fault != FrameFault::None);
        // Compared in full for each row, so the rows with an empty notice also prove that their
        // fault stays silent. Words are expected for OutOfRange and BadLabel, the two faults that
        // concern the record's contents.
        EXPECT_EQ(outcome.notice, c.notice);
    }
}

}  // namespace
}  // namespace kvl
