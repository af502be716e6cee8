/*
 * Puts frames that have been read into one line of text. DescribeFrames runs the bytes through
 * ReadFrames and joins what DescribeFrame says of each frame. DescribeFrame settles the special
 * forms first, which are unframed bytes, damaged frames and unknown commands, and returns early
 * for them. For other frames it builds the line in a fixed order, and the Append helpers add a
 * part with its own leading space or leave the text untouched when the value is absent.
 */
#include "FrameDescription.h"

#include "CommandRecord.h"

namespace kvl {

namespace {

void AppendNumber(std::string& text, std::string_view name, const std::optional<int>& value) {
    // Absence is tested, not zero: a matrix number of 0 still prints as "matrix 0".
    if (!value) return;
    text += ' ';
    text += name;
    text += ' ';
    text += std::to_string(*value);
}

void AppendFields(std::string& text, std::string_view name,
                  const std::vector<std::string>& fields) {
    if (fields.empty()) return;
    text += ' ';
    text += name;
    for (const std::string& field : fields) {
        text += " \"";
        text += field;
        text += '"';
    }
}

void AppendLabel(std::string& text, std::string_view name,
                 const std::optional<std::string>& label) {
    // A label that is present but empty still prints, as a pair of quotes.
    if (!label) return;
    text += ' ';
    text += name;
    text += " \"";
    text += *label;
    text += '"';
}

}  // namespace

std::string_view FrameOpName(FrameOp op) {
    switch (op) {
        case FrameOp::Take:
            return CommandWord(Operation::Take);
        case FrameOp::Lock:
            return CommandWord(Operation::Lock);
        case FrameOp::Unlock:
            return CommandWord(Operation::Unlock);
        case FrameOp::Query:
            return CommandWord(Operation::Query);
        case FrameOp::Ack:
            return "ack";
        case FrameOp::Nak:
            return "nak";
        case FrameOp::Status:
            return "status";
        case FrameOp::Other:
            return "other";
    }
    return "";
}

std::string DescribeFrames(const FrameSyntax& format, std::string_view bytes) {
    std::string text;
    for (const ReadFrame& frame : ReadFrames(format, bytes)) {
        if (!text.empty()) text += "; ";
        text += DescribeFrame(frame);
    }
    return text;
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

std::string DescribeFrame(const ReadFrame& frame) {
    // Has to come before the damage test: the reader gives unframed bytes a damage text as well.
    if (frame.unframed) return "not a frame: " + Plural(frame.bytes.size(), "byte", "bytes");
    std::string text;
    if (!frame.clean()) {
        text = "damaged";
        // A scanner may know the command before it finds the damage. Only the command is named
        // then; numbers from a damaged frame are left out.
        if (frame.op) {
            text += ' ';
            text += FrameOpName(*frame.op);
        }
        text += ": ";
        text += frame.damaged;
        return text;
    }
    // False as well when no command is set, since an empty optional equals no value.
    if (frame.op == FrameOp::Other) {
        text = "frame: command ";
        text += frame.command;
        AppendFields(text, "fields", frame.fields);
        return text;
    }
    if (frame.op) text = FrameOpName(*frame.op);
    AppendNumber(text, "source", frame.source);
    AppendNumber(text, "destination", frame.destination);
    if (frame.hasLevels) {
        text += " levels ";
        std::string list;
        for (int level = 1; level <= kFrameLevelCount; ++level) {
            if (!frame.levelSelected(level)) continue;
            if (!list.empty()) list += ',';
            list += std::to_string(level);
        }
        // A frame that carries levels but selects none says "levels none"; one without level data
        // omits the word.
        text += list.empty() ? "none" : list;
        if (frame.levelSources) {
            text += " sources ";
            std::string sources;
            for (int level = 1; level <= kFrameLevelCount; ++level) {
                // Skips the same levels as the list above, so both lists match by position: levels
                // 1 and 3 with sources 5 and 7 give "levels 1,3 sources 5,7".
                if (!frame.levelSelected(level)) continue;
                if (!sources.empty()) sources += ',';
                sources += std::to_string((*frame.levelSources)[level - 1]);
            }
            text += sources.empty() ? "none" : sources;
        }
    }
    AppendLabel(text, "source label", frame.sourceLabel);
    AppendLabel(text, "destination label", frame.destinationLabel);
    AppendNumber(text, "matrix", frame.matrix);
    AppendFields(text, "extra fields", frame.fields);
    return text;
}

}  // namespace kvl
