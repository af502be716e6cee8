#pragma once

#include <string>

#include "ByteString.h"

namespace kvl {

// The visible form of a frame, as an OEM "Terminal" font draws it: every byte value 0 to 255
// shown as its code page 437 glyph (01 as ☺, 0D as ♪, 10 as ►, 7F as ⌂). 00 and FF are
// drawn blank, like the font does. Control characters therefore never vanish or break a
// line in the display.
char32_t Cp437Glyph(unsigned char byte);

// The glyph form of a whole frame, one code point per byte.
std::u32string Cp437Text(const ByteString& bytes);

// The same glyph form encoded as UTF-8, for a terminal.
std::string Cp437Utf8(const ByteString& bytes);
// The same, added to the end of `out`.
void AppendCp437Utf8(std::string& out, const ByteString& bytes);

}  // namespace kvl
