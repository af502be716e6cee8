#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// ProBel Matrix: FF, command, multiplier, 7-bit numbers and a 7-bit two's-complement
// checksum.
namespace kvl {

// FF, then the covered bytes (the command, the multiplier, the destination and for a take
// the source), then the checksum.
inline constexpr char kProBelMatrixStart = static_cast<char>(0xFF);
inline constexpr char kProBelMatrixTakeCommand = 0x02;
inline constexpr char kProBelMatrixQueryCommand = 0x01;
inline constexpr std::size_t kProBelMatrixTakeLength = 6;
inline constexpr std::size_t kProBelMatrixQueryLength = 5;

// The multiplier gives each index DIV 128 three bits, so indexes 0 to 1023; beyond that a bit
// would spill into the next field or the top bit. Number 0 is sent as index 0.
inline constexpr NumberRange kProBelMatrixTakeRange{1024, 1024, true};
inline constexpr NumberRange kProBelMatrixQueryRange{0, 1024, true};

// 7-bit two's complement of the covered bytes: (128 - sum mod 128) mod 128, so that the top
// bit stays clear and a sum that is a multiple of 128 gives 0x00.
char SevenBitChecksum(std::string_view covered);

ByteString ProBelMatrixTake(const CommandRecord& record);
ByteString ProBelMatrixQuery(const CommandRecord& record);

}  // namespace kvl
