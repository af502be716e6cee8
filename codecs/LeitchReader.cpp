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
    const std::string_view text = data.substr(0, length - 1);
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
    const std::string_view source = text.substr(comma + 1);
    auto bad =
        read::NumberField("destination", destination, read::Hex(destination, kLeitchNumberDigits),
                          "hexadecimal", 1, frame.destination);
    if (!bad) {
        bad = read::NumberField("source", source, read::Hex(source, kLeitchNumberDigits),
                                "hexadecimal", 1, frame.source);
    }
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& LeitchFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanLeitch, kLeitchHead.substr(0, 1), kLongest);
    return format;
}

}  // namespace kvl
