#include "NVisionReader.h"

#include "FrameScan.h"
#include "NVision.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

int Word(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) * 256 + static_cast<unsigned char>(data[at + 1]);
}

Candidate ScanNVision(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kNVisionHead[1]) return read::NotAFrame();
    if (auto shortFrame = read::FixedLength(data, kNVisionLength, atEnd)) return *shortFrame;
    const unsigned checksum = ByteAt(data, kNVisionLength - 1);
    auto bad = read::FixedBytes(data, kNVisionHead, 2);
    if (!bad) bad = read::ChecksumMismatch(checksum, NVisionChecksum(data));
    if (bad) return Damaged(frame, data, kNVisionLength, *bad, FrameOp::Take);
    const int source = Word(data, kNVisionSourceAt);
    const int destination = Word(data, kNVisionDestinationAt);
    bad = read::OutOfRange("source", source);
    if (!bad) bad = read::OutOfRange("destination", destination);
    if (bad) return Damaged(frame, data, kNVisionLength, *bad, FrameOp::Take);
    frame.op = FrameOp::Take;
    frame.source = source;
    frame.destination = destination;
    return read::Clean(frame, data, kNVisionLength);
}

}  // namespace

const FrameSyntax& NVisionFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanNVision, kNVisionHead.substr(0, 1), kNVisionLength);
    return format;
}

}  // namespace kvl
