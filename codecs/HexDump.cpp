#include "HexDump.h"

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

std::string HexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (unsigned char b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

bool IsBlankFrame(const ByteString& frame) {
    return frame.find_first_not_of(' ') == ByteString::npos;
}

}  // namespace kvl
