#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// ESBus: ten bytes, STX 07 42 00, level, 00, source, 00, destination and the
// two's-complement checksum of bytes 2 to 9. Numbers as the operator counts them.
namespace kvl {

inline constexpr NumberRange kEsBusTakeRange{255, 255};

ByteString EsBusTake(const CommandRecord& record);

}  // namespace kvl
