#pragma once

#include <string>
#include <string_view>

#include "ByteString.h"

namespace kvl {

// The display form of a frame: each byte in uppercase hexadecimal without leading zeros,
// each followed by two spaces. 10 06 gives "10  6  "; an empty text gives "".
std::string HexDump(const ByteString& bytes);
// The same, added to the end of `dump`.
void AppendHexDump(std::string& dump, const ByteString& bytes);

// Each byte as two uppercase hexadecimal digits, separated by single spaces: 10 06 gives
// "10 06", as logs and captures show a frame.
std::string HexBytes(std::string_view bytes);
// The same, added to the end of `text`.
void AppendHexBytes(std::string& text, std::string_view bytes);
// The same, written at `out`, which has room for three characters a byte; returns the end.
char* WriteHexBytes(char* out, std::string_view bytes);

// True when the frame holds nothing but space characters (0x20): such a frame is not sent.
// Control characters are not blank.
bool IsBlankFrame(const ByteString& frame);

}  // namespace kvl
