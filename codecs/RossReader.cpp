#include "RossReader.h"

#include "FrameScan.h"
#include "Ross.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kLongest = 48;

Candidate ScanRoss(std::string_view data, bool atEnd, bool probing, ReadFrame& frame) {
    const bool known = data[0] == kRossTakeHead || data[0] == kRossQueryHead;
    // Inside a damaged frame only the heads this program knows are looked for.
    if (probing && !known) return read::NotAFrame();
    const read::Terminated line = read::UpTo(data, kRossEnd, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    const std::string_view text = data.substr(0, length - 1);
    if (!known) {
        // A command this program does not build, or the router's answer; a take or query head
        // inside it is a frame cut there.
        if (read::FindEither(text, kRossTakeHead, kRossQueryHead, 1) != std::string_view::npos) {
            return Damaged(frame, data, length, "a new frame starts inside the line");
        }
        // Only a line of Ross fields (numbers, commas, dashes) is told as a Ross command: a
        // line of any other text belongs to no frame.
        for (std::size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            if (!((c >= '0' && c <= '9') || c == ',' || c == '-')) return read::NotAFrame();
        }
        // A command this program does not build, or the router's answer.
        return read::Other(frame, data, length, read::FieldText(text.substr(0, 1)),
                           read::SplitFields(text.substr(1), ','));
    }
    frame.op = data[0] == kRossTakeHead ? FrameOp::Take : FrameOp::Query;
    const std::size_t expected = *frame.op == FrameOp::Take ? kRossTakeLength : kRossQueryLength;
    if (length < expected || (length > expected && text[expected - 1] != ',')) {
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
    // Fields past those this program sends.
    if (length > expected) frame.fields = read::SplitFields(text.substr(expected), ',');
    if (length > expected && frame.fields.empty()) frame.fields.emplace_back();
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& RossFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanRoss, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", kLongest, kRossEnd);
    return format;
}

}  // namespace kvl
