#include "NVisionReader.h"

#include "Fields.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::size_t kLength = 12;
constexpr std::string_view kHead{"\xFF\xFE\x00\xF0\x00\x05\x20", 7};

int Word(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) * 256 + static_cast<unsigned char>(data[at + 1]);
}

Candidate ScanNVision(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kHead[1]) return read::NotAFrame();
    if (auto shortFrame = read::FixedLength(data, kLength, atEnd)) return *shortFrame;
    const unsigned checksum = static_cast<unsigned char>(data[11]);
    auto bad = read::FixedBytes(data, kHead, 2);
    if (!bad) bad = read::ChecksumMismatch(checksum, ByteSum(data.substr(1, 10)) % 256);
    if (bad) return Damaged(frame, data, kLength, *bad, FrameOp::Take);
    const int source = Word(data, 7);
    const int destination = Word(data, 9);
    bad = read::OutOfRange("source", source);
    if (!bad) bad = read::OutOfRange("destination", destination);
    if (bad) return Damaged(frame, data, kLength, *bad, FrameOp::Take);
    frame.op = FrameOp::Take;
    frame.source = source;
    frame.destination = destination;
    return read::Clean(frame, data, kLength);
}

}  // namespace

const FrameFormat& NVisionFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanNVision, "\xFF", kLength);
    return format;
}

}  // namespace kvl
