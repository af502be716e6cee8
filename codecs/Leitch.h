#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"
#include "NumberRange.h"

// Leitch: a one-line text command "@ X:<levels>/<destination>,<source>" ended by CR.
// Levels, destinations and sources are counted from zero on the wire; numbers are uppercase
// hexadecimal without leading zeros. Leitch has no Lock, Unlock or Query frame.
namespace kvl {

inline constexpr std::string_view kLeitchHead = "@ X:";
inline constexpr char kLeitchEnd = kCr;
// A level index as one digit '0' to '7'; a number as one to four hexadecimal digits.
inline constexpr char kLeitchFirstLevel = '0';
inline constexpr std::size_t kLeitchNumberDigits = 4;

ByteString LeitchTake(const CommandRecord& record);

}  // namespace kvl
