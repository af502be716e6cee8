#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"
#include "NumberRange.h"

// Utah: SOH, two level bytes (0x40 plus four level bits each), Dec3 source and destination
// indexes, CR. Query is ESC "L", the Dec3 destination index, CR.
namespace kvl {

// Indexes 0 to 999 fit the three-digit fields: numbers 1 to 1000.
inline constexpr NumberRange kUtahTakeRange{1000, 1000};
inline constexpr NumberRange kUtahQueryRange{0, 1000};

// A take starts with SOH, a query with ESC "L"; both end with CR. A level byte is
// kUtahLevelBase plus one bit for each of four levels.
inline constexpr char kUtahTakeHead = kSoh;
inline constexpr char kUtahQueryLetter = 'L';
inline constexpr char kUtahEnd = kCr;
inline constexpr unsigned kUtahLevelBase = 0x40;
inline constexpr std::size_t kUtahTakeLength = 1 + 2 + 3 + 3 + 1;
inline constexpr std::size_t kUtahQueryLength = 2 + 3 + 1;

ByteString UtahTake(const CommandRecord& record);
ByteString UtahQuery(const CommandRecord& record);

}  // namespace kvl
