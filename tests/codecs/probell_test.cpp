/*
 * Checks the Pro-Bell encoders against frames written out byte by byte. A frame runs DLE STX (10
 * 02), command, fields, byte count, checksum, DLE ETX (10 03), and a byte 10 between those marks
 * is sent twice. The tests first call the single-level take, the joined take and the query
 * directly, then go through BuildFrame to see that dispatch reaches the same encoders and hands
 * over the matrix number. Frames are compared as hex dumps, so a failed check prints readable
 * bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "HexDump.h"
#include "Levels.h"
#include "ProBell.h"

namespace kvl {
namespace {

// Both labels stay empty, as the expected frames have no field for them; TakeIgnoresLabels covers
// a take record that has labels.
CommandRecord Record(Operation op, std::string_view levels, std::string_view source,
                     std::string_view destination) {
    return CommandRecord::Build(op, Levels(levels), source, destination, "", "");
}

// The shared record (source 5, destination 12, matrix 0) on levels 1, 2 and 3.
const ByteString kLevel1 =
    Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03});
// Against level 1 the level byte rises by one, so the checksum drops by one, from EA to E9.
const ByteString kLevel2 =
    Bytes({0x10, 0x02, 0x02, 0x01, 0x00, 0x0B, 0x04, 0x05, 0xE9, 0x10, 0x03});
const ByteString kLevel3 =
    Bytes({0x10, 0x02, 0x02, 0x02, 0x00, 0x0B, 0x04, 0x05, 0xE8, 0x10, 0x03});

struct TakeCase {
    const char* name;
    const char* source;
    const char* destination;
    // Counts from 0, so level 1 is index 0 and level 8 is index 7.
    int levelIndex;
    int matrixNumber;
    // Left empty where the encoder must refuse the arguments and return no bytes.
    ByteString expected;
};

TEST(ProBell, TakeFrames) {
    // The checksum brings the bytes from the command onwards to 0 modulo 256: for level 1, 02 + 0B
    // + 04 + 05 is 16 hex, and 100 - 16 gives EA. A number is sent as its index, one less, split
    // by 128: 1024 becomes 1023 = 7 * 128 + 127, hence multiplier 77 and low parts 7F, destination
    // before source. Doubled 10s count once in the checksum and not at all in the byte count,
    // which stays 05.
    const std::vector<TakeCase> cases = {
        {"shared example, level 1", "0005", "0012", 0, 0, kLevel1},
        {"shared example, level 2", "0005", "0012", 1, 0, kLevel2},
        {"shared example, level 3", "0005", "0012", 2, 0, kLevel3},
        {"1024 to 1024, level 8, matrix 2", "1024", "1024", 7, 2,
         Bytes({0x10, 0x02, 0x02, 0x27, 0x77, 0x7F, 0x7F, 0x05, 0x5D, 0x10, 0x03})},
        {"DLE in matrix/level byte and source low part", "0017", "0001", 0, 1,
         Bytes({0x10, 0x02, 0x02, 0x10, 0x10, 0x00, 0x00, 0x10, 0x10, 0x05, 0xD9, 0x10, 0x03})},
        {"DLE in multiplier byte and destination low part", "0001", "0145", 0, 0,
         Bytes({0x10, 0x02, 0x02, 0x00, 0x10, 0x10, 0x10, 0x10, 0x00, 0x05, 0xD9, 0x10, 0x03})},
        {"sum of 256 gives checksum 00", "0123", "0128", 0, 0,
         Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x7F, 0x7A, 0x05, 0x00, 0x10, 0x03})},
        {"checksum 10 is doubled", "0107", "0128", 0, 0,
         Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x7F, 0x6A, 0x05, 0x10, 0x10, 0x10, 0x03})},
        {"source 129 to destination 130: high parts in the multiplier", "0129", "0130", 0, 0,
         Bytes({0x10, 0x02, 0x02, 0x00, 0x11, 0x01, 0x00, 0x05, 0xE7, 0x10, 0x03})},
        {"number field 0 gives index 0", "0000", "0000", 0, 0,
         Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x05, 0xF9, 0x10, 0x03})},
        {"level index past 7", "0005", "0012", 8, 0, {}},
        {"negative level index", "0005", "0012", -1, 0, {}},
        {"matrix number past 2", "0005", "0012", 0, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record selects level 1 alone, yet the cases expect frames for indexes 1, 2 and 7:
        // the level comes from the argument, not from the record.
        const auto record = Record(Operation::Take, "10000000", c.source, c.destination);
        EXPECT_EQ(HexDump(ProBellTake(record, c.levelIndex, c.matrixNumber)), HexDump(c.expected));
    }
}

TEST(ProBell, TakeIgnoresLabels) {
    const auto labelled = CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012",
                                               "ABCDEFGH", "MON2");
    EXPECT_EQ(HexDump(ProBellTake(labelled, 0, 0)), HexDump(kLevel1));
}

TEST(ProBell, SelectedLevelsJoinInAscendingOrder) {
    struct Case {
        const char* levels;
        ByteString expected;
    };
    // A record with no level selected gives an empty string, since there is no level to make a
    // frame for.
    const std::vector<Case> cases = {
        {"11100000", kLevel1 + kLevel2 + kLevel3},
        {"10100000", kLevel1 + kLevel3},
        {"00000000", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        EXPECT_EQ(HexDump(ProBellTakeSelectedLevels(
                      Record(Operation::Take, c.levels, "0005", "0012"), 0)),
                  HexDump(c.expected));
    }
    // Three frames of 11 bytes each; none of them holds a 10 that needs doubling.
    EXPECT_EQ(
        ProBellTakeSelectedLevels(Record(Operation::Take, "11100000", "0005", "0012"), 0).size(),
        33u);
    // Every joined frame carries the matrix number.
    EXPECT_EQ(
        HexDump(ProBellTakeSelectedLevels(Record(Operation::Take, "00000001", "1024", "1024"), 2)),
        HexDump(Bytes({0x10, 0x02, 0x02, 0x27, 0x77, 0x7F, 0x7F, 0x05, 0x5D, 0x10, 0x03})));
}

struct QueryCase {
    const char* name;
    const char* levels;
    const char* destination;
    ByteString expected;
};

TEST(ProBell, QueryFrames) {
    // The level byte is 10 hex plus one bit for each of levels 1 to 4, level 1 lowest: levels 1 to
    // 3 give 17. With none of them set it is a bare 10 and must be doubled. The destination's high
    // part sits in the upper half of the multiplier, so 1013 (index 1012 = 7 * 128 + 116) gives 70
    // and 74. The byte count is 04, one less than in a take.
    const std::vector<QueryCase> cases = {
        {"shared example", "11100000", "0012",
         Bytes({0x10, 0x02, 0x01, 0x17, 0x00, 0x0B, 0x04, 0xD9, 0x10, 0x03})},
        {"no level of 1 to 4: level byte 10 is doubled", "00000000", "1024",
         Bytes({0x10, 0x02, 0x01, 0x10, 0x10, 0x70, 0x7F, 0x04, 0xFC, 0x10, 0x03})},
        {"levels 5 to 8 have no bit", "00001111", "0012",
         Bytes({0x10, 0x02, 0x01, 0x10, 0x10, 0x00, 0x0B, 0x04, 0xE0, 0x10, 0x03})},
        {"all of levels 1 to 4", "11111111", "0012",
         Bytes({0x10, 0x02, 0x01, 0x1F, 0x00, 0x0B, 0x04, 0xD1, 0x10, 0x03})},
        {"sum of 256 gives checksum 00", "11100000", "1013",
         Bytes({0x10, 0x02, 0x01, 0x17, 0x70, 0x74, 0x04, 0x00, 0x10, 0x03})},
        {"checksum 10 is doubled", "11100000", "0997",
         Bytes({0x10, 0x02, 0x01, 0x17, 0x70, 0x64, 0x04, 0x10, 0x10, 0x10, 0x03})},
        {"destination high part 1 is doubled", "10000000", "0129",
         Bytes({0x10, 0x02, 0x01, 0x11, 0x10, 0x10, 0x00, 0x04, 0xDA, 0x10, 0x03})},
        {"destination low part 10 is doubled", "11110000", "0017",
         Bytes({0x10, 0x02, 0x01, 0x1F, 0x00, 0x10, 0x10, 0x04, 0xCC, 0x10, 0x03})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is the same in every case because a query frame has no place for it.
        EXPECT_EQ(HexDump(ProBellQuery(Record(Operation::Query, c.levels, "0005", c.destination))),
                  HexDump(c.expected));
    }
}

TEST(ProBell, DispatchJoinsSelectedLevels) {
    const auto levels1and3 = Record(Operation::Take, "10100000", "0005", "0012");
    const auto outcome =
        BuildFrame(ProtocolId::ProBell, Operation::Take, levels1and3, CommandContext{0});
    EXPECT_EQ(HexDump(outcome.frame), HexDump(kLevel1 + kLevel3));
    EXPECT_TRUE(outcome.notice.empty());

    // The matrix number comes from the context.
    const auto matrix1 =
        BuildFrame(ProtocolId::ProBell, Operation::Take,
                   Record(Operation::Take, "10000000", "0017", "0001"), CommandContext{1});
    EXPECT_EQ(HexDump(matrix1.frame), HexDump(Bytes({0x10, 0x02, 0x02, 0x10, 0x10, 0x00, 0x00, 0x10,
                                                     0x10, 0x05, 0xD9, 0x10, 0x03})));

    // Selecting no level is not reported to the user: the frame and the notice both stay empty.
    const auto none =
        BuildFrame(ProtocolId::ProBell, Operation::Take,
                   Record(Operation::Take, "00000000", "0005", "0012"), CommandContext{0});
    EXPECT_TRUE(none.frame.empty());
    EXPECT_TRUE(none.notice.empty());

    const auto query = Record(Operation::Query, "11100000", "0005", "0012");
    EXPECT_EQ(
        HexDump(BuildFrame(ProtocolId::ProBell, Operation::Query, query, CommandContext{0}).frame),
        HexDump(Bytes({0x10, 0x02, 0x01, 0x17, 0x00, 0x0B, 0x04, 0xD9, 0x10, 0x03})));
    // The record was built as a query and would give a frame as one, so the empty result shows
    // that the operation passed to BuildFrame decides.
    EXPECT_TRUE(
        BuildFrame(ProtocolId::ProBell, Operation::Lock, query, CommandContext{0}).frame.empty());
    EXPECT_TRUE(
        BuildFrame(ProtocolId::ProBell, Operation::Unlock, query, CommandContext{0}).frame.empty());
}

}  // namespace
}  // namespace kvl
