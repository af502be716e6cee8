/*
 * Pins down the text frames of the PESA protocols from the small pieces upward: the
 * three-character number field, the two-character checksum, whole Take and Query frames, and last
 * the frames obtained through BuildFrame. The four-level and six-level variants share the Query
 * frame and differ in how many source fields a Take carries. The tables hold literal frames, so
 * their checksums do not depend on the code under test.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "HexDump.h"
#include "Levels.h"
#include "Pesa.h"

namespace kvl {
namespace {

// A frame written field by field; CR LF closes it.
ByteString Line(std::initializer_list<std::string_view> fields) {
    ByteString frame;
    for (auto field : fields) frame += field;
    // The checksum is the last field the caller passes; it is not worked out here, so a wrong sum
    // in the codec cannot hide behind the same sum in the test.
    return frame + "\r\n";
}

TEST(Pesa, NumberField) {
    // Up to 999 the field is zero-padded digits. From 1000 on, the letter A stands for the
    // thousand and two digits hold the rest, so 1024 becomes A and 24.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "000"},   {1, "001"},   {9, "009"},    {10, "010"},   {12, "012"},   {99, "099"},
        {100, "100"}, {999, "999"}, {1000, "A00"}, {1009, "A09"}, {1010, "A10"}, {1024, "A24"},
    };
    for (const auto& [value, field] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(PesaNumber(value), field);
    }
}

TEST(Pesa, ChecksumCharacters) {
    struct Case {
        ByteString text;
        std::string checksum;
    };
    // The sum of the bytes modulo 256 is split into two halves of four bits, and each half is
    // added to the character 0. For 0x2A that gives 2 and then 0x30 + 10 = 0x3A, a colon, so
    // halves above 9 run from : to ? and not from A to F.
    const std::vector<Case> cases = {
        {"", "00"},
        {"H012005005005000", "2:"},  // sum 810 = 0x2A mod 256
        {"Y012", "><"},              // 0xEC
        {"YA24", "00"},              // exactly 256
        {Bytes({0xFF}), "??"},       // both halves 15: question marks, not hex letters
        {Bytes({0x0F}), "0?"},
        {Bytes({0xA0, 0x60}), "00"},  // 256 again, from bytes above 127
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HexDump(c.text));
        EXPECT_EQ(PesaChecksum(c.text), c.checksum);
    }
}

// One set of inputs is checked against both frame sizes. The leftmost character of levels is level
// 1.
struct TakeCase {
    const char* name;
    const char* levels;
    const char* source;
    const char* destination;
    ByteString four;  // levelCount 4
    ByteString six;   // levelCount 6
};

TEST(Pesa, TakeFrames) {
    // A Take frame is H, the destination, one source field per carried level, the checksum and CR
    // LF. A level that is not selected holds 000 rather than being left out. Two more fields of
    // 000 add 6 * 48 = 288, which is 32 modulo 256, so the first checksum character rises by two,
    // as from 1; to 3; in the second case.
    const std::vector<TakeCase> cases = {
        {"shared example", "11100000", "0005", "0012",
         Bytes({0x48, 0x30, 0x31, 0x32, 0x30, 0x30, 0x35, 0x30, 0x30, 0x35,
                0x30, 0x30, 0x35, 0x30, 0x30, 0x30, 0x32, 0x3A, 0x0D, 0x0A}),
         Bytes({0x48, 0x30, 0x31, 0x32, 0x30, 0x30, 0x35, 0x30, 0x30, 0x35, 0x30, 0x30, 0x35,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x34, 0x3A, 0x0D, 0x0A})},
        {"no level still sends a frame", "00000000", "0005", "0012",
         Line({"H012", "000000000000", "1;"}), Line({"H012", "000000000000000000", "3;"})},
        {"levels beyond the count are not carried", "11111111", "0005", "0012",
         Line({"H012", "005005005005", "2?"}), Line({"H012", "005005005005005005", "59"})},
        {"level 5 alone", "00001000", "0005", "0012", Line({"H012", "000000000000", "1;"}),
         Line({"H012", "000000000000005000", "40"})},
        {"level 6 alone", "00000100", "0007", "1009", Line({"HA09", "000000000000", "32"}),
         Line({"HA09", "000000000000000007", "59"})},
        {"source 1024, level 1", "10000000", "1024", "0001",
         Bytes({0x48, 0x30, 0x30, 0x31, 0x41, 0x32, 0x34, 0x30, 0x30, 0x30,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x33, 0x30, 0x0D, 0x0A}),
         Line({"H001", "A24000000000000000", "50"})},
        {"999 and 100 carry no A", "10000000", "0999", "0100", Line({"H100", "999000000000", "34"}),
         Line({"H100", "999000000000000000", "54"})},
        {"1000 is A00", "11000100", "1000", "1000", Line({"HA00", "A00A00000000", "4;"}),
         Line({"HA00", "A00A00000000000A00", "7<"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = CommandRecord::Build(Operation::Take, Levels(c.levels), c.source,
                                                 c.destination, "CAM1", "MON2");
        EXPECT_EQ(HexDump(PesaTake(record, 4)), HexDump(c.four));
        EXPECT_EQ(HexDump(PesaTake(record, 6)), HexDump(c.six));
    }
}

TEST(Pesa, LabelsNeverReachTheFrame) {
    const auto plain =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "", "");
    const auto labelled = CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012",
                                               "ABCDEFGH", "12345678");
    EXPECT_EQ(HexDump(PesaTake(labelled, 4)), HexDump(PesaTake(plain, 4)));
    EXPECT_EQ(HexDump(PesaTake(labelled, 6)), HexDump(PesaTake(plain, 6)));
    EXPECT_EQ(HexDump(PesaQuery(labelled)), HexDump(PesaQuery(plain)));
}

TEST(Pesa, QueryFrames) {
    struct Case {
        const char* destination;
        ByteString frame;
    };
    // A Query frame is Y, the destination, the checksum and CR LF. Y001 and Y100 end alike because
    // a sum ignores the order of the digits: both come to 234, or 0xEA, shown as >:.
    const std::vector<Case> cases = {
        {"0012", Bytes({0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A})},
        {"1024", Bytes({0x59, 0x41, 0x32, 0x34, 0x30, 0x30, 0x0D, 0x0A})},  // sum exactly 256
        {"0001", "Y001>:\r\n"},
        {"0100", "Y100>:\r\n"},
        {"0999", "Y99904\r\n"},
        {"1000", "YA00?:\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        // The source and the levels are not read by a Query.
        const auto record = CommandRecord::Build(Operation::Query, Levels("10100001"), "0777",
                                                 c.destination, "CAM1", "MON2");
        EXPECT_EQ(HexDump(PesaQuery(record)), HexDump(c.frame));
    }
}

TEST(Pesa, DispatchCells) {
    const auto take =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "CAM1", "MON2");
    const auto four = BuildFrame(ProtocolId::Pesa4, Operation::Take, take, CommandContext{});
    const auto six = BuildFrame(ProtocolId::Pesa6, Operation::Take, take, CommandContext{});
    EXPECT_EQ(HexDump(four.frame), HexDump(Line({"H012005005005000", "2:"})));
    EXPECT_EQ(HexDump(six.frame), HexDump(Line({"H012005005005000000000", "4:"})));
    EXPECT_TRUE(four.notice.empty());
    EXPECT_TRUE(six.notice.empty());

    const auto query =
        CommandRecord::Build(Operation::Query, Levels("11100000"), "0005", "0012", "", "");
    for (ProtocolId protocolId : {ProtocolId::Pesa4, ProtocolId::Pesa6}) {
        SCOPED_TRACE(BoxNumber(protocolId));
        // No level count enters a Query, so both boxes must send the same eight bytes.
        EXPECT_EQ(HexDump(BuildFrame(protocolId, Operation::Query, query, {}).frame),
                  HexDump(Bytes({0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A})));
        for (Operation op : {Operation::Lock, Operation::Unlock}) {
            const auto outcome = BuildFrame(protocolId, op, take, {});
            EXPECT_TRUE(outcome.frame.empty());
            EXPECT_TRUE(outcome.notice.empty());
        }
    }

    // The "A" form carries every number of the lists: nothing is refused.
    const auto top =
        CommandRecord::Build(Operation::Take, Levels("10000000"), "1024", "1024", "", "");
    const auto outcome = BuildFrame(ProtocolId::Pesa4, Operation::Take, top, {});
    // Compared with the direct call rather than literal bytes: the point is that dispatch passes
    // 1024 through and uses a level count of 4.
    EXPECT_EQ(HexDump(outcome.frame), HexDump(PesaTake(top, 4)));
    EXPECT_TRUE(outcome.notice.empty());
}

}  // namespace
}  // namespace kvl
