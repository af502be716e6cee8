#pragma once

#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"
#include "NumberRange.h"

// Evertz/Quartz dot commands: ".S<levels><destination>,<source>" and ".I<levels><destination>",
// each ended by CR; levels as letters V, A to G, numbers in plain decimal.
namespace kvl {

// The level letters, level 1 first: "V", then "A" to "G" for levels 2 to 8.
inline constexpr std::string_view kQuartzLevelLetters = "VABCDEFG";
inline constexpr std::string_view kQuartzTakeHead = ".S";
inline constexpr std::string_view kQuartzQueryHead = ".I";
inline constexpr char kQuartzEnd = kCr;

ByteString QuartzTake(const CommandRecord& record);
ByteString QuartzQuery(const CommandRecord& record);

}  // namespace kvl
