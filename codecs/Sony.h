#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// Sony: nine bytes, STX 06 31 01 01 22, source, destination (as the operator counts them,
// one byte each) and the two's-complement checksum of bytes 2 to 8.
namespace kvl {

inline constexpr NumberRange kSonyTakeRange{255, 255};

// STX and the five bytes of the take command that never change.
inline constexpr std::string_view kSonyHead{"\x02\x06\x31\x01\x01\x22", 6};
inline constexpr std::size_t kSonySourceAt = 6;
inline constexpr std::size_t kSonyDestinationAt = 7;
inline constexpr std::size_t kSonyLength = 9;

// The checksum of a frame's first eight bytes: the two's complement of all but STX.
unsigned char SonyChecksum(std::string_view frame);

ByteString SonyTake(const CommandRecord& record);

}  // namespace kvl
