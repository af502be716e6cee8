#include "SonyReader.h"

#include "Fields.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::size_t kLength = 9;
constexpr std::string_view kHead = "\x02\x06\x31\x01\x01\x22";
constexpr int kHighest = 255;

Candidate ScanSony(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kHead[1]) return read::NotAFrame();
    if (auto shortFrame = read::FixedLength(data, kLength, atEnd)) return *shortFrame;
    const unsigned checksum = static_cast<unsigned char>(data[8]);
    auto bad = read::FixedBytes(data, kHead, 2);
    if (!bad) bad = read::ChecksumMismatch(checksum, TwosComplementChecksum(data.substr(1, 7)));
    if (bad) return Damaged(frame, data, kLength, *bad, FrameOp::Take);
    frame.op = FrameOp::Take;
    const int source = static_cast<unsigned char>(data[6]);
    const int destination = static_cast<unsigned char>(data[7]);
    bad = read::OutOfRange("source", source, kHighest);
    if (!bad) bad = read::OutOfRange("destination", destination, kHighest);
    if (bad) return Damaged(frame, data, kLength, *bad, FrameOp::Take);
    frame.source = source;
    frame.destination = destination;
    return read::Clean(frame, data, kLength);
}

}  // namespace

const FrameFormat& SonyFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanSony, "\x02", kLength);
    return format;
}

}  // namespace kvl
