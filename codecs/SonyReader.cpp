#include "SonyReader.h"

#include "Fields.h"
#include "FrameScan.h"
#include "Sony.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

// A frame: STX, the count of the bytes that follow before the checksum, those bytes, and the
// two's complement of the count and those bytes. The take is one command of that form.
constexpr std::size_t kLongestCount = 32;

Candidate ScanSony(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() < 2) return atEnd ? read::NotAFrame() : read::NeedMore();
    const std::size_t count = ByteAt(data, 1);
    if (count == 0 || count > kLongestCount) return read::NotAFrame();
    const std::size_t length = count + 3;
    if (auto shortFrame = read::FixedLength(data, length, atEnd)) return *shortFrame;
    const bool take =
        count >= kSonyLength - 3 && data.substr(2, kSonyHead.size() - 2) == kSonyHead.substr(2);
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
    frame.op = FrameOp::Take;
    const int source = ByteAt(data, kSonySourceAt);
    const int destination = ByteAt(data, kSonyDestinationAt);
    auto bad = read::OutOfRange("source", source, kSonyTakeRange.maxSource);
    if (!bad) bad = read::OutOfRange("destination", destination, kSonyTakeRange.maxDestination);
    if (bad) return Damaged(frame, data, length, *bad, FrameOp::Take);
    frame.source = source;
    frame.destination = destination;
    // Bytes past those of the take this program sends.
    frame.fields = read::ByteFields(data.substr(kSonyLength - 1, length - kSonyLength));
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& SonyFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanSony, kSonyHead.substr(0, 1), kLongestCount + 3);
    return format;
}

}  // namespace kvl
