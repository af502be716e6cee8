#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"
#include "NumberRange.h"

// BTS: ASCII "ZS" with the Dec3 destination and source indexes and CR; Query is "ZR" with
// the Dec3 destination index and CR.
namespace kvl {

inline constexpr NumberRange kBtsTakeRange{1000, 1000};
inline constexpr NumberRange kBtsQueryRange{0, 1000};

// A frame: its two-letter head, three-digit fields (destination first), CR.
inline constexpr std::string_view kBtsTakeHead = "ZS";
inline constexpr std::string_view kBtsQueryHead = "ZR";
inline constexpr char kBtsEnd = kCr;
inline constexpr std::size_t kBtsTakeLength = kBtsTakeHead.size() + 3 + 3 + 1;
inline constexpr std::size_t kBtsQueryLength = kBtsQueryHead.size() + 3 + 1;

ByteString BtsTake(const CommandRecord& record);
ByteString BtsQuery(const CommandRecord& record);

}  // namespace kvl
