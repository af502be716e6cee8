/*
 * Turns read frames into one-line text by writing characters straight into a buffer sized
 * beforehand. DescriptionRoom gives an upper bound for one frame, and WriteFrameDescription fills
 * the row and returns its end. AppendFrameDescription joins the two on a string, and DescribeFrame
 * and DescribeFrames build on it. A caller with its own buffer must ask for the room first,
 * because the writer is handed no limit to check against.
 */
#include "FrameDescription.h"

#include "CommandRecord.h"
#include "RowWriter.h"

namespace kvl {

namespace {

template <std::size_t N>
void PutFields(RowWriter& text, const char (&name)[N], const std::vector<std::string>& fields) {
    // Without fields even the name is left out, so a take with nothing extra ends after its last
    // part.
    if (fields.empty()) return;
    text.put(' ');
    text.put(name);
    for (const std::string& field : fields) {
        text.put(" \"");
        text.put(field);
        text.put('"');
    }
}

// `part` is the name with the blanks around it: " source ".
template <std::size_t N>
void PutNumber(RowWriter& text, const char (&part)[N], const std::optional<int>& value) {
    if (!value) return;
    text.put(part);
    text.decimal(*value);
}

// `part` is the name with its blank before and its opening quote: " source label \"".
template <std::size_t N>
void PutLabel(RowWriter& text, const char (&part)[N], const std::optional<std::string>& label) {
    if (!label) return;
    text.put(part);
    text.put(*label);
    text.put('"');
}

// The selected levels, or each selected level's source, separated by commas; "none" for none.
template <typename Value>
void PutLevelList(RowWriter& text, const ReadFrame& frame, Value value) {
    bool any = false;
    for (int level = 1; level <= kFrameLevelCount; ++level) {
        if (!frame.levelSelected(level)) continue;
        // The comma goes before each entry but the first, so levels that are not selected leave no
        // gap: sources 7 on level 1 and 9 on level 3 give "7,9".
        if (any) text.put(',');
        text.decimal(value(level));
        any = true;
    }
    if (!any) text.put("none");
}

std::size_t FieldsRoom(const std::vector<std::string>& fields) {
    std::size_t room = 0;
    // The 3 is the blank and two quotes PutFields sets around a field: "00" and "0B" need 2 + 3
    // each, 10 in all.
    for (const std::string& field : fields) room += field.size() + 3;
    return room;
}

}  // namespace

std::string DescribeFrames(const FrameSyntax& format, std::string_view bytes) {
    std::string text;
    for (const ReadFrame& frame : ReadFrames(format, bytes)) {
        if (!text.empty()) text += "; ";
        AppendFrameDescription(text, frame);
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
    const std::size_t start = text.size();
    // Growing comes before data() is taken, since a resize may move the characters.
    text.resize(start + DescriptionRoom(frame));
    const char* end = WriteFrameDescription(text.data() + start, frame);
    // The end is measured from the beginning of the string, so the text already there stays and
    // only the unused room is cut off.
    text.resize(static_cast<std::size_t>(end - text.data()));
}

std::size_t DescriptionRoom(const ReadFrame& frame) {
    // The fixed words and numbers of the longest row (a take with every part, eight levels
    // and eight sources) stay well within this.
    constexpr std::size_t kFixedRoom = 400;
    // Every text of variable length that a row can print must be counted here; a new one left out
    // could run past the buffer.
    return kFixedRoom + frame.damaged.size() + frame.command.size() +
           (frame.sourceLabel ? frame.sourceLabel->size() : 0) +
           (frame.destinationLabel ? frame.destinationLabel->size() : 0) + FieldsRoom(frame.fields);
}

char* WriteFrameDescription(char* out, const ReadFrame& frame) {
    RowWriter text{out};
    if (frame.unframed) {
        text.put("not a frame: ");
        text.decimal(static_cast<long long>(frame.bytes.size()));
        text.put(frame.bytes.size() == 1 ? " byte" : " bytes");
        return text.at;
    }
    // Tested before the operation, so a damaged frame shows its reason and none of its numbers.
    // The operation is named when known: "damaged take: checksum 3F, expected 40".
    if (!frame.clean()) {
        text.put("damaged");
        if (frame.op) {
            text.put(' ');
            text.putWord(WordOf(*frame.op).text, WordOf(*frame.op).length);
        }
        text.put(": ");
        text.put(frame.damaged);
        return text.at;
    }
    if (frame.op == FrameOp::Other) {
        text.put("frame: command ");
        text.put(frame.command);
        PutFields(text, "fields", frame.fields);
        return text.at;
    }
    if (frame.op) text.putWord(WordOf(*frame.op).text, WordOf(*frame.op).length);
    PutNumber(text, " source ", frame.source);
    PutNumber(text, " destination ", frame.destination);
    if (frame.hasLevels) {
        text.put(" levels ");
        // The level bits are the index, level 1 lowest: levels 1 and 3 are 5, which finds "1,3".
        const LevelListWord& list = kLevelLists[frame.levels];
        if (list.length == 0) {
            text.put("none");
        } else {
            text.putWord(list.text, list.length);
        }
        if (frame.levelSources) {
            text.put(" sources ");
            // Levels count from 1 and the array from 0.
            PutLevelList(text, frame, [&](int level) { return (*frame.levelSources)[level - 1]; });
        }
    }
    PutLabel(text, " source label \"", frame.sourceLabel);
    PutLabel(text, " destination label \"", frame.destinationLabel);
    PutNumber(text, " matrix ", frame.matrix);
    PutFields(text, "extra fields", frame.fields);
    return text.at;
}

}  // namespace kvl
