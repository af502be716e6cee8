/*
 * Packs one router command into a fixed-width text and reads its fields back out. Build starts
 * from blanks and writes each input over its own columns; the number and label getters cut the
 * same columns out again and parse or trim them. Both sides share the position constants and rely
 * on the text being exactly kLength long, which the constructor enforces.
 */
#include "CommandRecord.h"

#include <algorithm>

namespace kvl {

namespace {

// Counted from 0, where the layout in the header counts from 1: column 3 there is position 2 here.
constexpr std::size_t kLevelFlagsPos = 2;
constexpr std::size_t kSourcePos = 10;
constexpr std::size_t kDestinationPos = 14;
constexpr std::size_t kSourceLabelPos = 18;
constexpr std::size_t kDestinationLabelPos = 26;
constexpr std::size_t kNumberWidth = 4;

void WriteAt(std::string& record, std::size_t pos, std::string_view text, std::size_t width) {
    // Replaces just as many blanks as it writes, so nothing after it moves: "12" in a number field
    // leaves two blanks behind it.
    record.replace(pos, std::min(text.size(), width), text.substr(0, width));
}

// Reads a decimal number field as the codecs do: leading blanks skipped, digits up to the
// first non-digit. A field without digits reads as 0.
int ReadNumber(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    // The callers pass four columns, at most 9999, so value cannot overflow.
    int value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

}  // namespace

// NamesOf indexes the table by the operation's value, so a row out of order would give a command
// the wrong letter.
static_assert(
    [] {
        for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
            if (static_cast<std::size_t>(kOperationNames[i].op) != i) return false;
        }
        return true;
    }(),
    "kOperationNames holds the commands in the order of Operation");

bool IsLabelCharacter(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
}

std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

CommandRecord CommandRecord::Build(Operation op, const std::array<bool, kLevelCount>& levels,
                                   std::string_view sourceNumber,
                                   std::string_view destinationNumber, std::string_view sourceLabel,
                                   std::string_view destinationLabel) {
    std::string record(kLength, ' ');
    record[0] = OpLetter(op);
    for (int i = 0; i < kLevelCount; ++i) record[kLevelFlagsPos + i] = levels[i] ? '1' : '0';
    WriteAt(record, kSourcePos, sourceNumber, kNumberWidth);
    WriteAt(record, kDestinationPos, destinationNumber, kNumberWidth);
    WriteAt(record, kSourceLabelPos, TrimSpaces(sourceLabel), kLabelWidth);
    WriteAt(record, kDestinationLabelPos, TrimSpaces(destinationLabel), kLabelWidth);
    return CommandRecord(std::move(record));
}

CommandRecord::CommandRecord(std::string text) : text_(std::move(text)) {
    // With a shorter text, the getters' substr would throw for a field that starts past its end.
    text_.resize(kLength, ' ');
}

bool CommandRecord::levelSelected(int level) const {
    // A level outside 1 to 8 counts as not selected; the range test has to come before the index.
    return level >= 1 && level <= kLevelCount && text_[kLevelFlagsPos + level - 1] == '1';
}

int CommandRecord::sourceNumber() const {
    return ReadNumber(std::string_view(text_).substr(kSourcePos, kNumberWidth));
}

int CommandRecord::destinationNumber() const {
    return ReadNumber(std::string_view(text_).substr(kDestinationPos, kNumberWidth));
}

std::string CommandRecord::sourceLabel() const {
    return std::string(TrimSpaces(std::string_view(text_).substr(kSourceLabelPos, kLabelWidth)));
}

std::string CommandRecord::destinationLabel() const {
    return std::string(
        TrimSpaces(std::string_view(text_).substr(kDestinationLabelPos, kLabelWidth)));
}

}  // namespace kvl
