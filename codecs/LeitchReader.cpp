#include "LeitchReader.h"

#include <utility>

#include "FrameScan.h"
#include "Leitch.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kLongest = 32;

Candidate ScanLeitch(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    const read::Terminated line = read::UpTo(data, kLeitchEnd, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    // The CR counts in the frame's length but is left out of the text, so no field below can end
    // in it.
    const std::string_view text = data.substr(0, length - 1);
    // Every frame starts with "@": one inside the line is a frame that was cut there.
    if (text.find(kLeitchHead[0], 1) != std::string_view::npos) {
        return Damaged(frame, data, length, "a new frame starts inside the line");
    }
    // "@ ", the command up to its colon, its fields.
    if (text.starts_with(kLeitchHead.substr(0, 2)) &&
        text.substr(0, kLeitchHead.size()) != kLeitchHead) {
        // The text starts with "@ ", so a colon is at index 2 or later and the subtraction cannot
        // wrap. Without a colon, npos - 2 still reaches past the end and the whole rest is the
        // command.
        const std::string_view command = text.substr(2, text.find(':') - 2);
        const std::size_t colon = text.find(':');
        return read::Other(frame, data, length, read::FieldText(command),
                           colon == std::string_view::npos
                               ? std::vector<std::string>{}
                               : read::SplitFields(text.substr(colon + 1), ','));
    }
    if (text.substr(0, kLeitchHead.size()) != kLeitchHead) {
        std::string reason = "the line does not start with \"";
        reason += kLeitchHead;
        reason += '"';
        return Damaged(frame, data, length, std::move(reason));
    }
    const std::size_t slash = text.find('/');
    const std::size_t comma = text.find(',');
    if (slash == std::string_view::npos || comma == std::string_view::npos || comma < slash) {
        return Damaged(frame, data, length, "no \"/destination,source\" after the levels",
                       FrameOp::Take);
    }
    frame.op = FrameOp::Take;
    frame.hasLevels = true;
    // Starting at -1 lets level digit 0 come first. Digits must rise strictly, as LeitchTake
    // writes them: "02" selects levels 1 and 3, while "20" and "00" are refused. An empty list
    // passes with no level selected.
    int previous = -1;
    for (char c : text.substr(kLeitchHead.size(), slash - kLeitchHead.size())) {
        const int index = c - kLeitchFirstLevel;
        if (index < 0 || index > 7) {
            return Damaged(frame, data, length, std::string("level \"") + c + "\" is not 0 to 7",
                           frame.op);
        }
        if (index <= previous) {
            return Damaged(frame, data, length, "levels out of order", frame.op);
        }
        previous = index;
        frame.selectLevel(index + 1);
    }
    const std::string_view destination = text.substr(slash + 1, comma - slash - 1);
    const std::size_t next = text.find(',', comma + 1);
    const std::string_view source = text.substr(comma + 1, next - comma - 1);
    auto bad =
        read::NumberField("destination", destination, read::Hex(destination, kLeitchNumberDigits),
                          "hexadecimal", 1, frame.destination);
    if (!bad) {
        // Read only when the destination passed, so the reason names the first bad number.
        bad = read::NumberField("source", source, read::Hex(source, kLeitchNumberDigits),
                                "hexadecimal", 1, frame.source);
    }
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    // Fields past the source, a trailing comma's empty one included.
    if (next != std::string_view::npos)
        frame.fields = read::SplitFields(text.substr(next + 1), ',');
    if (next != std::string_view::npos && frame.fields.empty()) frame.fields.emplace_back();
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& LeitchFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanLeitch, kLeitchHead.substr(0, 1), kLongest, kLeitchEnd);
    return format;
}

}  // namespace kvl
