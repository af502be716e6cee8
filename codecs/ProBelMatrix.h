#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// ProBel Matrix: FF, command, multiplier, 7-bit numbers and a 7-bit two's-complement
// checksum.
namespace kvl {

ByteString ProBelMatrixTake(const CommandRecord& record);
ByteString ProBelMatrixQuery(const CommandRecord& record);

}  // namespace kvl
