#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// Leitch: a one-line text command "@ X:<levels>/<destination>,<source>" ended by CR.
// Levels, destinations and sources are counted from zero on the wire; numbers are uppercase
// hexadecimal without leading zeros. Leitch has no Lock, Unlock or Query frame.
namespace kvl {

ByteString LeitchTake(const CommandRecord& record);

}  // namespace kvl
