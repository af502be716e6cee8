#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "CommandRecord.h"
#include "FrameReader.h"

// Frames in the operator's words, for the line log, the companion and the simulated router.
namespace kvl {

// "take", "lock", "unlock", "query", "ack", "nak", "status", "other". In the header: every row
// read prints one.
constexpr std::string_view FrameOpName(FrameOp op) {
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

// Each operation's name in an 8-character word, and its length, for writers that copy a
// name in one store (RowWriter::putWord).
struct FrameOpWord {
    char text[8];
    std::size_t length;
};
inline constexpr std::array<FrameOpWord, 8> kFrameOpWords = [] {
    std::array<FrameOpWord, 8> words{};
    for (std::size_t op = 0; op < words.size(); ++op) {
        const std::string_view name = FrameOpName(static_cast<FrameOp>(op));
        for (std::size_t i = 0; i < name.size() && i < 8; ++i) words[op].text[i] = name[i];
        words[op].length = name.size();
    }
    return words;
}();
static_assert(static_cast<std::size_t>(FrameOp::Other) + 1 == kFrameOpWords.size());
inline const FrameOpWord& WordOf(FrameOp op) {
    return kFrameOpWords[static_cast<std::size_t>(op)];
}

// The selected levels of each level byte as text, "1,2,3" (empty for none), in a 16-character
// word and its length: a row copies its level list in one store instead of testing eight bits.
struct LevelListWord {
    char text[16];
    std::size_t length;
};
inline constexpr std::array<LevelListWord, 256> kLevelLists = [] {
    std::array<LevelListWord, 256> lists{};
    for (std::size_t levels = 0; levels < lists.size(); ++levels) {
        LevelListWord& list = lists[levels];
        for (int level = 1; level <= kFrameLevelCount; ++level) {
            if ((levels >> (level - 1) & 1) == 0) continue;
            if (list.length > 0) list.text[list.length++] = ',';
            list.text[list.length++] = static_cast<char>('0' + level);
        }
    }
    return lists;
}();

// "1 byte", "3 bytes".
std::string Plural(std::size_t count, std::string_view one, std::string_view many);

// The frame in the operator's words, one line: "take source 5 destination 12 levels 1,2,3",
// "ack", "frame: command 03 fields \"00\" \"0B\"", "damaged: checksum 3F, expected 40",
// "not a frame: 3 bytes". A known command's extra fields follow as "extra fields \"…\"".
std::string DescribeFrame(const ReadFrame& frame);
// The same, added to the end of `text`.
void AppendFrameDescription(std::string& text, const ReadFrame& frame);
// The same written at `out`, which has room for DescriptionRoom(frame) characters; returns the
// end. For a caller that writes many rows into one buffer.
std::size_t DescriptionRoom(const ReadFrame& frame);
char* WriteFrameDescription(char* out, const ReadFrame& frame);
// What a whole transmission or answer says, for a line log beside its hex: every frame of the
// bytes described and joined with "; ", such as "take source 5 destination 12 levels 1; ack".
std::string DescribeFrames(const FrameSyntax& format, std::string_view bytes);

}  // namespace kvl
