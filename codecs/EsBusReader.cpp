#include "EsBusReader.h"

#include "EsBus.h"
#include "FrameScan.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

// The bytes that never change after the first two: the rest of the head and the 00 before
// the source and before the destination, each with its place.
std::optional<std::string> FixedBytes(std::string_view data) {
    auto bad = read::FixedBytes(data, kEsBusHead, 2);
    for (std::size_t at : {kEsBusSourceAt - 1, kEsBusDestinationAt - 1}) {
        if (!bad && data[at] != '\0') {
            bad = read::Mismatch("byte " + std::to_string(at + 1), ByteText(ByteAt(data, at)),
                                 ByteText(0));
        }
    }
    return bad;
}

Candidate ScanEsBus(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kEsBusHead[1]) return read::NotAFrame();
    if (auto shortFrame = read::FixedLength(data, kEsBusLength, atEnd)) return *shortFrame;
    if (auto bad = FixedBytes(data)) return Damaged(frame, data, kEsBusLength, *bad, FrameOp::Take);
    const unsigned checksum = ByteAt(data, kEsBusLength - 1);
    if (auto bad = read::ChecksumMismatch(checksum, EsBusChecksum(data))) {
        return Damaged(frame, data, kEsBusLength, *bad, FrameOp::Take);
    }
    const int level = ByteAt(data, kEsBusLevelAt);
    const int source = ByteAt(data, kEsBusSourceAt);
    const int destination = ByteAt(data, kEsBusDestinationAt);
    auto bad = read::OutOfRange("level", level, kFrameLevelCount);
    if (!bad) bad = read::OutOfRange("source", source, kEsBusTakeRange.maxSource);
    if (!bad) bad = read::OutOfRange("destination", destination, kEsBusTakeRange.maxDestination);
    if (bad) return Damaged(frame, data, kEsBusLength, *bad, FrameOp::Take);
    frame.op = FrameOp::Take;
    frame.selectLevel(level);
    frame.source = source;
    frame.destination = destination;
    return read::Clean(frame, data, kEsBusLength);
}

}  // namespace

const FrameSyntax& EsBusFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanEsBus, kEsBusHead.substr(0, 1), kEsBusLength);
    return format;
}

}  // namespace kvl
