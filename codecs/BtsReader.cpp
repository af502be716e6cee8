#include "BtsReader.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kTakeLength = 9;
constexpr std::size_t kQueryLength = 6;
constexpr std::size_t kLongest = 16;

std::optional<std::string> ReadIndex(std::string_view what, std::string_view field,
                                     std::optional<int>& number) {
    const auto index = read::Dec3(field);
    if (!index) return std::string(what) + " field \"" + std::string(field) + "\" is not 3 digits";
    number = *index + 1;
    return std::nullopt;
}

Candidate ScanBts(std::string_view data, bool atEnd, bool) {
    if (data.size() >= 2 && data[1] != 'S' && data[1] != 'R') return read::NotAFrame();
    const read::Terminated line = read::UpTo(data, '\r', kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    ReadFrame frame;
    frame.op = length >= 2 && data[1] == 'R' ? FrameOp::Query : FrameOp::Take;
    const std::size_t expected = *frame.op == FrameOp::Take ? kTakeLength : kQueryLength;
    if (length != expected) {
        return Damaged(data, length,
                       read::Mismatch("length", std::to_string(length), std::to_string(expected)),
                       frame.op);
    }
    // The destination travels first.
    auto bad = ReadIndex("destination", data.substr(2, 3), frame.destination);
    if (!bad && *frame.op == FrameOp::Take) bad = ReadIndex("source", data.substr(5, 3), frame.source);
    if (bad) return Damaged(data, length, *bad, frame.op);
    return read::Clean(std::move(frame), data, length);
}

}  // namespace

const FrameFormat& BtsFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanBts, "Z", kLongest);
    return format;
}

}  // namespace kvl
