#include "SonyReader.h"

#include "FrameScan.h"
#include "Sony.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

Candidate ScanSony(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kSonyHead[1]) return read::NotAFrame();
    if (auto shortFrame = read::FixedLength(data, kSonyLength, atEnd)) return *shortFrame;
    const unsigned checksum = ByteAt(data, kSonyLength - 1);
    auto bad = read::FixedBytes(data, kSonyHead, 2);
    if (!bad) bad = read::ChecksumMismatch(checksum, SonyChecksum(data));
    if (bad) return Damaged(frame, data, kSonyLength, *bad, FrameOp::Take);
    frame.op = FrameOp::Take;
    const int source = ByteAt(data, kSonySourceAt);
    const int destination = ByteAt(data, kSonyDestinationAt);
    bad = read::OutOfRange("source", source, kSonyTakeRange.maxSource);
    if (!bad) bad = read::OutOfRange("destination", destination, kSonyTakeRange.maxDestination);
    if (bad) return Damaged(frame, data, kSonyLength, *bad, FrameOp::Take);
    frame.source = source;
    frame.destination = destination;
    return read::Clean(frame, data, kSonyLength);
}

}  // namespace

const FrameSyntax& SonyFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanSony, kSonyHead.substr(0, 1), kSonyLength);
    return format;
}

}  // namespace kvl
