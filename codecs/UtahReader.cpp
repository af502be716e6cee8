#include "UtahReader.h"

#include "ControlBytes.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::size_t kTakeLength = 10;
constexpr std::size_t kQueryLength = 6;
constexpr std::size_t kLongest = 16;

// Four level bits on 0x40.
std::optional<std::string> ReadLevelByte(unsigned value, int firstLevel, ReadFrame& frame) {
    if ((value & 0xF0) != 0x40) {
        return "level byte " + ByteText(value) + " is not 40 to 4F";
    }
    for (int bit = 0; bit < 4; ++bit) {
        if (value & (1u << bit)) frame.selectLevel(firstLevel + bit);
    }
    return std::nullopt;
}

Candidate ScanUtah(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data[0] == kEsc && data.size() >= 2 && data[1] != 'L') return read::NotAFrame();
    const read::Terminated line = read::UpTo(data, kCr, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    std::optional<std::string> bad;
    if (data[0] == kSoh) {
        frame.op = FrameOp::Take;
        if (length != kTakeLength)
            return Damaged(frame, data, length, read::LengthMismatch(length, kTakeLength),
                           frame.op);
        frame.hasLevels = true;
        bad = ReadLevelByte(static_cast<unsigned char>(data[1]), 1, frame);
        if (!bad) bad = ReadLevelByte(static_cast<unsigned char>(data[2]), 5, frame);
        if (!bad) bad = read::Dec3Field("source", data.substr(3, 3), 1, frame.source);
        if (!bad) bad = read::Dec3Field("destination", data.substr(6, 3), 1, frame.destination);
    } else {
        frame.op = FrameOp::Query;
        if (length != kQueryLength)
            return Damaged(frame, data, length, read::LengthMismatch(length, kQueryLength),
                           frame.op);
        bad = read::Dec3Field("destination", data.substr(2, 3), 1, frame.destination);
    }
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameFormat& UtahFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanUtah, "\x01\x1B", kLongest);
    return format;
}

}  // namespace kvl
