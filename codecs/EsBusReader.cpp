#include "EsBusReader.h"

#include "Fields.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::size_t kLength = 10;
constexpr int kHighest = 255;

// The bytes that never change: position and value.
struct Fixed {
    std::size_t at;
    unsigned char value;
};
constexpr Fixed kFixed[] = {{2, 0x42}, {3, 0x00}, {5, 0x00}, {7, 0x00}};

Candidate ScanEsBus(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != 0x07) return read::NotAFrame();
    if (auto shortFrame = read::FixedLength(data, kLength, atEnd)) return *shortFrame;
    for (const Fixed& fixed : kFixed) {
        const unsigned found = static_cast<unsigned char>(data[fixed.at]);
        if (found != fixed.value) {
            return Damaged(frame, data, kLength,
                           read::Mismatch("byte " + std::to_string(fixed.at + 1), ByteText(found),
                                          ByteText(fixed.value)),
                           FrameOp::Take);
        }
    }
    const unsigned checksum = static_cast<unsigned char>(data[9]);
    const unsigned expected = TwosComplementChecksum(data.substr(1, 8));
    if (auto bad = read::ChecksumMismatch(checksum, expected)) {
        return Damaged(frame, data, kLength, *bad, FrameOp::Take);
    }
    const int level = static_cast<unsigned char>(data[4]);
    const int source = static_cast<unsigned char>(data[6]);
    const int destination = static_cast<unsigned char>(data[8]);
    auto bad = read::OutOfRange("level", level, kFrameLevelCount);
    if (!bad) bad = read::OutOfRange("source", source, kHighest);
    if (!bad) bad = read::OutOfRange("destination", destination, kHighest);
    if (bad) return Damaged(frame, data, kLength, *bad, FrameOp::Take);
    frame.op = FrameOp::Take;
    frame.selectLevel(level);
    frame.source = source;
    frame.destination = destination;
    return read::Clean(frame, data, kLength);
}

}  // namespace

const FrameFormat& EsBusFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanEsBus, "\x02", kLength);
    return format;
}

}  // namespace kvl
