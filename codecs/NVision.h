#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// NVision: twelve bytes, FF FE 00 F0 00 05 20, source and destination as 16-bit numbers
// high byte first, and the plain sum of bytes 2 to 11 modulo 256.
namespace kvl {

// The seven bytes of the take command that never change.
inline constexpr std::string_view kNVisionHead{"\xFF\xFE\x00\xF0\x00\x05\x20", 7};
inline constexpr std::size_t kNVisionSourceAt = 7;
inline constexpr std::size_t kNVisionDestinationAt = 9;
inline constexpr std::size_t kNVisionLength = 12;

// The checksum of a frame's first eleven bytes: the plain sum of all but the leading FF,
// modulo 256, not complemented.
unsigned char NVisionChecksum(std::string_view frame);

ByteString NVisionTake(const CommandRecord& record);

}  // namespace kvl
