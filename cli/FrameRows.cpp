#include "FrameRows.h"

#include "FrameDescription.h"
#include "HexDump.h"
#include "RowWriter.h"

#include <cstring>

namespace kvl::cli {

namespace {

// Writes a row's JSON members at a cursor; the keys are plain ASCII and need no escaping.
struct JsonWriter : RowWriter {
    template <std::size_t N>
    void key(const char (&name)[N]) {
        put(",\"");
        put(name);
        put("\":");
    }
    void text(std::string_view latin1) { at = WriteJsonString(at, latin1); }
    template <std::size_t N>
    void text(const char (&name)[N], std::string_view latin1) {
        key(name);
        text(latin1);
    }
    template <std::size_t N>
    void number(const char (&name)[N], long long value) {
        key(name);
        decimal(value);
    }
    template <std::size_t N>
    void texts(const char (&name)[N], const std::vector<std::string>& values) {
        key(name);
        put('[');
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) put(',');
            text(values[i]);
        }
        put(']');
    }
    // The selected levels, or each selected level's source, as a JSON list.
    template <std::size_t N, typename Value>
    void levelNumbers(const char (&name)[N], const ReadFrame& frame, Value value) {
        key(name);
        put('[');
        bool any = false;
        for (int level = 1; level <= kFrameLevelCount; ++level) {
            if (!frame.levelSelected(level)) continue;
            if (any) put(',');
            decimal(value(level));
            any = true;
        }
        put(']');
    }
};

// The most characters a frame's JSON members take: the keys and numbers, and each text at
// six characters a byte.
std::size_t JsonRoom(const ProtocolInfo& protocol, const ReadFrame& frame) {
    constexpr std::size_t kFixedRoom = 640;
    std::size_t texts = protocol.name.size() + frame.command.size() + frame.damaged.size() +
                        (frame.sourceLabel ? frame.sourceLabel->size() : 0) +
                        (frame.destinationLabel ? frame.destinationLabel->size() : 0);
    std::size_t fields = 0;
    for (const std::string& field : frame.fields) fields += JsonStringRoom(field) + 1;
    return kFixedRoom + 6 * texts + fields + 3 * frame.bytes.size();
}

}  // namespace

void AppendOpenFrameJson(RowBuffer& rows, const ProtocolInfo& protocol, const ReadFrame& frame) {
    JsonWriter out{{rows.room(JsonRoom(protocol, frame))}};
    // The head every row of the protocol starts with, escaped once for a run of its rows. The
    // names are the dispatch table's own, so the same name is the same characters.
    static thread_local const char* headName = nullptr;
    static thread_local std::size_t headNameSize = 0;
    static thread_local std::string head;
    constexpr std::size_t kHeadWord = 32;
    static thread_local char headWord[kHeadWord];
    if (headName != protocol.name.data() || headNameSize != protocol.name.size() || head.empty()) {
        headName = protocol.name.data();
        headNameSize = protocol.name.size();
        head = "{\"protocol\":" + JsonString(protocol.name);
        std::memset(headWord, 0, kHeadWord);
        std::memcpy(headWord, head.data(), std::min(head.size(), kHeadWord));
    }
    if (head.size() <= kHeadWord) {
        // Copied whole in one store: the room after it is far more than the word.
        std::memcpy(out.at, headWord, kHeadWord);
        out.at += head.size();
    } else {
        out.put(std::string_view(head));
    }
    if (frame.op) {
        // The operations' names are plain words and need no escaping.
        out.key("op");
        out.put('"');
        out.putWord(WordOf(*frame.op).text, WordOf(*frame.op).length);
        out.put('"');
    }
    if (frame.op == FrameOp::Other) {
        out.text("command", frame.command);
        out.texts("fields", frame.fields);
    } else if (frame.clean()) {
        if (frame.source) out.number("source", *frame.source);
        if (frame.destination) out.number("destination", *frame.destination);
        if (frame.hasLevels) {
            out.key("levels");
            out.put('[');
            out.putWord(kLevelLists[frame.levels].text, kLevelLists[frame.levels].length);
            out.put(']');
            if (frame.levelSources) {
                out.levelNumbers("sources", frame,
                                 [&](int level) { return (*frame.levelSources)[level - 1]; });
            }
        }
        if (frame.sourceLabel) out.text("source_label", *frame.sourceLabel);
        if (frame.destinationLabel) out.text("destination_label", *frame.destinationLabel);
        if (frame.matrix) out.number("matrix", *frame.matrix);
        if (!frame.fields.empty()) out.texts("extra_fields", frame.fields);
    }
    out.key("bytes");
    out.put('"');
    out.at = WriteHexBytes(out.at, frame.bytes);
    out.put('"');
    if (frame.unframed) {
        out.key("damaged");
        out.put('"');
        out.decimal(static_cast<long long>(frame.bytes.size()));
        out.put(frame.bytes.size() == 1 ? " byte belongs" : " bytes belong");
        out.put(" to no frame\"");
    } else if (!frame.clean()) {
        out.text("damaged", frame.damaged);
    }
    rows.done(out.at);
}

JsonObject FrameJson(const ProtocolInfo& protocol, const ReadFrame& frame) {
    RowBuffer rows;
    AppendOpenFrameJson(rows, protocol, frame);
    return JsonObject(std::string(rows.text()));
}

void AppendFrameText(RowBuffer& rows, const ReadFrame& frame) {
    char* at = rows.room(DescriptionRoom(frame) + 3 * frame.bytes.size() + 4);
    at = WriteFrameDescription(at, frame);
    RowWriter out{at};
    out.put("  [");
    out.at = WriteHexBytes(out.at, frame.bytes);
    out.put(']');
    rows.done(out.at);
}

std::string FrameText(const ReadFrame& frame) {
    RowBuffer rows;
    AppendFrameText(rows, frame);
    return std::string(rows.text());
}

}  // namespace kvl::cli
