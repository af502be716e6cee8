#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// VideoQuip: Take is A1 and the source number twice (one of ten sources); Query is C1.
namespace kvl {

inline constexpr NumberRange kVideoQuipTakeRange{10, 0};

ByteString VideoQuipTake(const CommandRecord& record);
ByteString VideoQuipQuery(const CommandRecord& record);

}  // namespace kvl
