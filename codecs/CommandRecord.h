#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kvl {

// The four router commands.
enum class Operation { Take, Lock, Unlock, Query };

// What each command is called: the letter it writes at the head of the record, its name as the
// window's buttons and notices give it, and its word as --op, JSON and the frame readers'
// descriptions write it.
struct OperationNames {
    Operation op;
    char letter;
    std::string_view name;
    std::string_view word;
};
inline constexpr std::array<OperationNames, 4> kOperationNames{{
    {Operation::Take, 'C', "Take", "take"},
    {Operation::Lock, 'L', "Lock", "lock"},
    {Operation::Unlock, 'U', "Unlock", "unlock"},
    {Operation::Query, 'S', "Query", "query"},
}};

constexpr const OperationNames& NamesOf(Operation op) {
    return kOperationNames[static_cast<std::size_t>(op)];
}
// 'C', 'L', 'U' or 'S'.
constexpr char OpLetter(Operation op) {
    return NamesOf(op).letter;
}
// "Take", "Lock", "Unlock" or "Query": the command as the window names it.
constexpr std::string_view CommandName(Operation op) {
    return NamesOf(op).name;
}
// "take", "lock", "unlock" or "query".
constexpr std::string_view CommandWord(Operation op) {
    return NamesOf(op).word;
}

// The 35-character fixed-width text that describes one command:
//   1 Op, 2 space, 3-10 LevelFlags, 11-14 SourceNumber, 15-18 DestinationNumber,
//   19-26 SourceLabel, 27-34 DestinationLabel, 35 space.
// Every encoder reads its fields from here and nothing else.
class CommandRecord {
  public:
    static constexpr std::size_t kLength = 35;
    static constexpr std::size_t kLabelWidth = 8;
    // A label box holds 9 characters; the record keeps the first 8.
    static constexpr std::size_t kLabelBoxLength = 9;
    static constexpr int kLevelCount = 8;

    // Builds the record from the window's inputs. Number texts longer than four characters
    // are cut to four; labels lose their leading and trailing spaces and are cut to eight
    // characters. Labels are taken byte for byte (one byte per character).
    static CommandRecord Build(Operation op, const std::array<bool, kLevelCount>& levels,
                               std::string_view sourceNumber, std::string_view destinationNumber,
                               std::string_view sourceLabel, std::string_view destinationLabel);

    // Wraps an existing record text; it is padded with spaces or cut to 35 characters.
    explicit CommandRecord(std::string text);

    const std::string& text() const { return text_; }

    char op() const { return text_[0]; }
    std::string_view levelFlags() const { return std::string_view(text_).substr(2, 8); }
    // Level 1 to 8 is selected when its flag is "1".
    bool levelSelected(int level) const;
    // The number fields read as decimal integers, the way the codecs read them.
    int sourceNumber() const;
    int destinationNumber() const;
    // The label fields without their leading and trailing spaces (0 to 8 characters).
    std::string sourceLabel() const;
    std::string destinationLabel() const;

  private:
    std::string text_;
};

// A character a label may hold: printable Latin-1, so that it is exactly one byte on the
// line. Control characters and anything beyond Latin-1 would change a field's width or a
// checksum.
bool IsLabelCharacter(char32_t c);

// Removes leading and trailing space characters (only 0x20, nothing else).
std::string_view TrimSpaces(std::string_view text);

}  // namespace kvl
