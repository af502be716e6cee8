#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// ESBus: ten bytes, STX 07 42 00, level, 00, source, 00, destination and the
// two's-complement checksum of bytes 2 to 9. Numbers as the operator counts them.
namespace kvl {

inline constexpr NumberRange kEsBusTakeRange{255, 255};

// STX and the three bytes of the take command that never change; a 00 stands before the
// source and before the destination.
inline constexpr std::string_view kEsBusHead{"\x02\x07\x42\x00", 4};
inline constexpr std::size_t kEsBusLevelAt = 4;
inline constexpr std::size_t kEsBusSourceAt = 6;
inline constexpr std::size_t kEsBusDestinationAt = 8;
inline constexpr std::size_t kEsBusLength = 10;

// The checksum of a frame's first nine bytes: the two's complement of all but STX.
unsigned char EsBusChecksum(std::string_view frame);

ByteString EsBusTake(const CommandRecord& record);

}  // namespace kvl
