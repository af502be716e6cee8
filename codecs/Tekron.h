#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// Tekron: "S01" and sixteen destination slots (destination 16 first), the chosen slot holding
// the source index plus 0x30, then the plain sum checksum and CR.
namespace kvl {

inline constexpr NumberRange kTekronTakeRange{208, 16};

ByteString TekronTake(const CommandRecord& record);

}  // namespace kvl
