#include "Pesa.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "Fields.h"

namespace kvl {

namespace {

ByteString CloseFrame(ByteString frame) {
    frame += PesaChecksum(frame);
    frame += kPesaLineEnd;
    return frame;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Spaces, tabs and line feeds inside a number are skipped; CR and every other byte end it.
bool IsSkipped(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The decimal number at the start of the characters: an optional sign, then digits, with
// spaces, tabs and line feeds among them skipped. Anything else spells 0.
int SpelledNumber(std::string_view chars) {
    std::size_t i = 0;
    auto skip = [&] {
        while (i < chars.size() && IsSkipped(static_cast<unsigned char>(chars[i]))) ++i;
    };
    skip();
    bool negative = false;
    if (i < chars.size() && (chars[i] == '+' || chars[i] == '-')) {
        negative = chars[i] == '-';
        ++i;
    }
    int value = 0;
    for (skip(); i < chars.size() && IsDigit(static_cast<unsigned char>(chars[i])); skip()) {
        value = value * 10 + (chars[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

// The three-character number field at the 0-based index; characters past the end of the
// text are absent. "A" (upper case only) marks 1000 plus the two characters after it.
std::int16_t ReadField(std::string_view text, std::size_t index) {
    const std::string_view field =
        index < text.size() ? text.substr(index, kPesaFieldWidth) : std::string_view{};
    if (!field.empty() && field[0] == kPesaThousands) {
        return static_cast<std::int16_t>(1000 + SpelledNumber(field.substr(1)));
    }
    return static_cast<std::int16_t>(SpelledNumber(field));
}

}  // namespace

std::string PesaNumber(int value) {
    std::string text = std::to_string(value);
    if (value > 999) return kPesaThousands + text.substr(2, 2);
    if (value < 10) {
        text.insert(0, 2, '0');
    } else if (value < 100) {
        text.insert(0, 1, '0');
    }
    return text;
}

std::string PesaChecksum(std::string_view text) {
    const unsigned sum = ByteSum(text) % 256;
    return {static_cast<char>(0x30 + (sum >> 4)), static_cast<char>(0x30 + (sum & 0x0F))};
}

// Every level position is present; an unselected level carries "000". Levels 5 and 6 go
// out only for the six-level router.
ByteString PesaTake(const CommandRecord& record, int levelCount) {
    const std::string source = PesaNumber(record.sourceNumber());
    ByteString frame(1, kPesaTakeHead);
    frame += PesaNumber(record.destinationNumber());
    const int carried = levelCount > 4 ? 6 : 4;
    for (int level = 1; level <= carried; ++level) {
        frame += record.levelSelected(level) ? source : "000";
    }
    return CloseFrame(std::move(frame));
}

ByteString PesaQuery(const CommandRecord& record) {
    ByteString frame(1, kPesaQueryHead);
    frame += PesaNumber(record.destinationNumber());
    return CloseFrame(std::move(frame));
}

// The answer is read at fixed positions and nothing is checked: the destination at 1, a gap
// of two (four levels) or three (six levels) characters, then one field per level. A level
// whose field is not wholly in the text stays 0.
namespace {

struct AnswerLayout {
    std::size_t first;  // where the level 1 field starts, from 0
    int count;          // level fields
};

AnswerLayout LayoutFor(int levelCount) {
    return levelCount == 4 ? AnswerLayout{5, 4} : AnswerLayout{6, 6};
}

}  // namespace

std::size_t PesaAnswerLength(int levelCount) {
    const AnswerLayout layout = LayoutFor(levelCount);
    return layout.first + kPesaFieldWidth * static_cast<std::size_t>(layout.count);
}

std::size_t PesaFirstLevelAt(int levelCount) {
    return LayoutFor(levelCount).first;
}

ByteString PesaStatusAnswer(int destination, const std::vector<int>& sources) {
    ByteString answer = PesaNumber(destination);
    const int levelCount = static_cast<int>(sources.size());
    answer.append(PesaFirstLevelAt(levelCount) - kPesaFieldWidth, '0');
    for (int source : sources) answer += PesaNumber(source);
    answer += kPesaLineEnd;
    return answer;
}

std::string PesaDecode(const ByteString& received, int levelCount) {
    const std::string_view text(received);
    const std::int16_t destination = ReadField(text, 0);

    std::array<int, kStatusSlotCount> levels{};
    const auto [first, count] = LayoutFor(levelCount);
    for (int k = 0; k < count; ++k) {
        const std::size_t index = first + kPesaFieldWidth * static_cast<std::size_t>(k);
        if (text.size() >= index + kPesaFieldWidth) levels[k] = ReadField(text, index);
    }

    return MakeStatusRecord(destination, levels);
}

}  // namespace kvl
