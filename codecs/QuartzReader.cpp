#include "QuartzReader.h"

#include "FrameScan.h"
#include "Quartz.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kvl {

namespace {

using read::Damaged;

// A take with all eight level letters and two four-digit numbers is 2 + 8 + 4 + 1 + 4 + 1 = 20
// bytes.
constexpr std::size_t kLongest = 32;

// Each byte's level as its letter names it, 1 to 8; 0 for a byte that names none. Every
// frame's levels are read this way.
constexpr auto kLevelOfLetter = [] {
    std::array<int, 256> levels{};
    for (std::size_t i = 0; i < kQuartzLevelLetters.size(); ++i) {
        levels[static_cast<unsigned char>(kQuartzLevelLetters[i])] = static_cast<int>(i) + 1;
    }
    return levels;
}();

std::optional<std::string> ReadNumber(std::string_view what, std::string_view field,
                                      std::optional<int>& number) {
    return read::NumberField(what, field, read::Decimal(field, 4), "a number", 0, number);
}

Candidate ScanQuartz(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    // A dot and a capital letter start every command.
    if (data.size() >= 2 && !(data[1] >= 'A' && data[1] <= 'Z')) return read::NotAFrame();
    const read::Terminated line = read::UpTo(data, kQuartzEnd, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    if (length < 3) return Damaged(frame, data, length, "frame too short");
    const std::string_view text = data.substr(0, length - 1);
    // Every frame starts with a dot: one inside the line is a frame that was cut there.
    if (text.find(kQuartzTakeHead[0], 1) != std::string_view::npos) {
        return Damaged(frame, data, length, "a new frame starts inside the line");
    }
    if (text[1] != kQuartzTakeHead[1] && text[1] != kQuartzQueryHead[1]) {
        // A command this program does not build, or the router's answer.
        return read::Other(frame, data, length, read::FieldText(text.substr(0, 2)),
                           read::SplitFields(text.substr(2), ','));
    }
    frame.op = text[1] == kQuartzTakeHead[1] ? FrameOp::Take : FrameOp::Query;
    frame.hasLevels = true;
    // Level letters in ascending order, then the destination.
    std::size_t i = 2;
    int previous = 0;
    for (; i < text.size() && !(text[i] >= '0' && text[i] <= '9'); ++i) {
        const int letter = kLevelOfLetter[static_cast<unsigned char>(text[i])] - 1;
        if (letter < 0) {
            return Damaged(frame, data, length,
                           std::string("level letter \"") + text[i] + "\" is not V or A to G",
                           frame.op);
        }
        const int level = static_cast<int>(letter) + 1;
        if (level <= previous)
            return Damaged(frame, data, length, "level letters out of order", frame.op);
        previous = level;
        frame.selectLevel(level);
    }
    const std::string_view numbers = text.substr(i);
    const std::size_t comma = numbers.find(',');
    std::optional<std::string> bad;
    std::size_t known = 1;
    if (*frame.op == FrameOp::Take) {
        if (comma == std::string_view::npos) {
            bad = "no comma between destination and source";
        } else {
            const std::size_t next = numbers.find(',', comma + 1);
            bad = ReadNumber("destination", numbers.substr(0, comma), frame.destination);
            if (!bad) {
                bad =
                    ReadNumber("source", numbers.substr(comma + 1, next - comma - 1), frame.source);
            }
            known = 2;
        }
    } else {
        bad = ReadNumber("destination", numbers.substr(0, comma), frame.destination);
    }
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    // Fields past those this program sends, a trailing comma's empty one included; most frames
    // have none, and nothing is made for them.
    std::size_t after = 0;
    for (std::size_t n = 0; n < known && after != std::string_view::npos; ++n) {
        after = numbers.find(',', after);
        if (after != std::string_view::npos) ++after;
    }
    if (after != std::string_view::npos) {
        const std::string_view extra = numbers.substr(after);
        if (extra.empty()) {
            frame.fields.emplace_back();
        } else {
            frame.fields = read::SplitFields(extra, ',');
        }
    }
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& QuartzFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanQuartz, kQuartzTakeHead.substr(0, 1), kLongest, kQuartzEnd);
    return format;
}

}  // namespace kvl
