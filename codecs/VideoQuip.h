#pragma once

#include <cstddef>

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// VideoQuip: Take is A1 and the source number twice (one of ten sources); Query is C1.
namespace kvl {

inline constexpr NumberRange kVideoQuipTakeRange{10, 0};

// A frame starts with its command byte; a take then carries the source twice.
inline constexpr char kVideoQuipTakeCommand = static_cast<char>(0xA1);
inline constexpr char kVideoQuipQueryCommand = static_cast<char>(0xC1);
inline constexpr std::size_t kVideoQuipTakeLength = 3;

ByteString VideoQuipTake(const CommandRecord& record);
ByteString VideoQuipQuery(const CommandRecord& record);

}  // namespace kvl
