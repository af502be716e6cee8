#include "VideoQuipReader.h"

#include "VideoQuip.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

// A frame starts with one of the two command bytes: A1 Take, C1 Query.
constexpr char kQuery = static_cast<char>(0xC1);

Candidate ScanVideoQuip(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data[0] == kQuery) {
        frame.op = FrameOp::Query;
        return read::Clean(frame, data, 1);
    }
    if (auto shortFrame = read::FixedLength(data, 3, atEnd)) return *shortFrame;
    const unsigned first = static_cast<unsigned char>(data[1]);
    const unsigned second = static_cast<unsigned char>(data[2]);
    if (first != second) {
        return Damaged(frame, data, 3,
                       "source bytes " + ByteText(first) + " and " + ByteText(second) + " differ",
                       FrameOp::Take);
    }
    if (auto bad =
            read::OutOfRange("source", static_cast<int>(first), kVideoQuipTakeRange.maxSource)) {
        return Damaged(frame, data, 3, *bad, FrameOp::Take);
    }
    frame.op = FrameOp::Take;
    frame.source = static_cast<int>(first);
    return read::Clean(frame, data, 3);
}

}  // namespace

const FrameFormat& VideoQuipFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanVideoQuip, "\xA1\xC1", 3);
    return format;
}

}  // namespace kvl
