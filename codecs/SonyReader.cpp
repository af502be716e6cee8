#include "SonyReader.h"

#include "Fields.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::size_t kLength = 9;
constexpr std::string_view kHead = "\x02\x06\x31\x01\x01\x22";
constexpr int kHighest = 255;

Candidate ScanSony(std::string_view data, bool atEnd, bool) {
    if (data.size() >= 2 && data[1] != kHead[1]) return read::NotAFrame();
    if (auto shortFrame = read::FixedLength(data, kLength, atEnd)) return *shortFrame;
    for (std::size_t i = 2; i < kHead.size(); ++i) {
        if (data[i] != kHead[i]) {
            return Damaged(data, kLength,
                           read::Mismatch("byte " + std::to_string(i + 1),
                                          ByteText(static_cast<unsigned char>(data[i])),
                                          ByteText(static_cast<unsigned char>(kHead[i]))),
                           FrameOp::Take);
        }
    }
    const unsigned checksum = static_cast<unsigned char>(data[8]);
    const unsigned expected = TwosComplementChecksum(ByteString(data.substr(1, 7)));
    if (checksum != expected) {
        return Damaged(data, kLength,
                       read::Mismatch("checksum", ByteText(checksum), ByteText(expected)),
                       FrameOp::Take);
    }
    ReadFrame frame;
    frame.op = FrameOp::Take;
    const int source = static_cast<unsigned char>(data[6]);
    const int destination = static_cast<unsigned char>(data[7]);
    auto bad = read::OutOfRange("source", source, kHighest);
    if (!bad) bad = read::OutOfRange("destination", destination, kHighest);
    if (bad) return Damaged(data, kLength, *bad, FrameOp::Take);
    frame.source = source;
    frame.destination = destination;
    return read::Clean(std::move(frame), data, kLength);
}

}  // namespace

const FrameFormat& SonyFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanSony, "\x02", kLength);
    return format;
}

}  // namespace kvl
