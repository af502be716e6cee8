// Reading frames back off the line: worked examples, the round trip of every record the
// window can build through every codec, resynchronisation after junk and cut frames, damaged
// checksums, and noise.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameDescription.h"
#include "FrameReader.h"
#include "HexDump.h"
#include "Levels.h"

namespace kvl {
namespace {

const FrameSyntax& Format(ProtocolId protocolId) {
    const FrameSyntax* format = FramesOf(protocolId);
    EXPECT_NE(format, nullptr) << BoxNumber(protocolId);
    return *format;
}

std::vector<std::string> Descriptions(ProtocolId protocolId, std::string_view bytes) {
    std::vector<std::string> out;
    for (const ReadFrame& frame : ReadFrames(Format(protocolId), bytes)) {
        out.push_back(DescribeFrame(frame));
    }
    return out;
}

ByteString Joined(const std::vector<ReadFrame>& frames) {
    ByteString all;
    for (const ReadFrame& frame : frames) all += frame.bytes;
    return all;
}

ProtocolId IdOf(std::string_view name) {
    return FindProtocolByName(name)->id;
}

// The shared record (source 5, destination 12, levels 1 to 3, CAM1 / MON2) as each codec
// writes it, and what reading it back says.
struct Example {
    const char* protocol;
    ByteString bytes;
    const char* reads;
};

TEST(FrameReader, WorkedExamples) {
    const std::vector<Example> examples = {
        {"leitch", "@ X:012/B,4\r", "take source 5 destination 12 levels 1,2,3"},
        {"leitch", "@ X:/0,0\r", "take source 1 destination 1 levels none"},
        {"utah", Bytes({0x01, 0x47, 0x40, 0x30, 0x30, 0x34, 0x30, 0x31, 0x31, 0x0D}),
         "take source 5 destination 12 levels 1,2,3"},
        {"utah", "\x1BL011\r", "query destination 12"},
        {"pro-bell", Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03}),
         "take source 5 destination 12 levels 1 matrix 0"},
        {"pro-bell",
         Bytes({0x10, 0x02, 0x02, 0x10, 0x10, 0x00, 0x00, 0x10, 0x10, 0x05, 0xD9, 0x10, 0x03}),
         "take source 17 destination 1 levels 1 matrix 1"},
        {"pro-bell", Bytes({0x10, 0x02, 0x02, 0x27, 0x77, 0x7F, 0x7F, 0x05, 0x5D, 0x10, 0x03}),
         "take source 1024 destination 1024 levels 8 matrix 2"},
        {"pro-bell",
         Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x7F, 0x6A, 0x05, 0x10, 0x10, 0x10, 0x03}),
         "take source 107 destination 128 levels 1 matrix 0"},
        {"pro-bell", Bytes({0x10, 0x06}), "ack"},
        {"pro-bell", Bytes({0x10, 0x15}), "nak"},
        {"sony", Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0C, 0x94}),
         "take source 5 destination 12"},
        {"gvg-name", "\x01N0TD\tMON2\tCAM1BA\x04",
         "take source label \"CAM1\" destination label \"MON2\""},
        {"gvg-number", "\x01N0TI\t000B\t00043D\x04", "take source 5 destination 12"},
        {"gvg-name", "\x01N0PR\tMON2\t000000FF06\x04", "lock destination label \"MON2\""},
        {"gvg-number", "\x01N0UP\tMON2\t000000FF03\x04", "unlock destination label \"MON2\""},
        {"gvg-name", "\x01N0QI\t000B\t0000000183\x04", "query destination 12"},
        {"bts", "ZS011004\r", "take source 5 destination 12"},
        {"bts", "ZR011\r", "query destination 12"},
        {"pesa-4", "H0120050050050002:\r\n", "take source 5 destination 12 levels 1,2,3"},
        {"pesa-6",
         "H012005005005000000000"
         "4:\r\n",
         "take source 5 destination 12 levels 1,2,3"},
        {"pesa-4",
         "H001A240000000003"
         "0\r\n",
         "take source 1024 destination 1 levels 1"},
        {"pesa-4", "H0120000000000001;\r\n", "take destination 12 levels none"},
        {"pesa-4", "Y012><\r\n", "query destination 12"},
        {"pesa-6", "YA2400\r\n", "query destination 1024"},
        {"pesa-4", "01200005005A24000\r\n",
         "status destination 12 levels 1,2,3,4 sources 5,5,1024,0"},
        {"pesa-6", "012000005006007008A24010\r\n",
         "status destination 12 levels 1,2,3,4,5,6 sources 5,6,7,8,1024,10"},
        {"esbus", Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA5}),
         "take source 5 destination 12 levels 1"},
        {"nvision", Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x05, 0x00, 0x0C, 0x24}),
         "take source 5 destination 12"},
        {"videoquip", Bytes({0xA1, 0x05, 0x05}), "take source 5"},
        {"videoquip", Bytes({0xC1}), "query"},
        {"quartz", ".SVAB12,5\r", "take source 5 destination 12 levels 1,2,3"},
        {"quartz", ".IVAB12\r", "query destination 12 levels 1,2,3"},
        {"tekron", "S01AAAA4AAAAAAAAAAA\xB7\r", "take source 5 destination 12"},
        {"tekron", "S01AAAAAAAAAAAAAAAA\xC4\r", "take source 18"},
        {"probel-matrix", Bytes({0xFF, 0x02, 0x00, 0x0B, 0x04, 0x6F}),
         "take source 5 destination 12"},
        {"probel-matrix", Bytes({0xFF, 0x01, 0x00, 0x0B, 0x74}), "query destination 12"},
        {"ross-nk", "Z011,004,---,---,---,---,---,---,---\r", "take source 5 destination 12"},
        {"ross-nk", "R012\r", "query destination 12"},
        {"ross-nk", Bytes({0x10, 0x06}), "ack"},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(std::string(example.protocol) + " " + example.reads);
        const auto frames = ReadFrames(Format(IdOf(example.protocol)), example.bytes);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(DescribeFrame(frames[0]), example.reads);
        EXPECT_EQ(frames[0].bytes, example.bytes);
    }
}

// A transmission of several frames and an answer, in one line for a line log.
TEST(FrameReader, DescribesAWholeTransmission) {
    const ByteString frames =
        Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03, 0x10, 0x06});
    EXPECT_EQ(DescribeFrames(Format(IdOf("pro-bell")), frames),
              "take source 5 destination 12 levels 1 matrix 0; ack");
    EXPECT_EQ(DescribeFrames(Format(IdOf("pesa-4")), "zz"), "not a frame: 2 bytes");
    EXPECT_EQ(DescribeFrames(Format(IdOf("pesa-4")), ""), "");
}

// The record a read frame stands for, with every field the frame does not carry left empty,
// so that a field the reader missed shows as a different frame.
CommandRecord RecordOf(Operation op, const std::vector<ReadFrame>& frames) {
    std::array<bool, CommandRecord::kLevelCount> levels{};
    std::string source = "0";
    std::string destination = "0";
    std::string sourceLabel;
    std::string destinationLabel;
    for (const ReadFrame& frame : frames) {
        for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
            if (frame.levelSelected(level)) levels[level - 1] = true;
        }
        if (frame.source) source = std::to_string(*frame.source);
        if (frame.destination) destination = std::to_string(*frame.destination);
        if (frame.sourceLabel) sourceLabel = *frame.sourceLabel;
        if (frame.destinationLabel) destinationLabel = *frame.destinationLabel;
    }
    return CommandRecord::Build(op, levels, source, destination, sourceLabel, destinationLabel);
}

Operation OperationOf(FrameOp op) {
    switch (op) {
        case FrameOp::Lock:
            return Operation::Lock;
        case FrameOp::Unlock:
            return Operation::Unlock;
        case FrameOp::Query:
            return Operation::Query;
        default:
            return Operation::Take;
    }
}

// Every frame the window or the companion can build, read back, gives the same frame again
// when its fields are encoded: no field it carries is lost or changed. Numbers cover the
// edges of every field form (Dec3, one byte, 7-bit parts, Pesa's A form, hex digits).
TEST(FrameReader, EveryBuiltFrameReadsBackToItsFields) {
    const std::vector<int> numbers = {1,   2,   9,   10,  12,  16,  17,   18,   99,   100, 127,
                                      128, 129, 208, 255, 256, 999, 1000, 1001, 1023, 1024};
    const std::vector<std::string_view> levelSets = {"00000000", "10000000", "01000000",
                                                     "00010000", "00001000", "00000100",
                                                     "00000001", "11100000", "11111111"};
    const std::vector<std::pair<std::string_view, std::string_view>> labels = {
        {"CAM1", "MON2"}, {"", ""}, {"ABCDEFGH", "VTR 12"}, {"\xE9t\xE9", "~!@#$%^&"}};
    int frames = 0;
    for (const ProtocolInfo& protocol : Protocols()) {
        if (!protocol.selectable) continue;
        const FrameSyntax& format = Format(protocol.id);
        for (Operation op :
             {Operation::Take, Operation::Lock, Operation::Unlock, Operation::Query}) {
            if (FrameCell(protocol.id, op) != CellKind::Encoder) continue;
            for (int source : numbers) {
                for (int destination : numbers) {
                    for (std::string_view levels : levelSets) {
                        for (const auto& [sourceLabel, destinationLabel] : labels) {
                            for (int matrix = 0; matrix <= 2; ++matrix) {
                                const CommandRecord record = CommandRecord::Build(
                                    op, Levels(levels), std::to_string(source),
                                    std::to_string(destination), sourceLabel, destinationLabel);
                                const ByteString sent =
                                    BuildFrame(protocol.id, op, record, {matrix}).frame;
                                if (sent.empty()) continue;
                                ++frames;
                                const auto read = ReadFrames(format, sent);
                                SCOPED_TRACE(std::string(protocol.name) + " " + record.text() +
                                             " matrix " + std::to_string(matrix));
                                ASSERT_FALSE(read.empty());
                                for (const ReadFrame& frame : read) {
                                    ASSERT_TRUE(frame.clean()) << DescribeFrame(frame);
                                    ASSERT_EQ(OperationOf(*frame.op), op);
                                    if (frame.matrix) {
                                        ASSERT_EQ(*frame.matrix, matrix);
                                    }
                                }
                                ASSERT_EQ(Joined(read), sent);
                                if (protocol.name == "tekron" && source == 18) {
                                    // Source 18 is written like an unset slot: the frame cannot
                                    // name its destination.
                                    ASSERT_EQ(read[0].source, 18);
                                    ASSERT_FALSE(read[0].destination);
                                    continue;
                                }
                                ASSERT_EQ(
                                    BuildFrame(protocol.id, op, RecordOf(op, read), {matrix}).frame,
                                    sent)
                                    << DescribeFrame(read[0]);
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(frames, 100000);
}

// One frame per protocol that the resynchronisation tests below cut and surround with junk.
struct Sample {
    ProtocolId protocolId;
    ByteString first;
    ByteString second;
};

std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (const ProtocolInfo& protocol : Protocols()) {
        if (!protocol.selectable) continue;
        // Pro-Bell sends one frame per level: one level each keeps them single frames.
        const bool oneLevel = protocol.name == "pro-bell";
        const auto shared = CommandRecord::Build(
            Operation::Take, Levels(oneLevel ? "1" : "11100000"), "5", "12", "CAM1", "MON2");
        const auto other =
            CommandRecord::Build(Operation::Take, Levels(oneLevel ? "00000001" : "01000001"),
                                 "1000", "129", "VTR 3", "PGM");
        // Where the frame cannot carry source 1000, a smaller take stands in.
        const auto fallback =
            CommandRecord::Build(Operation::Take, Levels("1"), "7", "3", "VTR 3", "PGM");
        ByteString second = BuildFrame(protocol.id, Operation::Take, other, {1}).frame;
        if (second.empty()) second = BuildFrame(protocol.id, Operation::Take, fallback, {1}).frame;
        samples.push_back(
            {protocol.id, BuildFrame(protocol.id, Operation::Take, shared, {}).frame, second});
    }
    return samples;
}

std::vector<ReadFrame> CleanOnes(const std::vector<ReadFrame>& frames) {
    std::vector<ReadFrame> clean;
    for (const ReadFrame& frame : frames) {
        if (frame.clean()) clean.push_back(frame);
    }
    return clean;
}

// Junk around and between frames, including a byte that can start a frame, is reported as
// bytes of no frame; every frame after it is still read.
TEST(FrameReader, ResynchronisesAfterJunk) {
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(FindProtocol(sample.protocolId)->name);
        const ByteString junk = "junk" + sample.first.substr(0, 1) + "\x7F\xAA";
        const ByteString stream = junk + sample.first + junk + sample.second + "tail";
        const auto frames = ReadFrames(Format(sample.protocolId), stream);
        EXPECT_EQ(Joined(frames), stream);
        const auto clean = CleanOnes(frames);
        ASSERT_EQ(clean.size(), 2u);
        EXPECT_EQ(clean[0].bytes, sample.first);
        EXPECT_EQ(clean[1].bytes, sample.second);
        EXPECT_EQ(frames.back().bytes, "tail");
        EXPECT_TRUE(frames.back().unframed);
    }
}

// A frame cut at any point and followed by whole frames: the head is reported (as a cut frame
// or as bytes of no frame), the frames after it are read whole.
TEST(FrameReader, ResynchronisesAfterACutFrame) {
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(FindProtocol(sample.protocolId)->name);
        for (std::size_t cut = 1; cut < sample.first.size(); ++cut) {
            SCOPED_TRACE(cut);
            const ByteString stream = sample.first.substr(0, cut) + sample.second + sample.first;
            const auto frames = ReadFrames(Format(sample.protocolId), stream);
            EXPECT_EQ(Joined(frames), stream);
            ASSERT_FALSE(frames.empty());
            EXPECT_FALSE(frames[0].clean());
            const auto clean = CleanOnes(frames);
            ASSERT_EQ(clean.size(), 2u);
            EXPECT_EQ(clean[0].bytes, sample.second);
            EXPECT_EQ(clean[1].bytes, sample.first);
        }
        // Cut by the end of the stream.
        const auto tail =
            ReadFrames(Format(sample.protocolId),
                       sample.first + sample.first.substr(0, sample.first.size() - 1));
        ASSERT_EQ(tail.size(), 2u);
        EXPECT_TRUE(tail[0].clean());
        EXPECT_FALSE(tail[1].clean());
    }
}

// A wrong checksum names the one found and the one expected, and the good frame after the
// damaged one is still read.
TEST(FrameReader, DamagedChecksumsAreNamed) {
    struct Case {
        const char* protocol;
        ByteString damaged;
        const char* reads;
    };
    const std::vector<Case> cases = {
        {"pro-bell", Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEB, 0x10, 0x03}),
         "damaged take: checksum EB, expected EA"},
        {"sony", Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0C, 0x95}),
         "damaged take: checksum 95, expected 94"},
        {"gvg-number", "\x01N0TI\t000B\t00043E\x04", "damaged take: checksum 3E, expected 3D"},
        {"pesa-4", "H0120050050050002;\r\n", "damaged take: checksum 32 3B, expected 32 3A"},
        {"pesa-6", "Y012>=\r\n", "damaged query: checksum 3E 3D, expected 3E 3C"},
        {"esbus", Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA4}),
         "damaged take: checksum A4, expected A5"},
        {"nvision", Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x05, 0x00, 0x0C, 0x25}),
         "damaged take: checksum 25, expected 24"},
        {"tekron", "S01AAAA4AAAAAAAAAAA\xB8\r", "damaged take: checksum B8, expected B7"},
        {"probel-matrix", Bytes({0xFF, 0x02, 0x00, 0x0B, 0x04, 0x70}),
         "damaged take: checksum 70, expected 6F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        const ProtocolId id = IdOf(c.protocol);
        const auto frames = ReadFrames(Format(id), c.damaged + c.damaged);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(DescribeFrame(frames[0]), c.reads);
        EXPECT_EQ(frames[0].bytes, c.damaged);
    }
}

// Fields a good checksum cannot vouch for are still checked.
TEST(FrameReader, DamagedFieldsAreNamed) {
    const std::vector<Example> cases = {
        {"leitch", "@ X:092/B,4\r", "damaged take: level \"9\" is not 0 to 7"},
        {"leitch", "@ X:0/400,4\r", "damaged take: destination 1025 is not 1 to 1024"},
        {"pro-bell", Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x05, 0x05, 0xEA, 0x10, 0x03}),
         "damaged take: checksum EA, expected E9"},
        {"pro-bell", Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x04, 0xEB, 0x10, 0x03}),
         "damaged take: byte count 04, expected 05"},
        {"sony", Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x00, 0x0C, 0x99}),
         "damaged take: source 0 is not 1 to 255"},
        {"utah", "\x01G@0x4011\r", "damaged take: source field \"0x4\" is not 3 digits"},
        {"pesa-4", "H012005005\r\n", "damaged take: length 12, expected 20"},
        {"pesa-4", "H0120050050050002:\n", "damaged take: line ends in LF without CR"},
        {"videoquip", Bytes({0xA1, 0x05, 0x06}), "damaged take: source bytes 05 and 06 differ"},
        {"videoquip", Bytes({0xA1, 0x0B, 0x0B}), "damaged take: source 11 is not 1 to 10"},
        {"tekron", "S01AAAA4AA5AAAAAAAA\xAB\r",
         "damaged take: slots of destinations 12 and 9 are both set"},
        {"quartz", ".SVXB12,5\r", "damaged take: level letter \"X\" is not V or A to G"},
        {"ross-nk", "Z011,004,---,---,---,---,---,---,--X\r",
         "damaged take: the unused fields are not \",---\" seven times"},
        {"gvg-name", "\x01N0PR\tMON2\t0000000X0A\x04",
         "damaged lock: level field \"0000000X\" is not 8 hexadecimal digits"},
    };
    for (const Example& c : cases) {
        SCOPED_TRACE(c.protocol);
        EXPECT_EQ(Descriptions(IdOf(c.protocol), c.bytes), std::vector<std::string>{c.reads});
    }
}

// The bytes arriving one at a time, or in pieces of any size, read the same as all at once.
TEST(FrameReader, PiecesReadTheSameAsAWhole) {
    std::mt19937 random(7);
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(FindProtocol(sample.protocolId)->name);
        const ByteString stream = "xx" + sample.first + sample.second.substr(0, 3) + sample.second +
                                  "\x10\x06" + sample.first + "\x10";
        const FrameSyntax& format = Format(sample.protocolId);
        const auto whole = ReadFrames(format, stream);
        for (int round = 0; round < 20; ++round) {
            FrameReader reader(format);
            std::vector<ReadFrame> pieces;
            for (std::size_t at = 0; at < stream.size();) {
                const std::size_t size = round == 0 ? 1 : 1 + random() % 7;
                reader.feed(std::string_view(stream).substr(at, size), pieces);
                at += size;
            }
            reader.finish(pieces);
            ASSERT_EQ(pieces.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(DescribeFrame(pieces[i]), DescribeFrame(whole[i]));
                EXPECT_EQ(pieces[i].bytes, whole[i].bytes);
            }
        }
    }
}

// What each frame reads as, and its bytes, for comparing two readings frame by frame.
std::vector<std::string> Rows(const std::vector<ReadFrame>& frames) {
    std::vector<std::string> rows;
    for (const ReadFrame& frame : frames)
        rows.push_back(DescribeFrame(frame) + " [" + frame.bytes + "]");
    return rows;
}

std::vector<ReadFrame> ReadInPieces(const FrameSyntax& format, std::string_view stream,
                                    std::mt19937& random) {
    FrameReader reader(format);
    std::vector<ReadFrame> frames;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t size = 1 + random() % 64;
        reader.feed(stream.substr(at, size), frames);
        at += size;
    }
    reader.finish(frames);
    return frames;
}

// A format whose frames end in a terminator lets the reader pass over start bytes with none
// within the longest frame; reading without that shortcut, the scanner asked at every start
// byte, gives the same frames, whole and in pieces: over every protocol's frames mixed, cut
// short and with a byte changed, between junk thick with start bytes and terminators.
TEST(FrameReader, PassingOverStartBytesWithNoTerminatorReadsAsAskingTheScanner) {
    std::mt19937 random(11);
    std::vector<ByteString> frames;
    for (const Sample& sample : Samples()) {
        frames.push_back(sample.first);
        frames.push_back(sample.second);
        const auto query =
            CommandRecord::Build(Operation::Query, Levels("1"), "5", "12", "", "MON2");
        const ByteString asked = BuildFrame(sample.protocolId, Operation::Query, query, {}).frame;
        if (!asked.empty()) frames.push_back(asked);
    }
    int terminated = 0;
    for (const ProtocolInfo& protocol : Protocols()) {
        const FrameSyntax* format = FramesOf(protocol.id);
        if (!format || format->terminator < 0) continue;
        ++terminated;
        SCOPED_TRACE(protocol.name);
        FrameSyntax askingEveryByte = *format;
        askingEveryByte.terminator = -1;
        // Junk drawn mostly from the format's own start bytes and terminator, and DLE.
        std::string alphabet = {
            static_cast<char>(format->terminator), '\x10', '\r', '\n', ' ', ','};
        for (int b = 0; b < 256; ++b) {
            if (format->starts[static_cast<std::size_t>(b)]) alphabet += static_cast<char>(b);
        }
        for (int round = 0; round < 6; ++round) {
            ByteString stream;
            while (stream.size() < 8192) {
                ByteString frame = frames[random() % frames.size()];
                if (random() % 4 == 0)
                    frame[random() % frame.size()] = alphabet[random() % alphabet.size()];
                if (random() % 5 == 0) frame.resize(random() % frame.size());
                stream += frame;
                for (unsigned j = random() % (round < 3 ? 12 : 80); j > 0; --j) {
                    stream += random() % 3 == 0 ? static_cast<char>(random() & 0xFF)
                                                : alphabet[random() % alphabet.size()];
                }
            }
            const auto expected = Rows(ReadFrames(askingEveryByte, stream));
            EXPECT_EQ(Rows(ReadFrames(*format, stream)), expected);
            EXPECT_EQ(Rows(ReadInPieces(*format, stream, random)), expected);
        }
    }
    EXPECT_GE(terminated, 7);
}

// Rows print each byte as two digits and a blank between: every length, each byte value.
TEST(HexBytes, EveryLengthWritesEachByteAsTwoDigits) {
    for (std::size_t length = 0; length <= 40; ++length) {
        ByteString bytes;
        std::string expected;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned value = static_cast<unsigned>((i * 37 + length * 101) & 0xFF);
            bytes += static_cast<char>(value);
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X", value);
            if (i > 0) expected += ' ';
            expected += pair;
        }
        EXPECT_EQ(HexBytes(bytes), expected) << length;
        // Written at a cursor, nothing lands past the row's end.
        std::string room(3 * length + 8, '#');
        const char* end = WriteHexBytes(room.data(), bytes);
        EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())),
                  expected);
        EXPECT_EQ(room.substr(expected.size()), std::string(room.size() - expected.size(), '#'));
    }
}

// A Pro-Bell head that runs to the longest frame without DLE ETX: byte by byte, the reader
// waits for the byte after the longest frame, as the scanner needs, and reads it as the whole
// stream does (a damaged frame, not bytes of no frame).
TEST(FrameReader, AHeadAsLongAsTheLongestFrameReadsTheSameInPieces) {
    const ByteString stream =
        Bytes({0x10, 0x02, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x39, 0x00, 0x00, 0x00,
               0x00, 0x7E, 0x00, 0x0E, 0xCE, 0xCE, 0xCE, 0xCE, 0xCE, 0x58, 0x7F, 0x00, 0x02, 0x00});
    const FrameSyntax& format = Format(IdOf("pro-bell"));
    const auto whole = ReadFrames(format, stream);
    FrameReader reader(format);
    std::vector<ReadFrame> pieces;
    for (char byte : stream) reader.feed(std::string_view(&byte, 1), pieces);
    reader.finish(pieces);
    ASSERT_EQ(pieces.size(), whole.size());
    EXPECT_EQ(DescribeFrame(pieces[0]), "damaged: no DLE ETX within 24 bytes");
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(DescribeFrame(pieces[i]), DescribeFrame(whole[i]));
        EXPECT_EQ(pieces[i].bytes, whole[i].bytes);
    }
}

// A megabyte of noise on every protocol: every byte comes back out exactly once, the reader
// never holds more than a few frames, and the good frame after the noise is read.
TEST(FrameReader, NoiseNeitherCrashesNorHangs) {
    std::mt19937 random(1);
    ByteString noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(FindProtocol(sample.protocolId)->name);
        const FrameSyntax& format = Format(sample.protocolId);
        FrameReader reader(format);
        std::vector<ReadFrame> frames;
        std::size_t held = 0;
        for (std::size_t at = 0; at < noise.size(); at += 4096) {
            reader.feed(std::string_view(noise).substr(at, 4096), frames);
            held = std::max(held, reader.pending());
        }
        // Whatever the noise left open, a frame cut short by the next one is still found.
        reader.feed(sample.first + sample.first, frames);
        reader.finish(frames);
        EXPECT_EQ(Joined(frames), noise + sample.first + sample.first);
        EXPECT_LE(held, 8192u);
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(frames.back().clean()) << DescribeFrame(frames.back());
        EXPECT_EQ(frames.back().bytes, sample.first);
    }
}

}  // namespace
}  // namespace kvl
