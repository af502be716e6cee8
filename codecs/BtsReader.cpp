#include "BtsReader.h"

#include "Bts.h"
#include "FrameScan.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kLongest = 16;

Candidate ScanBts(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kBtsTakeHead[1] && data[1] != kBtsQueryHead[1]) {
        return read::NotAFrame();
    }
    const read::Terminated line = read::UpTo(data, kBtsEnd, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    frame.op = length >= 2 && data[1] == kBtsQueryHead[1] ? FrameOp::Query : FrameOp::Take;
    const std::size_t expected = *frame.op == FrameOp::Take ? kBtsTakeLength : kBtsQueryLength;
    if (length != expected) {
        return Damaged(frame, data, length, read::LengthMismatch(length, expected), frame.op);
    }
    // The destination travels first.
    auto bad = read::Dec3Field("destination", data.substr(2, 3), 1, frame.destination);
    if (!bad && *frame.op == FrameOp::Take)
        bad = read::Dec3Field("source", data.substr(5, 3), 1, frame.source);
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& BtsFrames() {
    static const FrameSyntax format = MakeFrameSyntax(ScanBts, kBtsTakeHead.substr(0, 1), kLongest);
    return format;
}

}  // namespace kvl
