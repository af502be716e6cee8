#include "RossReader.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::string_view kUnusedFields = ",---,---,---,---,---,---,---";
constexpr std::size_t kTakeLength = 1 + 3 + 1 + 3 + kUnusedFields.size() + 1;
constexpr std::size_t kQueryLength = 5;
constexpr std::size_t kLongest = 48;

std::optional<std::string> ReadDec3(std::string_view what, std::string_view field, int offset,
                                    std::optional<int>& number) {
    const auto value = read::Dec3(field);
    if (!value) return std::string(what) + " field \"" + std::string(field) + "\" is not 3 digits";
    number = *value + offset;
    return std::nullopt;
}

Candidate ScanRoss(std::string_view data, bool atEnd, bool) {
    const read::Terminated line = read::UpTo(data, '\r', kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    ReadFrame frame;
    frame.op = data[0] == 'Z' ? FrameOp::Take : FrameOp::Query;
    const std::size_t expected = *frame.op == FrameOp::Take ? kTakeLength : kQueryLength;
    if (length != expected) {
        return Damaged(data, length,
                       read::Mismatch("length", std::to_string(length), std::to_string(expected)),
                       frame.op);
    }
    std::optional<std::string> bad;
    if (*frame.op == FrameOp::Take) {
        // Take addresses by index, destination first.
        bad = ReadDec3("destination", data.substr(1, 3), 1, frame.destination);
        if (!bad && data[4] != ',') bad = "no comma after the destination";
        if (!bad) bad = ReadDec3("source", data.substr(5, 3), 1, frame.source);
        if (!bad && data.substr(8, kUnusedFields.size()) != kUnusedFields) {
            bad = "the unused fields are not \",---\" seven times";
        }
    } else {
        // Query carries the destination number itself.
        bad = ReadDec3("destination", data.substr(1, 3), 0, frame.destination);
        if (!bad) bad = read::OutOfRange("destination", *frame.destination, 999);
    }
    if (bad) return Damaged(data, length, *bad, frame.op);
    return read::Clean(std::move(frame), data, length);
}

}  // namespace

const FrameFormat& RossFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanRoss, "ZR", kLongest);
    return format;
}

}  // namespace kvl
