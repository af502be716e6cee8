#include "FrameRows.h"

#include <charconv>

#include "FrameDescription.h"
#include "HexDump.h"

namespace kvl::cli {

namespace {

void AppendDecimal(std::string& out, long long value) {
    if (value >= 0 && value < 10) {
        out += static_cast<char>('0' + value);
        return;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// ,"key": (the keys are plain ASCII and need no escaping)
void AppendKey(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void AppendText(std::string& out, std::string_view key, std::string_view latin1) {
    AppendKey(out, key);
    AppendJsonString(out, latin1);
}

void AppendNumber(std::string& out, std::string_view key, long long value) {
    AppendKey(out, key);
    AppendDecimal(out, value);
}

void AppendTexts(std::string& out, std::string_view key, const std::vector<std::string>& texts) {
    AppendKey(out, key);
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        AppendJsonString(out, texts[i]);
    }
    out += ']';
}

// The selected levels, or each selected level's source, as a JSON list.
template <typename Value>
void AppendLevelNumbers(std::string& out, std::string_view key, const ReadFrame& frame,
                        Value value) {
    AppendKey(out, key);
    out += '[';
    bool any = false;
    for (int level = 1; level <= kFrameLevelCount; ++level) {
        if (!frame.levelSelected(level)) continue;
        if (any) out += ',';
        AppendDecimal(out, value(level));
        any = true;
    }
    out += ']';
}

}  // namespace

void AppendOpenFrameJson(std::string& out, const ProtocolInfo& protocol, const ReadFrame& frame) {
    out += "{\"protocol\":";
    AppendJsonString(out, protocol.name);
    if (frame.op) AppendText(out, "op", FrameOpName(*frame.op));
    if (frame.op == FrameOp::Other) {
        AppendText(out, "command", frame.command);
        AppendTexts(out, "fields", frame.fields);
    } else if (frame.clean()) {
        if (frame.source) AppendNumber(out, "source", *frame.source);
        if (frame.destination) AppendNumber(out, "destination", *frame.destination);
        if (frame.hasLevels) {
            AppendLevelNumbers(out, "levels", frame, [](int level) { return level; });
            if (frame.levelSources) {
                AppendLevelNumbers(out, "sources", frame,
                                   [&](int level) { return (*frame.levelSources)[level - 1]; });
            }
        }
        if (frame.sourceLabel) AppendText(out, "source_label", *frame.sourceLabel);
        if (frame.destinationLabel) AppendText(out, "destination_label", *frame.destinationLabel);
        if (frame.matrix) AppendNumber(out, "matrix", *frame.matrix);
        if (!frame.fields.empty()) AppendTexts(out, "extra_fields", frame.fields);
    }
    AppendKey(out, "bytes");
    out += '"';
    AppendHexBytes(out, frame.bytes);
    out += '"';
    if (frame.unframed) {
        AppendKey(out, "damaged");
        out += '"';
        AppendDecimal(out, static_cast<long long>(frame.bytes.size()));
        out += frame.bytes.size() == 1 ? " byte belongs" : " bytes belong";
        out += " to no frame\"";
    } else if (!frame.clean()) {
        AppendText(out, "damaged", frame.damaged);
    }
}

JsonObject FrameJson(const ProtocolInfo& protocol, const ReadFrame& frame) {
    std::string open;
    AppendOpenFrameJson(open, protocol, frame);
    return JsonObject(std::move(open));
}

void AppendFrameText(std::string& out, const ReadFrame& frame) {
    AppendFrameDescription(out, frame);
    out += "  [";
    AppendHexBytes(out, frame.bytes);
    out += ']';
}

std::string FrameText(const ReadFrame& frame) {
    std::string text;
    AppendFrameText(text, frame);
    return text;
}

}  // namespace kvl::cli
