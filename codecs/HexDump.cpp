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
    // Each byte's two digits and the blank after them, copied as one four-character word
    // from a table: read prints every byte of a busy line this way. The fourth character of
    // each word is overwritten by the next byte's digits; the last byte takes only its two.
    static constexpr auto kWords = [] {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::array<char, 1024> words{};
        for (std::size_t b = 0; b < 256; ++b) {
            words[4 * b] = kDigits[b >> 4];
            words[4 * b + 1] = kDigits[b & 0xF];
            words[4 * b + 2] = ' ';
        }
        return words;
    }();
    if (bytes.empty()) return out;
    const std::size_t last = bytes.size() - 1;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Two bytes' words joined into one eight-character store, six of them kept: half the
        // stores and turns of the loop. Its last two characters land where the next byte's
        // digits go, at most the last byte's.
        for (; i + 1 < last; i += 2) {
            std::uint32_t first;
            std::uint32_t second;
            std::memcpy(&first, &kWords[4 * static_cast<unsigned char>(bytes[i])], 4);
            std::memcpy(&second, &kWords[4 * static_cast<unsigned char>(bytes[i + 1])], 4);
            const std::uint64_t both = first | static_cast<std::uint64_t>(second) << 24;
            std::memcpy(out, &both, 8);
            out += 6;
        }
    }
    for (; i < last; ++i) {
        std::memcpy(out, &kWords[4 * static_cast<unsigned char>(bytes[i])], 4);
        out += 3;
    }
    std::memcpy(out, &kWords[4 * static_cast<unsigned char>(bytes[last])], 2);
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
