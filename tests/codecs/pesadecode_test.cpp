/*
 * Checks how a PESA status answer becomes a status record of fixed length, even when the text is
 * short or unrelated. The answer is read by position: a three-character destination, a gap of two
 * characters for four levels or three otherwise, then a three-character source field per level.
 * StatusRecord builds the expected record from a destination and eight slots. The tests go from
 * well-formed answers through truncated ones and odd number spellings to arbitrary bytes, and the
 * last two use DecodeResponse and tie AnswerLength to the decoder.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Dispatch.h"
#include "HexDump.h"
#include "Pesa.h"

namespace kvl {
namespace {

using Slots = std::array<const char*, 8>;
// A level whose field is missing and a level whose source is 0 look the same in the record: both
// show 0000.
constexpr Slots kNoSources = {"0000", "0000", "0000", "0000", "0000", "0000", "0000", "0000"};

// The status record as the decoding panel reads it: "P", the destination, eight blanks, then
// eight slots of a source number and a blank label part (five characters for the last).
std::string StatusRecord(const std::string& destination, const Slots& slots) {
    // P, four digits and eight blanks take 13 characters, so slot k, counted from 0, starts at 13
    // + 12k. Each source must be four characters long, or the later slots shift.
    std::string record = "P" + destination + std::string(8, ' ');
    for (std::size_t k = 0; k < slots.size(); ++k) {
        record += slots[k];
        // The shorter last label part brings the record to 13 + 7 * 12 + 9 = 106 characters.
        record += std::string(k + 1 < slots.size() ? 8 : 5, ' ');
    }
    return record;
}

// An answer written field by field.
ByteString Answer(std::initializer_list<std::string_view> fields) {
    ByteString text;
    // No checksum or line end is added, which lets the cases set the exact length of the text.
    for (auto field : fields) text += field;
    return text;
}

TEST(PesaDecode, WorkedExampleRecordLayout) {
    const std::string expected =
        "P0012        "
        "0005        0005        1024        0000        "
        "0000        0000        0000        0000     ";
    // The layout is spelled out here without StatusRecord, so a mistake in that helper cannot pass
    // in both places. A wrong length stops the test before the comparison.
    ASSERT_EQ(expected.size(), kStatusRecordLength);
    EXPECT_EQ(PesaDecode(Answer({"012", "00", "005005A24000"}), 4), expected);
}

struct DecodeCase {
    const char* name;
    ByteString text;
    int levelCount;
    const char* destination;
    Slots slots;
};

TEST(PesaDecode, FixedPositions) {
    // With four levels the sources start at offset 5, otherwise at 6. Reading the four-level text
    // 01200005005A24000 from offset 6 gives 050, 05A and 240, hence 0050, 0005 and 0240; the 00
    // left over is too short for a field, so level 4 stays 0000.
    const std::vector<DecodeCase> cases = {
        {"four levels",
         Answer({"012", "00", "005005A24000"}),
         4,
         "0012",
         {"0005", "0005", "1024", "0000", "0000", "0000", "0000", "0000"}},
        {"six levels",
         Answer({"012", "000", "005006007008A24010"}),
         6,
         "0012",
         {"0005", "0006", "0007", "0008", "1024", "0010", "0000", "0000"}},
        {"four-level answer read in the six-level layout",
         Answer({"012", "00", "005005A24000"}),
         6,
         "0012",
         {"0050", "0005", "0240", "0000", "0000", "0000", "0000", "0000"}},
        {"any count but 4 is the six-level layout",
         Answer({"012", "000", "005006007008A24010"}),
         5,
         "0012",
         {"0005", "0006", "0007", "0008", "1024", "0010", "0000", "0000"}},
        {"a count of 0 likewise",
         Answer({"012", "000", "005006007008A24010"}),
         0,
         "0012",
         {"0005", "0006", "0007", "0008", "1024", "0010", "0000", "0000"}},
        {"sources past level 4 are not read with four levels",
         Answer({"012", "00", "001002003004005006"}),
         4,
         "0012",
         {"0001", "0002", "0003", "0004", "0000", "0000", "0000", "0000"}},
        {"sources past level 6 are not read with six levels",
         Answer({"012", "000", "001002003004005006007008"}),
         6,
         "0012",
         {"0001", "0002", "0003", "0004", "0005", "0006", "0000", "0000"}},
        {"the gap characters are not read",
         Answer({"012", "A9", "004003002001"}),
         4,
         "0012",
         {"0004", "0003", "0002", "0001", "0000", "0000", "0000", "0000"}},
        {"A at every field, four levels",
         Answer({"A24", "00", "A00A01A24A99"}),
         4,
         "1024",
         {"1000", "1001", "1024", "1099", "0000", "0000", "0000", "0000"}},
        {"A at every field, six levels",
         Answer({"A00", "000", "A00A01A10A24A50A99"}),
         6,
         "1000",
         {"1000", "1001", "1010", "1024", "1050", "1099", "0000", "0000"}},
        {"lower-case a does not mark 1000",
         Answer({"a24", "00", "a24005a00007"}),
         4,
         "0000",
         {"0000", "0005", "0000", "0007", "0000", "0000", "0000", "0000"}},
        {"a leading letter other than A",
         Answer({"Y12", "00", "005006007008"}),
         4,
         "0000",
         {"0005", "0006", "0007", "0008", "0000", "0000", "0000", "0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string record = PesaDecode(c.text, c.levelCount);
        EXPECT_EQ(record.size(), kStatusRecordLength);
        EXPECT_EQ(record, StatusRecord(c.destination, c.slots));
    }
}

// A level is read only when its whole field is in the text; the destination is read from
// whatever is there.
TEST(PesaDecode, ShortAndCutOffText) {
    // A cut-off destination still counts: A with nothing after it is 1000 + 0, and A2 is 1000 + 2.
    // Level n needs 5 + 3n characters with four levels and 6 + 3n with six, so 16 characters lose
    // level 4, which needs 17, and 23 lose level 6, which needs 24.
    const std::vector<DecodeCase> cases = {
        {"empty, four levels", "", 4, "0000", kNoSources},
        {"empty, six levels", "", 6, "0000", kNoSources},
        {"one digit", "7", 4, "0007", kNoSources},
        {"two digits", "12", 6, "0012", kNoSources},
        {"A alone is 1000", "A", 4, "1000", kNoSources},
        {"A cut after one digit", "A2", 4, "1002", kNoSources},
        {"destination and gap only", Answer({"012", "00"}), 4, "0012", kNoSources},
        {"16 characters: level 4 cut off",
         Answer({"012", "00", "005005A2400"}),
         4,
         "0012",
         {"0005", "0005", "1024", "0000", "0000", "0000", "0000", "0000"}},
        {"level 1 one character short", Answer({"012", "00", "00"}), 4, "0012", kNoSources},
        {"level 1 just present",
         Answer({"012", "00", "009"}),
         4,
         "0012",
         {"0009", "0000", "0000", "0000", "0000", "0000", "0000", "0000"}},
        {"23 characters: level 6 cut off",
         Answer({"012", "000", "005006007008A2401"}),
         6,
         "0012",
         {"0005", "0006", "0007", "0008", "1024", "0000", "0000", "0000"}},
        {"six-level level 1 one character short", Answer({"012", "000", "00"}), 6, "0012",
         kNoSources},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PesaDecode(c.text, c.levelCount), StatusRecord(c.destination, c.slots));
    }
}

// A field spells the decimal number at its start: an optional sign, then digits, with
// spaces, tabs and line feeds among them skipped.
TEST(PesaDecode, SpelledNumbers) {
    struct Case {
        ByteString field;
        const char* shown;
    };
    // After a capital A the rest of the field is read by the same rule and added to 1000, so A-5
    // gives 1000 - 5 = 995. Reading stops at the first character that does not fit, so 1x2 is 1
    // and x12 is 0. A field here may have at most three characters, because the loop below pads it
    // up to three.
    const std::vector<Case> cases = {
        {"-12", "000-"},  // negative values show as 000 and the sign
        {"+12", "0012"},
        {" 12", "0012"},
        {"1 2", "0012"},
        {"12 ", "0012"},
        {"\t\n7", "0007"},
        {"- 5", "000-"},
        {"+ 5", "0005"},
        {"1\r2", "0001"},
        {"1x2", "0001"},
        {"x12", "0000"},
        {"--1", "0000"},
        {"+-1", "0000"},
        {"-", "0000"},
        {"   ", "0000"},
        {"A-5", "0995"},
        {"A+5", "1005"},
        {"A 7", "1007"},
        {"Aa7", "1000"},
        {"AA1", "1000"},
        {"A\t9", "1009"},
        {Bytes({0x31, 0x00, 0x32}), "0001"},  // NUL ends the number
        {Bytes({0xB2, 0xB3, 0xB9}), "0000"},  // Latin-1 superscripts are not digits
        {Bytes({0xFF, 0x35, 0x35}), "0000"},
        {Bytes({0x0D, 0x31, 0x32}), "0000"},  // CR is not skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HexDump(c.field));
        // The same field as the destination and as level 1 of both layouts.
        EXPECT_EQ(PesaDecode(c.field, 4).substr(1, 4), c.shown);
        // A level is read only when its three characters are all there, so a short field is filled
        // up with blanks, which do not change the number before them. Offset 13 of the record is
        // the first source, as offset 1 is the destination.
        const ByteString padded = c.field + std::string(3 - c.field.size(), ' ');
        EXPECT_EQ(PesaDecode(Answer({"000", "00"}) + padded, 4).substr(13, 4), c.shown);
        EXPECT_EQ(PesaDecode(Answer({"000", "000"}) + padded, 6).substr(13, 4), c.shown);
    }
}

TEST(PesaDecode, UnrelatedInputStillGivesAFullRecord) {
    EXPECT_EQ(PesaDecode("Hello, router! This is not a status answer.", 4),
              StatusRecord("0000", kNoSources));
    EXPECT_EQ(PesaDecode("\x10\x06", 6), StatusRecord("0000", kNoSources));

    // Every byte value at every position of both layouts.
    for (int levelCount : {4, 6}) {
        for (std::size_t at = 0; at < 26; ++at) {
            for (int value = 0; value < 256; ++value) {
                // Fives elsewhere keep the other fields readable as numbers. The 26 characters
                // reach two past the 24 of a six-level answer, so the unread tail is covered too.
                ByteString text(26, '5');
                text[at] = static_cast<char>(value);
                const std::string record = PesaDecode(text, levelCount);
                // ASSERT ends the test at the first bad record; EXPECT could repeat one failure
                // across the 2 * 26 * 256 = 13312 combinations.
                ASSERT_EQ(record.size(), kStatusRecordLength) << at << ' ' << value;
                ASSERT_EQ(record[0], 'P');
            }
        }
    }
    ByteString every;
    for (int value = 0; value < 256; ++value) every += static_cast<char>(value);
    EXPECT_EQ(PesaDecode(every, 4).size(), kStatusRecordLength);
    EXPECT_EQ(PesaDecode(every, 6).size(), kStatusRecordLength);
}

TEST(PesaDecode, DispatchRunsTheDecoderOfEachPesaBox) {
    EXPECT_EQ(
        DecodeResponse(ProtocolId::Pesa4, Answer({"012", "00", "005005A24000"})),
        StatusRecord("0012", {"0005", "0005", "1024", "0000", "0000", "0000", "0000", "0000"}));
    EXPECT_EQ(
        DecodeResponse(ProtocolId::Pesa6, Answer({"012", "000", "005006007008A24010"})),
        StatusRecord("0012", {"0005", "0006", "0007", "0008", "1024", "0010", "0000", "0000"}));
    // An empty answer still gives a full record for a PESA box, so the empty result for EsBus
    // below is a different outcome from a decoded answer without text.
    EXPECT_EQ(DecodeResponse(ProtocolId::Pesa6, ""), StatusRecord("0000", kNoSources));
    EXPECT_TRUE(HasDecoder(ProtocolId::Pesa4));
    EXPECT_TRUE(HasDecoder(ProtocolId::Pesa6));
    EXPECT_TRUE(DecodeResponse(ProtocolId::EsBus, Answer({"012", "00", "005005A24000"})).empty());
}

// The answer length the window and the companion warn below is the one at which the decoder
// reads its last level: one character less and that level stays 0.
TEST(PesaDecode, AnswerLengthIsWhereTheLastLevelIsRead) {
    for (const auto& [id, levels, length] : {std::tuple{ProtocolId::Pesa4, 4, std::size_t{17}},
                                             std::tuple{ProtocolId::Pesa6, 6, std::size_t{24}}}) {
        SCOPED_TRACE(levels);
        ASSERT_EQ(AnswerLength(id), length);
        const std::string whole(length, '9');  // every field reads 999
        EXPECT_EQ(StatusSource(DecodeResponse(id, whole), levels), "0999");
        // Without its final 9 the last field has two characters left, and the level drops from
        // 0999 to 0000 instead of showing 0099.
        EXPECT_EQ(StatusSource(DecodeResponse(id, whole.substr(0, length - 1)), levels), "0000");
    }
    EXPECT_EQ(AnswerLength(ProtocolId::Leitch), 0u);
    EXPECT_EQ(AnswerLength(ProtocolId::None), 0u);
}

}  // namespace
}  // namespace kvl
