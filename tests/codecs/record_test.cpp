// The command record, the hex dump, the glyph form and the shared field helpers.
#include <gtest/gtest.h>

#include "CommandRecord.h"
#include "Fields.h"
#include "Glyphs.h"
#include "HexDump.h"

namespace kvl {
namespace {

using Levels = std::array<bool, 8>;
// The five flags left out are value-initialized to false, so these levels read 11100000 in a
// record.
constexpr Levels kLevels123{true, true, true};

// Positions count from 0: operation letter at 0, a space, eight level flags at 2, source at 10,
// destination at 14, source label at 18, destination label at 26 and a closing space at 34. Labels
// lose their outer blanks, then are cut or padded to eight characters, so "ABCDEFGHI" becomes
// ABCDEFGH. A short number is padded with spaces on the right, so "12" does not become 0012.
TEST(CommandRecord, HoldsEveryFieldAtItsPosition) {
    struct Case {
        Operation op;
        Levels levels;
        const char *source, *destination, *sourceLabel, *destinationLabel;
        const char* record;
    };
    const Case cases[] = {
        {Operation::Take, kLevels123, "0005", "0012", "CAM1", "MON2",
         "C 1110000000050012CAM1    MON2     "},
        {Operation::Lock, kLevels123, "0005", "0012", "CAM1", "MON2",
         "L 1110000000050012CAM1    MON2     "},
        {Operation::Unlock, {}, "1024", "0001", "", "", "U 0000000010240001                 "},
        {Operation::Query,
         {true, true, true, true, true, true, true, true},
         "0001",
         "1024",
         "",
         "",
         "S 1111111100011024                 "},
        {Operation::Take, kLevels123, "0001", "0001", "  AB CD  ", "ABCDEFGHI",
         "C 1110000000010001AB CD   ABCDEFGH "},
        {Operation::Take,
         {false, false, false, false, false, false, false, true},
         "12",
         "0002",
         "   ",
         "X",
         "C 0000000112  0002        X        "},
    };
    for (const Case& c : cases) {
        const CommandRecord record = CommandRecord::Build(c.op, c.levels, c.source, c.destination,
                                                          c.sourceLabel, c.destinationLabel);
        EXPECT_EQ(record.text(), c.record);
        EXPECT_EQ(record.text().size(), CommandRecord::kLength);
    }
}

TEST(CommandRecord, ReadsItsFieldsBack) {
    const CommandRecord record = CommandRecord::Build(
        Operation::Take, {false, true, false, false, false, false, false, true}, "0005", "1024",
        " VTR 12 ", "MON2");
    EXPECT_EQ(record.op(), 'C');
    EXPECT_EQ(record.levelFlags(), "01000001");
    EXPECT_FALSE(record.levelSelected(1));
    EXPECT_TRUE(record.levelSelected(2));
    EXPECT_TRUE(record.levelSelected(8));
    // Levels count from 1, so 0 and 9 fall just outside the eight flags and must answer false.
    EXPECT_FALSE(record.levelSelected(0));
    EXPECT_FALSE(record.levelSelected(9));
    EXPECT_EQ(record.sourceNumber(), 5);
    EXPECT_EQ(record.destinationNumber(), 1024);
    // The outer blanks and the field's padding are gone, but the blank inside the label stays.
    EXPECT_EQ(record.sourceLabel(), "VTR 12");
    EXPECT_EQ(record.destinationLabel(), "MON2");
}

TEST(CommandRecord, LabelsStayByteForByte) {
    // Latin-1 bytes are one character each: the field keeps its width.
    const CommandRecord record =
        CommandRecord::Build(Operation::Take, kLevels123, "0001", "0001", "\xC9T\xC9", "");
    // Three label bytes leave five blanks. In UTF-8 each \xC9 would take two bytes and leave only
    // three.
    EXPECT_EQ(record.text().substr(18, 8), "\xC9T\xC9     ");
    EXPECT_EQ(record.sourceLabel(), "\xC9T\xC9");
}

TEST(HexDump, WritesEachByteWithoutLeadingZerosAndTwoSpaces) {
    // The two spaces follow the last byte as well, so dumps of successive pieces can be joined
    // without adding a separator.
    EXPECT_EQ(HexDump(Bytes({0x10, 0x06})), "10  6  ");
    EXPECT_EQ(HexDump(Bytes({0x00, 0x0D, 0xFF})), "0  D  FF  ");
    EXPECT_EQ(HexDump(""), "");
    EXPECT_EQ(HexDump(Bytes({0xAB})), "AB  ");
}

TEST(HexDump, OnlySpacesAreBlank) {
    EXPECT_TRUE(IsBlankFrame(""));
    EXPECT_TRUE(IsBlankFrame("   "));
    // A zero byte or a tab may look empty on screen but still counts as content; one such byte
    // among spaces is enough to make the frame not blank.
    EXPECT_FALSE(IsBlankFrame(Bytes({0x00})));
    EXPECT_FALSE(IsBlankFrame(Bytes({0x20, 0x0D, 0x20})));
    EXPECT_FALSE(IsBlankFrame(Bytes({0x09})));
}

TEST(Glyphs, ShowEveryByteAsItsCodePage437Glyph) {
    const std::pair<unsigned char, char32_t> cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'},
        {0x06, U'\u2660'}, {0x09, U'\u25CB'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'},
        {0x10, U'\u25BA'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},
        {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
        {0xB3, U'\u2502'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : cases) {
        // The cast makes a failure print the byte's number; an unsigned char would be streamed as
        // a character.
        EXPECT_EQ(Cp437Glyph(byte), glyph) << "byte " << static_cast<int>(byte);
    }
    // No byte shows as a control character or vanishes.
    for (int b = 0; b < 256; ++b) {
        const char32_t g = Cp437Glyph(static_cast<unsigned char>(b));
        // The second range shuts out 0x7F and the control characters up to 0x9F. It stops before
        // 0xA0 because byte 0xFF maps to that no-break space.
        EXPECT_TRUE(g >= 0x20 && !(g >= 0x7F && g < 0xA0)) << "byte " << b;
    }
    EXPECT_EQ(Cp437Text(Bytes({0x10, 0x02, 0x41, 0x10, 0x03})), U"\u25BA\u263BA\u25BA\u2665");
    // One, three and two bytes of UTF-8: A stays as it is, 0x0D becomes the note E2 99 AA, and
    // 0xFF becomes C2 A0.
    EXPECT_EQ(Cp437Utf8(Bytes({0x41, 0x0D, 0xFF})), "A\xE2\x99\xAA\xC2\xA0");
}

// monitor writes whole chunks at once: a chunk of every byte value reads the same as the
// bytes one by one, in one, two and three-byte UTF-8 forms alike.
TEST(Glyphs, AWholeChunkReadsAsItsBytesOneByOne) {
    ByteString everyByte;
    std::string oneByOne, dumpOneByOne;
    for (int b = 0; b < 256; ++b) {
        // The count-and-character constructor keeps the zero byte, which a C string literal would
        // end at.
        const ByteString single(1, static_cast<char>(b));
        everyByte += single;
        oneByOne += Cp437Utf8(single);
        dumpOneByOne += HexDump(single);
    }
    EXPECT_EQ(Cp437Utf8(everyByte), oneByOne);
    EXPECT_EQ(Cp437Utf8(Bytes({0x80, 0x01, 0x7F})), "\xC3\x87\xE2\x98\xBA\xE2\x8C\x82");
    EXPECT_EQ(HexDump(everyByte), dumpOneByOne);
    // The first sixteen values dump as three characters each, so twelve characters hold four
    // bytes; from 0x10 on each byte takes four, so the last eight hold two.
    EXPECT_EQ(dumpOneByOne.substr(0, 12), "0  1  2  3  ");
    EXPECT_EQ(dumpOneByOne.substr(dumpOneByOne.size() - 8), "FE  FF  ");

    std::string line = "   12 ms  ";  // monitor's line grows piece by piece
    // Both Append functions add to the end of the line and must leave what is already there
    // untouched.
    AppendHexDump(line, Bytes({0x10, 0x06}));
    line += "| ";
    AppendCp437Utf8(line, Bytes({0x10, 0x06}));
    EXPECT_EQ(line, "   12 ms  10  6  | \xE2\x96\xBA\xE2\x99\xA0");
}

TEST(Fields, Dec3AndHex4) {
    // Three digits hold 0 to 999. A value outside gives an empty text, never a cut or signed one.
    const std::pair<int, const char*> dec3[] = {{0, "000"},   {7, "007"}, {42, "042"}, {100, "100"},
                                                {999, "999"}, {1000, ""}, {-1, ""}};
    for (const auto& [value, text] : dec3) EXPECT_EQ(Dec3(value), text) << value;
    const std::pair<int, const char*> hex4[] = {
        {0, "0000"}, {11, "000B"}, {171, "00AB"}, {1023, "03FF"}, {0xFFFF, "FFFF"}};
    for (const auto& [value, text] : hex4) EXPECT_EQ(Hex4(value), text) << value;
    EXPECT_EQ(HexPadded(6, 2), "06");
    EXPECT_EQ(HexPadded(0xBA, 2), "BA");
    // The width is a minimum: digits beyond it are kept, so 0x1234 at width 2 is still four
    // digits.
    EXPECT_EQ(HexPadded(0x1234, 2), "1234");
    EXPECT_EQ(ClampedIndex(1), 0);
    // An index is the number less one, and 0 is held at index 0 instead of becoming -1.
    EXPECT_EQ(ClampedIndex(0), 0);
    EXPECT_EQ(ClampedIndex(1024), 1023);
    EXPECT_EQ(HexNoPad(0), "0");
    EXPECT_EQ(HexNoPad(17), "11");
}

TEST(Fields, ChecksumsAndDleDoubling) {
    // The bytes add up to 0x6C, and 0x100 - 0x6C = 0x94, so the sum with its checksum ends in 00.
    EXPECT_EQ(TwosComplementChecksum(Bytes({0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0C})), 0x94);
    EXPECT_EQ(TwosComplementChecksum(Bytes({0x80, 0x80})), 0x00);  // a multiple of 256
    EXPECT_EQ(TwosComplementChecksum(""), 0x00);
    EXPECT_EQ(DleDouble(Bytes({0x02, 0x10, 0x05, 0x10})),
              Bytes({0x02, 0x10, 0x10, 0x05, 0x10, 0x10}));
    // Each 0x10 is doubled on its own; a pair in the input is not taken as already doubled, so two
    // become four.
    EXPECT_EQ(DleDouble(Bytes({0x10, 0x10})), Bytes({0x10, 0x10, 0x10, 0x10}));
}

}  // namespace
}  // namespace kvl
