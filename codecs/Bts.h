#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// BTS: ASCII "ZS" with the Dec3 destination and source indexes and CR; Query is "ZR" with
// the Dec3 destination index and CR.
namespace kvl {

inline constexpr NumberRange kBtsTakeRange{1000, 1000};
inline constexpr NumberRange kBtsQueryRange{0, 1000};

ByteString BtsTake(const CommandRecord& record);
ByteString BtsQuery(const CommandRecord& record);

}  // namespace kvl
