// What a real line carries besides the frames this program builds: the same commands with the
// variations each protocol's framing allows, other commands, the router's answers. Each is
// built here with the protocol's own framing and checksum rules. A frame whose framing and
// checksum are right is never called damaged, and no frame is read as another command; a
// frame with one byte changed or cut short is.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ControlBytes.h"
#include "Dispatch.h"
#include "FrameDescription.h"
#include "FrameReader.h"
#include "Gvg.h"
#include "HexDump.h"
#include "NVision.h"
#include "Pesa.h"
#include "ProBelMatrix.h"
#include "ProBell.h"
#include "Tekron.h"

namespace kvl {
namespace {

const FrameSyntax& Format(std::string_view protocol) {
    const ProtocolInfo* info = FindProtocolByName(protocol);
    EXPECT_NE(info, nullptr) << protocol;
    return *FramesOf(info->id);
}

// DLE STX, the covered bytes with their byte count and checksum, DLEs doubled, DLE ETX.
ByteString ProBellFrame(std::string covered) {
    covered += static_cast<char>(covered.size());
    covered += static_cast<char>(ProBellChecksum(covered));
    ByteString frame{kDle, kProBellStart};
    for (char c : covered) {
        frame += c;
        if (c == kDle) frame += kDle;
    }
    return frame + kDle + kProBellEnd;
}

// SOH, the body, its checksum, EOT.
ByteString GvgFrame(const std::string& body) {
    return std::string(1, kGvgStart) + body + GvgChecksum(body) + kGvgEnd;
}

// The head letter and fields, their checksum, CR LF.
ByteString PesaFrame(const std::string& text) {
    return text + PesaChecksum(text) + std::string(kPesaLineEnd);
}

// STX, the count of the bytes after it before the checksum, those bytes, and the two's
// complement of the count and those bytes, as Sony and ESBus frame their commands.
ByteString CountedFrame(const std::string& bytes) {
    unsigned sum = static_cast<unsigned char>(bytes.size());
    for (char c : bytes) sum += static_cast<unsigned char>(c);
    return ByteString{kStx, static_cast<char>(bytes.size())} + bytes +
           static_cast<char>((256 - sum % 256) % 256);
}

// The head and the slots, their plain sum, CR.
ByteString TekronFrame(const std::string& headAndSlots) {
    return headAndSlots + static_cast<char>(TekronChecksum(headAndSlots)) + kTekronEnd;
}

// FF FE, the three route bytes, the count of the command and its data, those bytes, and the
// plain sum of all but the FF.
ByteString NVisionFrame(const std::string& route, const std::string& command) {
    ByteString frame =
        ByteString{'\xFF', '\xFE'} + route + static_cast<char>(command.size()) + command;
    unsigned sum = 0;
    for (char c : frame.substr(1)) sum += static_cast<unsigned char>(c);
    return frame + static_cast<char>(sum % 256);
}

// FF, the covered bytes (command and data, all 7-bit) and their 7-bit checksum.
ByteString ProBelMatrixFrame(const std::string& covered) {
    return kProBelMatrixStart + covered + SevenBitChecksum(covered);
}

struct LineCase {
    const char* protocol;
    ByteString bytes;
    const char* reads;
};

// Every case reads as one frame, as stated; a clean one stays whole.
void ExpectReads(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " [" + HexBytes(c.bytes) + "]");
        const auto frames = ReadFrames(Format(c.protocol), c.bytes);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(DescribeFrame(frames[0]), c.reads);
        EXPECT_EQ(frames[0].bytes, c.bytes);
    }
}

// A clean frame with a byte of its checked part changed is damaged, never another frame; cut
// short at the end of the stream it is damaged too. A protocol without a checksum cannot tell
// a changed byte (npos): only the cut is checked.
void ExpectChangedAndCutAreDamaged(const std::vector<LineCase>& cases, std::size_t changeAt) {
    for (const LineCase& c : cases) {
        if (std::string_view(c.reads).starts_with("damaged")) continue;
        SCOPED_TRACE(std::string(c.protocol) + " [" + HexBytes(c.bytes) + "]");
        if (changeAt != std::string::npos) {
            ByteString changed = c.bytes;
            changed[changeAt] = static_cast<char>(changed[changeAt] ^ 0x01);
            const auto read = ReadFrames(Format(c.protocol), changed);
            ASSERT_FALSE(read.empty());
            EXPECT_FALSE(read[0].clean()) << DescribeFrame(read[0]);
            EXPECT_FALSE(read[0].op == FrameOp::Other) << DescribeFrame(read[0]);
        }
        const auto cut = ReadFrames(Format(c.protocol), c.bytes.substr(0, c.bytes.size() - 1));
        ASSERT_FALSE(cut.empty());
        EXPECT_FALSE(cut[0].clean()) << DescribeFrame(cut[0]);
    }
}

TEST(LineFrames, ProBell) {
    const std::vector<LineCase> cases = {
        // The frames this program builds, and its answers.
        {"pro-bell", ProBellFrame({0x02, 0x00, 0x00, 0x0B, 0x04}),
         "take source 5 destination 12 levels 1 matrix 0"},
        {"pro-bell", ProBellFrame({0x01, 0x17, 0x00, 0x0B}), "query destination 12 levels 1,2,3"},
        {"pro-bell", Bytes({0x10, 0x06}), "ack"},
        {"pro-bell", Bytes({0x10, 0x15}), "nak"},
        // A DLE in the data, doubled by the framing.
        {"pro-bell", ProBellFrame({0x02, 0x00, 0x00, 0x10, 0x10}),
         "take source 17 destination 17 levels 1 matrix 0"},
        // Known commands with more data than this program sends.
        {"pro-bell", ProBellFrame({0x02, 0x00, 0x00, 0x0B, 0x04, 0x7F}),
         "take source 5 destination 12 levels 1 matrix 0 extra fields \"7F\""},
        {"pro-bell", ProBellFrame({0x01, 0x11, 0x00, 0x0B, 0x00, 0x10}),
         "query destination 12 levels 1 extra fields \"00\" \"10\""},
        // Commands this program does not build: a router's tally, one without data.
        {"pro-bell", ProBellFrame({0x03, 0x00, 0x00, 0x0B, 0x04}),
         "frame: command 03 fields \"00\" \"00\" \"0B\" \"04\""},
        {"pro-bell", ProBellFrame({0x10}), "frame: command 10"},
        // Damaged: a wrong checksum, a wrong byte count, a level past 8, a stray DLE pair.
        {"pro-bell", Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEB, 0x10, 0x03}),
         "damaged take: checksum EB, expected EA"},
        {"pro-bell", Bytes({0x10, 0x02, 0x03, 0x00, 0x0B, 0x04, 0xEE, 0x10, 0x03}),
         "damaged: byte count 04, expected 03"},
        {"pro-bell", ProBellFrame({0x02, 0x08, 0x00, 0x0B, 0x04}),
         "damaged take: level 9 is not 1 to 8"},
        {"pro-bell", ProBellFrame({0x02, 0x00, 0x00, 0x0B}),
         "damaged take: take carries 3 data bytes, expected 4"},
    };
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(std::vector<LineCase>(cases.begin() + 4, cases.begin() + 9), 4);
}

TEST(LineFrames, Gvg) {
    std::vector<LineCase> cases;
    for (const char* protocol : {"gvg-name", "gvg-number"}) {
        const std::vector<LineCase> table = {
            // The frames this program builds.
            {protocol, GvgFrame("N0TI\t000B\t0004"), "take source 5 destination 12"},
            {protocol, GvgFrame("N0TD\tMON2\tCAM1"),
             "take source label \"CAM1\" destination label \"MON2\""},
            {protocol, GvgFrame("N0PR\tMON2\t000000FF"), "lock destination label \"MON2\""},
            {protocol, GvgFrame("N0UP\tMON2\t000000FF"), "unlock destination label \"MON2\""},
            {protocol, GvgFrame("N0QI\t000B\t00000001"), "query destination 12"},
            // Another level mask, levels past 8, a further parameter, a trailing HT.
            {protocol, GvgFrame("N0QI\t000B\t00000006"), "query destination 12 levels 2,3"},
            {protocol, GvgFrame("N0PR\tMON2\t00000101"),
             "lock levels 1 destination label \"MON2\" extra fields \"levels 00000101\""},
            {protocol, GvgFrame("N0TI\t000B\t0004\t00000003"),
             "take source 5 destination 12 extra fields \"00000003\""},
            {protocol, GvgFrame("N0TI\t000B\t0004\t"),
             "take source 5 destination 12 extra fields \"\""},
            // The router's answers, another controller's command, another protocol number.
            {protocol, GvgFrame("N0QJ\t000B\t0004"), "frame: command QJ fields \"000B\" \"0004\""},
            {protocol, GvgFrame("N0ER\t01"), "frame: command ER fields \"01\""},
            {protocol, GvgFrame("N0BK"), "frame: command BK"},
            {protocol, GvgFrame("N1TI\t000B\t0004"),
             "frame: command N1TI fields \"000B\" \"0004\""},
            // Damaged: a wrong checksum, a letter in a number field, a field missing.
            {protocol, "\x01N0TI\t000B\t00043E\x04", "damaged take: checksum 3E, expected 3D"},
            {protocol, GvgFrame("N0TI\t000B\t00G4"),
             "damaged take: source field \"00G4\" is not 4 hexadecimal digits"},
            {protocol, GvgFrame("N0TI\t000B"), "damaged take: the two HT-led fields are missing"},
            {protocol, GvgFrame("N0QI\t000B\t0000000X"),
             "damaged query: level field \"0000000X\" is not 8 hexadecimal digits"},
        };
        cases.insert(cases.end(), table.begin(), table.end());
    }
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(cases, 3);
}

TEST(LineFrames, Pesa) {
    const std::vector<LineCase> cases = {
        // The frames this program builds, and the router's status answer.
        {"pesa-4", PesaFrame("H012005005005000"), "take source 5 destination 12 levels 1,2,3"},
        {"pesa-4", PesaFrame("Y012"), "query destination 12"},
        {"pesa-6", PesaFrame("H012005005005000000000"),
         "take source 5 destination 12 levels 1,2,3"},
        {"pesa-4", "01200005005A24000\r\n",
         "status destination 12 levels 1,2,3,4 sources 5,5,1024,0"},
        {"pesa-6", "A24000005006007008A24010\r\n",
         "status destination 1024 levels 1,2,3,4,5,6 sources 5,6,7,8,1024,10"},
        // A six-level take on the four-level box, a query with a level field.
        {"pesa-4", PesaFrame("H012005005005000000000"),
         "take source 5 destination 12 levels 1,2,3 extra fields \"000\" \"000\""},
        {"pesa-4", PesaFrame("Y012007"), "query destination 12 extra fields \"007\""},
        // Commands this program does not build, one led by the thousands letter.
        {"pesa-4", PesaFrame("L012"), "frame: command L fields \"012\""},
        {"pesa-6", PesaFrame("P012005"), "frame: command P fields \"012\" \"005\""},
        {"pesa-4", PesaFrame("A012"), "frame: command A fields \"012\""},
        // Damaged: a wrong checksum, a letter in a number field, a field missing, LF alone.
        {"pesa-4", "H0120050050050002;\r\n", "damaged take: checksum 32 3B, expected 32 3A"},
        {"pesa-4", "L01211\r\n", "damaged: checksum 31 31, expected 3D 3F"},
        {"pesa-4", PesaFrame("H0120050X5005000"),
         "damaged take: level 2 source field \"0X5\" is not a number"},
        {"pesa-4", PesaFrame("H012005005005"), "damaged take: length 17, expected 20"},
        {"pesa-4", PesaFrame("Y012").substr(0, 6) + "\n",
         "damaged query: line ends in LF without CR"},
    };
    ExpectReads(cases);
    // A byte of the fields or the head changed; the status answer has no checksum to tell.
    std::vector<LineCase> checked(cases.begin(), cases.begin() + 3);
    checked.insert(checked.end(), cases.begin() + 5, cases.begin() + 10);
    ExpectChangedAndCutAreDamaged(checked, 0);
}

TEST(LineFrames, SonyAndEsBus) {
    const std::vector<LineCase> cases = {
        // The frames this program builds.
        {"sony", CountedFrame({0x31, 0x01, 0x01, 0x22, 0x05, 0x0C}),
         "take source 5 destination 12"},
        {"esbus", CountedFrame({0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C}),
         "take source 5 destination 12 levels 1"},
        // The take with a further byte; a command this program does not build; an answer.
        {"sony", CountedFrame({0x31, 0x01, 0x01, 0x22, 0x05, 0x0C, 0x02}),
         "take source 5 destination 12 extra fields \"02\""},
        {"sony", CountedFrame({0x31, 0x01, 0x02, 0x0C}),
         "frame: command 31 fields \"01\" \"02\" \"0C\""},
        {"sony", CountedFrame({0x06}), "frame: command 06"},
        {"esbus", CountedFrame({0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0x7F}),
         "take source 5 destination 12 levels 1 extra fields \"7F\""},
        {"esbus", CountedFrame({0x43, 0x00, 0x0C}), "frame: command 43 fields \"00\" \"0C\""},
        // Damaged: a wrong checksum, a number the take cannot hold, a fixed byte changed.
        {"sony", Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0C, 0x95}),
         "damaged take: checksum 95, expected 94"},
        {"sony", CountedFrame({0x31, 0x01, 0x01, 0x22, 0x00, 0x0C}),
         "damaged take: source 0 is not 1 to 255"},
        {"esbus", CountedFrame({0x42, 0x00, 0x09, 0x00, 0x05, 0x00, 0x0C}),
         "damaged take: level 9 is not 1 to 8"},
        {"esbus", CountedFrame({0x42, 0x00, 0x01, 0x01, 0x05, 0x00, 0x0C}),
         "damaged take: byte 6 01, expected 00"},
    };
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(cases, 3);
}

// Text lines without a checksum: a field that cannot be a number is damaged, a line of
// another command is a frame.
TEST(LineFrames, LeitchAndQuartz) {
    const std::vector<LineCase> cases = {
        // The frames this program builds.
        {"leitch", "@ X:012/B,4\r", "take source 5 destination 12 levels 1,2,3"},
        {"quartz", ".SVAB12,5\r", "take source 5 destination 12 levels 1,2,3"},
        {"quartz", ".IVAB12\r", "query destination 12 levels 1,2,3"},
        // A further field and a trailing comma.
        {"leitch", "@ X:0/B,4,7\r", "take source 5 destination 12 levels 1 extra fields \"7\""},
        {"leitch", "@ X:012/B,4,\r", "take source 5 destination 12 levels 1,2,3 extra fields \"\""},
        {"quartz", ".SV12,5,7\r", "take source 5 destination 12 levels 1 extra fields \"7\""},
        {"quartz", ".SVAB12,5,\r", "take source 5 destination 12 levels 1,2,3 extra fields \"\""},
        {"quartz", ".IV12,3\r", "query destination 12 levels 1 extra fields \"3\""},
        // Other commands and the router's answers.
        {"leitch", "@ S:0/B,4\r", "frame: command S fields \"0/B\" \"4\""},
        {"leitch", "@ Z\r", "frame: command Z"},
        {"quartz", ".UV12,5\r", "frame: command .U fields \"V12\" \"5\""},
        {"quartz", ".A\r", "frame: command .A"},
        // Damaged: a letter where a number must be, a level that cannot be, broken framing.
        {"leitch", "@ X:0/B,G\r", "damaged take: source field \"G\" is not hexadecimal"},
        {"leitch", "@ X:092/B,4\r", "damaged take: level \"9\" is not 0 to 7"},
        {"leitch", "@X:0/B,4\r", "damaged: the line does not start with \"@ X:\""},
        {"quartz", ".SV1X,5\r", "damaged take: destination field \"1X\" is not a number"},
        {"quartz", ".SVXB12,5\r", "damaged take: level letter \"X\" is not V or A to G"},
    };
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(cases, std::string::npos);
}

TEST(LineFrames, RossAndBts) {
    const std::vector<LineCase> cases = {
        // The frames this program builds.
        {"ross-nk", "Z011,004,---,---,---,---,---,---,---\r", "take source 5 destination 12"},
        {"ross-nk", "R012\r", "query destination 12"},
        {"bts", "ZS011004\r", "take source 5 destination 12"},
        {"bts", "ZR011\r", "query destination 12"},
        // Further fields and a trailing comma.
        {"ross-nk", "Z011,004,---,---,---,---,---,---,---,\r",
         "take source 5 destination 12 extra fields \"\""},
        {"ross-nk", "R012,1\r", "query destination 12 extra fields \"1\""},
        {"bts", "ZS011004007\r", "take source 5 destination 12 extra fields \"007\""},
        // Other commands and the router's answers.
        {"ross-nk", "S012,004\r", "frame: command S fields \"012\" \"004\""},
        {"ross-nk", "Q\r", "frame: command Q"},
        {"bts", "ZT011004\r", "frame: command ZT fields \"011\" \"004\""},
        // Damaged: a letter where a number must be, fields missing.
        {"ross-nk", "Z0X1,004,---,---,---,---,---,---,---\r",
         "damaged take: destination field \"0X1\" is not 3 digits"},
        {"ross-nk", "Z011,004,---,---,---,---,---,---,--X\r",
         "damaged take: the unused fields are not \",---\" seven times"},
        {"ross-nk", "R01\r", "damaged query: length 4, expected 5"},
        {"bts", "ZS01X004\r", "damaged take: destination field \"01X\" is not 3 digits"},
        {"bts", "ZS011\r", "damaged take: length 6, expected 9"},
    };
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(cases, std::string::npos);
}

TEST(LineFrames, TekronAndUtah) {
    const std::vector<LineCase> cases = {
        // The frames this program builds.
        {"tekron", TekronFrame("S01AAAA4AAAAAAAAAAA"), "take source 5 destination 12"},
        {"utah", "\x01G@004011\r", "take source 5 destination 12 levels 1,2,3"},
        {"utah", "\x1BL011\r", "query destination 12"},
        // Further fields; a take for a router at another address; another command.
        {"utah", "\x01G@004011007\r",
         "take source 5 destination 12 levels 1,2,3 extra fields \"007\""},
        {"utah", "\x1BL011002\r", "query destination 12 extra fields \"002\""},
        {"tekron", TekronFrame("S02AAAA4AAAAAAAAAAA"),
         "frame: command S02 fields \"AAAA4AAAAAAAAAAA\""},
        {"utah", "\x1BS011\r", "frame: command ESC S fields \"011\""},
        // Damaged: a wrong checksum, two slots set, a letter in a number field, too short.
        {"tekron", "S01AAAA4AAAAAAAAAAA\xB8\r", "damaged take: checksum B8, expected B7"},
        {"tekron", TekronFrame("S01AAAA4AA5AAAAAAAA"),
         "damaged take: slots of destinations 12 and 9 are both set"},
        {"utah", "\x1BL01X\r", "damaged query: destination field \"01X\" is not 3 digits"},
        {"utah", "\x01G@004\r", "damaged take: length 7, expected 10"},
    };
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(cases, std::string::npos);
    // Tekron's checksum tells a changed slot.
    ExpectChangedAndCutAreDamaged({cases[0], cases[5]}, 5);
}

TEST(LineFrames, NVision) {
    const ByteString take =
        NVisionFrame(Bytes({0x00, 0xF0, 0x00}), Bytes({0x20, 0x00, 0x05, 0x00, 0x0C}));
    ASSERT_EQ(take,
              Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x05, 0x00, 0x0C, 0x24}));
    const std::vector<LineCase> cases = {
        // The frame this program builds.
        {"nvision", take, "take source 5 destination 12"},
        // A take with further data; another command; a frame on another route.
        {"nvision",
         NVisionFrame(Bytes({0x00, 0xF0, 0x00}), Bytes({0x20, 0x00, 0x05, 0x00, 0x0C, 0x01, 0x02})),
         "take source 5 destination 12 extra fields \"01\" \"02\""},
        {"nvision", NVisionFrame(Bytes({0x00, 0xF0, 0x00}), Bytes({0x21, 0x00, 0x0C})),
         "frame: command 21 fields \"00\" \"0C\""},
        {"nvision", NVisionFrame(Bytes({0x00, 0xF0, 0x00}), Bytes({0x30})), "frame: command 30"},
        {"nvision", NVisionFrame(Bytes({0x01, 0xF0, 0x00}), Bytes({0x20, 0x00, 0x05, 0x00, 0x0C})),
         "frame: command 01 F0 00 20 fields \"00\" \"05\" \"00\" \"0C\""},
        // Damaged: a wrong checksum, a number no router has, a take too short, no command.
        {"nvision", Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x05, 0x00, 0x0C, 0x25}),
         "damaged take: checksum 25, expected 24"},
        {"nvision", NVisionFrame(Bytes({0x00, 0xF0, 0x00}), Bytes({0x20, 0x00, 0x00, 0x00, 0x0C})),
         "damaged take: source 0 is not 1 to 1024"},
        {"nvision", NVisionFrame(Bytes({0x00, 0xF0, 0x00}), Bytes({0x20, 0x00, 0x05})),
         "damaged take: length 10, expected 12"},
        {"nvision", NVisionFrame(Bytes({0x00, 0xF0, 0x00}), ""), "damaged: count 00: no command"},
    };
    ExpectReads(cases);
    // The plain sum tells a changed byte of the command or its data; a cut frame is damaged.
    ExpectChangedAndCutAreDamaged(cases, std::string::npos);
    ExpectChangedAndCutAreDamaged({cases[0], cases[1], cases[2], cases[4]}, 8);
    ExpectChangedAndCutAreDamaged({cases[3]}, 6);
}

// No length and no end marker, but only FF has the top bit: a frame of another command ends
// before the next byte with the top bit, or where the stream ends, and its checksum must hold.
TEST(LineFrames, ProBelMatrix) {
    const std::vector<LineCase> cases = {
        // The frames this program builds.
        {"probel-matrix", ProBelMatrixFrame({0x02, 0x00, 0x0B, 0x04}),
         "take source 5 destination 12"},
        {"probel-matrix", ProBelMatrixFrame({0x01, 0x00, 0x0B}), "query destination 12"},
        {"probel-matrix", ProBelMatrixFrame({0x02, 0x71, 0x7F, 0x7F}),
         "take source 256 destination 1024"},
        {"probel-matrix", Bytes({0x10, 0x06}), "ack"},
        // DLE is not FF: a take's bytes after a DLE are no frame.
        {"probel-matrix", Bytes({0x10, 0x02, 0x00, 0x0B, 0x04, 0x6F}), "not a frame: 6 bytes"},
        // The router's tally and other commands, one without data, one at the longest.
        {"probel-matrix", ProBelMatrixFrame({0x03, 0x00, 0x0B, 0x04}),
         "frame: command 03 fields \"00\" \"0B\" \"04\""},
        {"probel-matrix", ProBelMatrixFrame({0x04}), "frame: command 04"},
        {"probel-matrix", ProBelMatrixFrame(std::string(1, 0x0A) + std::string(16, 0x7E)),
         "frame: command 0A fields \"7E\" \"7E\" \"7E\" \"7E\" \"7E\" \"7E\" \"7E\" "
         "\"7E\" \"7E\" \"7E\" \"7E\" \"7E\" \"7E\" \"7E\" \"7E\" \"7E\""},
        // Damaged: a wrong checksum, a multiplier past the numbers' three bits.
        {"probel-matrix", Bytes({0xFF, 0x02, 0x00, 0x0B, 0x04, 0x70}),
         "damaged take: checksum 70, expected 6F"},
        {"probel-matrix", ProBelMatrixFrame({0x01, 0x08, 0x0B}),
         "damaged query: multiplier 08 is out of range"},
        // Another command whose checksum does not hold, or longer than any frame is read, may
        // be noise after an FF: no frame at all.
        {"probel-matrix", Bytes({0xFF, 0x03, 0x00, 0x0B, 0x04, 0x01}), "not a frame: 6 bytes"},
        {"probel-matrix", ProBelMatrixFrame(std::string(1, 0x0A) + std::string(17, 0x7E)),
         "not a frame: 20 bytes"},
    };
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(std::vector<LineCase>(cases.begin(), cases.begin() + 3), 3);
    ExpectChangedAndCutAreDamaged(std::vector<LineCase>(cases.begin() + 5, cases.begin() + 8), 2);

    // Between other frames, the next FF ends a frame of another command; in pieces, the reader
    // waits for it.
    const ByteString tally = ProBelMatrixFrame({0x03, 0x00, 0x0B, 0x04});
    const ByteString query = ProBelMatrixFrame({0x01, 0x00, 0x0B});
    const ByteString line = query + tally + query + tally;
    std::vector<ReadFrame> pieces;
    FrameReader reader(Format("probel-matrix"));
    for (char byte : line) {
        reader.feed(std::string_view(&byte, 1), pieces);
        ASSERT_LE(reader.pending(), tally.size());
    }
    ASSERT_EQ(pieces.size(), 3u);
    reader.finish(pieces);
    ASSERT_EQ(pieces.size(), 4u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].bytes, i % 2 == 0 ? query : tally) << i;
        EXPECT_TRUE(pieces[i].clean()) << DescribeFrame(pieces[i]);
        EXPECT_EQ(pieces[i].op, i % 2 == 0 ? FrameOp::Query : FrameOp::Other) << i;
    }
}

// A command byte and at most two data bytes, no start, no end, no checksum: only the two
// commands this program builds can be told, so every other byte stays junk.
TEST(LineFrames, VideoQuip) {
    const std::vector<LineCase> cases = {
        // The frames this program builds.
        {"videoquip", Bytes({0xA1, 0x05, 0x05}), "take source 5"},
        {"videoquip", Bytes({0xA1, 0x0A, 0x0A}), "take source 10"},
        {"videoquip", Bytes({0xC1}), "query"},
        {"videoquip", Bytes({0x10, 0x15}), "nak"},
        // DLE is no take's command byte: a take's source bytes after a DLE are no frame.
        {"videoquip", Bytes({0x10, 0x05, 0x05}), "not a frame: 3 bytes"},
        // Damaged: the source bytes differ, a source past ten.
        {"videoquip", Bytes({0xA1, 0x05, 0x06}), "damaged take: source bytes 05 and 06 differ"},
        {"videoquip", Bytes({0xA1, 0x0B, 0x0B}), "damaged take: source 11 is not 1 to 10"},
    };
    ExpectReads(cases);
    ExpectChangedAndCutAreDamaged(std::vector<LineCase>(cases.begin(), cases.begin() + 2), 2);
}

// DLE starts DLE ACK and DLE NAK on every line, but no other protocol's frames than Pro-Bell's:
// a frame with DLE in place of its start byte, or after a DLE, is never read as a frame or a
// damaged one from the DLE on.
TEST(LineFrames, DleStartsNoFrameButProBells) {
    const std::array<bool, CommandRecord::kLevelCount> levels{true, true, true};
    int checked = 0;
    for (const ProtocolInfo& protocol : Protocols()) {
        const FrameSyntax* format = FramesOf(protocol.id);
        if (!format || protocol.id == ProtocolId::ProBell) continue;
        for (Operation op : {Operation::Take, Operation::Query}) {
            const auto record = CommandRecord::Build(op, levels, "5", "12", "CAM1", "MON2");
            const ByteString frame = BuildFrame(protocol.id, op, record, CommandContext{1}).frame;
            if (frame.empty()) continue;
            SCOPED_TRACE(std::string(protocol.name) + " [" + HexBytes(frame) + "]");
            const auto instead = ReadFrames(*format, kDle + frame.substr(1));
            ASSERT_FALSE(instead.empty());
            // Junk, or DLE ACK where the frame's second byte is ACK (a Sony take's count).
            EXPECT_TRUE(instead[0].unframed || instead[0].op == FrameOp::Ack)
                << DescribeFrame(instead[0]);
            const auto after = ReadFrames(*format, kDle + frame);
            ASSERT_EQ(after.size(), 2u);
            EXPECT_EQ(DescribeFrame(after[0]), "not a frame: 1 byte");
            EXPECT_EQ(after[1].bytes, frame);
            EXPECT_TRUE(after[1].clean()) << DescribeFrame(after[1]);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace kvl
