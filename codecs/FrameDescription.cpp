#include "FrameDescription.h"

#include <charconv>

#include "CommandRecord.h"

namespace kvl {

namespace {

void AppendDecimal(std::string& text, long long value) {
    if (value >= 0 && value < 10) {
        text += static_cast<char>('0' + value);
        return;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

// `part` is the name with the blanks around it: " source ".
void AppendNumber(std::string& text, std::string_view part, const std::optional<int>& value) {
    if (!value) return;
    text += part;
    AppendDecimal(text, *value);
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

// `part` is the name with its blank before and its opening quote: " source label \"".
void AppendLabel(std::string& text, std::string_view part,
                 const std::optional<std::string>& label) {
    if (!label) return;
    text += part;
    text += *label;
    text += '"';
}

// The selected levels, or each selected level's source, separated by commas; "none" for none.
template <typename Value>
void AppendLevelList(std::string& text, const ReadFrame& frame, Value value) {
    bool any = false;
    for (int level = 1; level <= kFrameLevelCount; ++level) {
        if (!frame.levelSelected(level)) continue;
        if (any) text += ',';
        AppendDecimal(text, value(level));
        any = true;
    }
    if (!any) text += "none";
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
    std::string text;
    AppendFrameDescription(text, frame);
    return text;
}

void AppendFrameDescription(std::string& text, const ReadFrame& frame) {
    if (frame.unframed) {
        text += "not a frame: ";
        AppendDecimal(text, static_cast<long long>(frame.bytes.size()));
        text += frame.bytes.size() == 1 ? " byte" : " bytes";
        return;
    }
    if (!frame.clean()) {
        text += "damaged";
        if (frame.op) {
            text += ' ';
            text += FrameOpName(*frame.op);
        }
        text += ": ";
        text += frame.damaged;
        return;
    }
    if (frame.op == FrameOp::Other) {
        text += "frame: command ";
        text += frame.command;
        AppendFields(text, "fields", frame.fields);
        return;
    }
    if (frame.op) text += FrameOpName(*frame.op);
    AppendNumber(text, " source ", frame.source);
    AppendNumber(text, " destination ", frame.destination);
    if (frame.hasLevels) {
        text += " levels ";
        AppendLevelList(text, frame, [](int level) { return level; });
        if (frame.levelSources) {
            text += " sources ";
            AppendLevelList(text, frame,
                            [&](int level) { return (*frame.levelSources)[level - 1]; });
        }
    }
    AppendLabel(text, " source label \"", frame.sourceLabel);
    AppendLabel(text, " destination label \"", frame.destinationLabel);
    AppendNumber(text, " matrix ", frame.matrix);
    AppendFields(text, "extra fields", frame.fields);
}

}  // namespace kvl
