#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// Utah: SOH, two level bytes (0x40 plus four level bits each), Dec3 source and destination
// indexes, CR. Query is ESC "L", the Dec3 destination index, CR.
namespace kvl {

// Indexes 0 to 999 fit the three-digit fields: numbers 1 to 1000.
inline constexpr NumberRange kUtahTakeRange{1000, 1000};
inline constexpr NumberRange kUtahQueryRange{0, 1000};

ByteString UtahTake(const CommandRecord& record);
ByteString UtahQuery(const CommandRecord& record);

}  // namespace kvl
