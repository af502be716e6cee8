#pragma once

#include <string>
#include <string_view>

#include "ByteString.h"

// Field forms and checksums that several makers' frames share.
namespace kvl {

// A number as a three-character decimal field: 0 to 999 with leading zeros ("007", "042",
// "999"). 1000 and above give an empty field; the dispatch table refuses such numbers before
// an encoder sees them, so no shortened frame leaves the port.
std::string Dec3(int value);

// Uppercase hexadecimal filled on the left with "0" to at least `width` characters:
// (6, 2) gives "06".
std::string HexPadded(int value, std::size_t width);

// An integer 0 to 0xFFFF in uppercase hexadecimal, filled on the left with "0" to four
// characters: 11 gives "000B", 1023 gives "03FF".
std::string Hex4(int value);

// The crosspoint index of a number as the operator counts it (from 1): the number minus one,
// a number below 1 giving index 0.
int ClampedIndex(int number);

// Uppercase hexadecimal without leading zeros: 0 gives "0", 171 gives "AB".
std::string HexNoPad(int value);

// Sum of the byte values of a text, unsigned.
unsigned ByteSum(std::string_view bytes);

// 8-bit two's complement of the sum: (256 - sum mod 256) mod 256, so that the covered bytes
// and the checksum add up to a multiple of 256. A sum that is a multiple of 256 gives 0x00.
unsigned char TwosComplementChecksum(std::string_view covered);

// Doubles every DLE (0x10) of the text: a DLE inside a DLE STX ... DLE ETX message is sent
// twice so that the receiver never mistakes it for framing.
ByteString DleDouble(const ByteString& bytes);

}  // namespace kvl
