#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// NVision: twelve bytes, FF FE 00 F0 00 05 20, source and destination as 16-bit numbers
// high byte first, and the plain sum of bytes 2 to 11 modulo 256.
namespace kvl {

ByteString NVisionTake(const CommandRecord& record);

}  // namespace kvl
