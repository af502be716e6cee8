#include "RossReader.h"

#include "FrameScan.h"
#include "Ross.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kLongest = 48;

Candidate ScanRoss(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    const read::Terminated line = read::UpTo(data, kRossEnd, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    frame.op = data[0] == kRossTakeHead ? FrameOp::Take : FrameOp::Query;
    const std::size_t expected = *frame.op == FrameOp::Take ? kRossTakeLength : kRossQueryLength;
    if (length != expected) {
        return Damaged(frame, data, length, read::LengthMismatch(length, expected), frame.op);
    }
    std::optional<std::string> bad;
    if (*frame.op == FrameOp::Take) {
        // Take addresses by index, destination first.
        bad = read::Dec3Field("destination", data.substr(1, 3), 1, frame.destination);
        if (!bad && data[4] != ',') bad = "no comma after the destination";
        if (!bad) bad = read::Dec3Field("source", data.substr(5, 3), 1, frame.source);
        if (!bad && data.substr(8, kRossUnusedFields.size()) != kRossUnusedFields) {
            bad = "the unused fields are not \",---\" seven times";
        }
    } else {
        // Query carries the destination number itself.
        bad = read::Dec3Field("destination", data.substr(1, 3), 0, frame.destination, 999);
    }
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& RossFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanRoss, std::string{kRossTakeHead, kRossQueryHead}, kLongest);
    return format;
}

}  // namespace kvl
