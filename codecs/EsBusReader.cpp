#include "EsBusReader.h"

#include "EsBus.h"
#include "Fields.h"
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

// A frame: STX, the count of the bytes that follow before the checksum, those bytes, and the
// two's complement of the count and those bytes. The take is one command of that form.
constexpr std::size_t kLongestCount = 32;

Candidate ScanEsBus(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() < 2) return atEnd ? read::NotAFrame() : read::NeedMore();
    const std::size_t count = ByteAt(data, 1);
    if (count == 0 || count > kLongestCount) return read::NotAFrame();
    const std::size_t length = count + 3;
    if (auto shortFrame = read::FixedLength(data, length, atEnd)) return *shortFrame;
    const bool take = count >= kEsBusLength - 3 && data.substr(2, 2) == kEsBusHead.substr(2);
    const std::optional<FrameOp> op = take ? std::optional(FrameOp::Take) : std::nullopt;
    const unsigned checksum = ByteAt(data, length - 1);
    if (auto bad =
            read::ChecksumMismatch(checksum, TwosComplementChecksum(data.substr(1, count + 1)))) {
        return Damaged(frame, data, length, *bad, op);
    }
    if (!take) {
        return read::Other(frame, data, length, ByteText(ByteAt(data, 2)),
                           read::ByteFields(data.substr(3, count - 1)));
    }
    if (auto bad = FixedBytes(data)) return Damaged(frame, data, length, *bad, FrameOp::Take);
    const int level = ByteAt(data, kEsBusLevelAt);
    const int source = ByteAt(data, kEsBusSourceAt);
    const int destination = ByteAt(data, kEsBusDestinationAt);
    auto bad = read::OutOfRange("level", level, kFrameLevelCount);
    if (!bad) bad = read::OutOfRange("source", source, kEsBusTakeRange.maxSource);
    if (!bad) bad = read::OutOfRange("destination", destination, kEsBusTakeRange.maxDestination);
    if (bad) return Damaged(frame, data, length, *bad, FrameOp::Take);
    frame.op = FrameOp::Take;
    frame.selectLevel(level);
    frame.source = source;
    frame.destination = destination;
    // Bytes past those of the take this program sends.
    frame.fields = read::ByteFields(data.substr(kEsBusLength - 1, length - kEsBusLength));
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& EsBusFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanEsBus, kEsBusHead.substr(0, 1), kLongestCount + 3);
    return format;
}

}  // namespace kvl
