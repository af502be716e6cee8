#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// Sony: nine bytes, STX 06 31 01 01 22, source, destination (as the operator counts them,
// one byte each) and the two's-complement checksum of bytes 2 to 8.
namespace kvl {

inline constexpr NumberRange kSonyTakeRange{255, 255};

ByteString SonyTake(const CommandRecord& record);

}  // namespace kvl
