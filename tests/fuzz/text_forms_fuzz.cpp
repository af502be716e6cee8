// The hex and glyph forms of any frame: the hex dump reads back to the very bytes, in the
// "uppercase, no leading zero, two spaces after each" form; the glyph form has one glyph per
// byte, never a control character, and its UTF-8 is that of the glyphs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ByteString.h"
#include "Check.h"
#include "Glyphs.h"
#include "HexDump.h"

namespace {

// Reads "10  6  " back into 10 06. Any other shape of text gives false.
bool ParseHexDump(const std::string& text, kvl::ByteString* bytes) {
    std::size_t at = 0;
    while (at < text.size()) {
        unsigned value = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] != ' ') {
            const char c = text[at++];
            if (c >= '0' && c <= '9') {
                value = value * 16 + static_cast<unsigned>(c - '0');
            } else if (c >= 'A' && c <= 'F') {
                value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
            ++digits;
        }
        // No digits means a stray blank, and three or more cannot be one byte. Two digits with a
        // value below 16 mean a leading zero: "06" gives 6 from two digits and is refused, "6"
        // passes, and a zero byte must stand as "0".
        if (digits == 0 || digits > 2 || (digits == 2 && value < 16)) return false;
        // After the last digit, at may equal the size of the text. The compare then sees an empty
        // piece and refuses it, so the last byte needs its two blanks as well.
        if (text.compare(at, 2, "  ") != 0) return false;
        at += 2;
        bytes->push_back(static_cast<char>(value));
    }
    return true;
}

// A second encoder, written out here, so that kvl::Cp437Utf8 is compared with something other than
// itself.
std::string Utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+263A takes this branch: its pieces 2, 0x18 and 0x3A become E2 98 BA.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The size goes in with the pointer, so a zero byte is part of the frame and does not end it.
    const kvl::ByteString frame(reinterpret_cast<const char*>(data), size);

    const std::string dump = kvl::HexDump(frame);
    kvl::ByteString readBack;
    KVL_CHECK(ParseHexDump(dump, &readBack), "the hex dump has its form");
    KVL_CHECK(readBack == frame, "the hex dump reads back to its bytes");

    const std::u32string glyphs = kvl::Cp437Text(frame);
    KVL_CHECK(glyphs.size() == frame.size(), "one glyph per byte");
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const auto byte = static_cast<unsigned char>(frame[i]);
        KVL_CHECK(glyphs[i] == kvl::Cp437Glyph(byte), "each glyph is its byte's");
        // Refuses 0x00 to 0x1F, 0x7F and 0x80 to 0x9F. The no-break space at 0xA0 is the first
        // glyph allowed above ASCII.
        KVL_CHECK(glyphs[i] >= 0x20 && glyphs[i] != 0x7F && (glyphs[i] < 0x80 || glyphs[i] >= 0xA0),
                  "no glyph is a control character");
        // 0x7F is left out because the check above forbids that very glyph.
        if (byte >= 0x20 && byte < 0x7F) KVL_CHECK(glyphs[i] == byte, "ASCII shows as itself");
    }
    KVL_CHECK(kvl::Cp437Utf8(frame) == Utf8(glyphs), "the UTF-8 form encodes the glyphs");

    // An empty frame leaves this true, so IsBlankFrame must call it blank too.
    bool blank = true;
    for (char c : frame) blank = blank && c == ' ';
    KVL_CHECK(kvl::IsBlankFrame(frame) == blank, "only spaces make a blank frame");
    return 0;
}
