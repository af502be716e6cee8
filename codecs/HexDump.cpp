#include "HexDump.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kvl {

void AppendHexDump(std::string& dump, const ByteString& bytes) {
    // The same digits as HexNoPad, written straight into the buffer: monitor dumps every
    // byte a busy line carries.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t start = dump.size();
    dump.resize(start + bytes.size() * 4, ' ');
    char* out = dump.data() + start;
    for (const unsigned char b : bytes) {
        if (b >= 0x10) *out++ = kDigits[b >> 4];
        *out++ = kDigits[b & 0xF];
        out += 2;  // the two blanks after each byte are already there
    }
    dump.resize(static_cast<std::size_t>(out - dump.data()));
}

std::string HexDump(const ByteString& bytes) {
    std::string dump;
    AppendHexDump(dump, bytes);
    return dump;
}

char* WriteHexBytes(char* out, std::string_view bytes) {
    // Each byte's two digits and the blank after them as one four-character word from a
    // table: read prints every byte of a busy line this way. A word's fourth character is
    // overwritten by the next byte's digits; the last byte takes only its two.
    static constexpr auto kWords = [] {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::array<std::array<char, 4>, 256> words{};
        for (std::size_t b = 0; b < 256; ++b) words[b] = {kDigits[b >> 4], kDigits[b & 0xF], ' '};
        return words;
    }();
    if (bytes.empty()) return out;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t last = bytes.size() - 1;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four bytes read at once, and two bytes' words joined into each eight-character
        // store, six characters kept: the stores' last two characters land where the next
        // digits go, at most on the last byte's.
        const auto word = [](unsigned byte) {
            std::uint32_t value;
            std::memcpy(&value, kWords[byte].data(), 4);
            return static_cast<std::uint64_t>(value);
        };
        for (; i + 4 < last; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, in + i, 4);
            const std::uint64_t first = word(four & 0xFF) | word(four >> 8 & 0xFF) << 24;
            const std::uint64_t second = word(four >> 16 & 0xFF) | word(four >> 24) << 24;
            std::memcpy(out, &first, 8);
            std::memcpy(out + 6, &second, 8);
            out += 12;
        }
    }
    for (; i < last; ++i) {
        std::memcpy(out, kWords[in[i]].data(), 4);
        out += 3;
    }
    std::memcpy(out, kWords[in[last]].data(), 2);
    return out + 2;
}

void AppendHexBytes(std::string& text, std::string_view bytes) {
    if (bytes.empty()) return;
    const std::size_t start = text.size();
    text.resize(start + bytes.size() * 3 - 1);
    WriteHexBytes(text.data() + start, bytes);
}

std::string HexBytes(std::string_view bytes) {
    std::string text;
    AppendHexBytes(text, bytes);
    return text;
}

bool IsBlankFrame(const ByteString& frame) {
    return frame.find_first_not_of(' ') == ByteString::npos;
}

}  // namespace kvl
