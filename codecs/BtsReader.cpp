#include "BtsReader.h"

#include "Bts.h"
#include "FrameScan.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kLongest = 16;

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

Candidate ScanBts(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    // "Z" and a capital letter start every command.
    if (data.size() >= 2 && !IsCapital(data[1])) return read::NotAFrame();
    const read::Terminated line = read::UpTo(data, kBtsEnd, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    if (length < 3) return Damaged(frame, data, length, "frame too short");
    const std::string_view text = data.substr(0, length - 1);
    // A head inside the line is a frame that was cut there.
    if (text.find(kBtsTakeHead[0], 1) != std::string_view::npos) {
        return Damaged(frame, data, length, "a new frame starts inside the line");
    }
    if (text[1] != kBtsTakeHead[1] && text[1] != kBtsQueryHead[1]) {
        // A command this program does not build, or the router's answer.
        return read::Other(frame, data, length, read::FieldText(text.substr(0, 2)),
                           read::FixedFields(text.substr(2), 3));
    }
    frame.op = text[1] == kBtsQueryHead[1] ? FrameOp::Query : FrameOp::Take;
    const std::size_t expected = *frame.op == FrameOp::Take ? kBtsTakeLength : kBtsQueryLength;
    if (length < expected) {
        return Damaged(frame, data, length, read::LengthMismatch(length, expected), frame.op);
    }
    // The destination travels first.
    auto bad = read::Dec3Field("destination", data.substr(2, 3), 1, frame.destination);
    if (!bad && *frame.op == FrameOp::Take)
        bad = read::Dec3Field("source", data.substr(5, 3), 1, frame.source);
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    // Fields past those this program sends.
    frame.fields = read::FixedFields(text.substr(expected - 1), 3);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& BtsFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanBts, kBtsTakeHead.substr(0, 1), kLongest, kBtsEnd);
    return format;
}

}  // namespace kvl
