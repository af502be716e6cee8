#pragma once

#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"
#include "NumberRange.h"

// Ross NK: "Z<destination index>,<source index>" and seven "---" fields, CR; Query is
// "R<destination number>" and CR. Fields are Dec3.
namespace kvl {

inline constexpr NumberRange kRossTakeRange{1000, 1000};
// The seven further fields of a take, always left unset.
inline constexpr std::string_view kRossUnusedFields = ",---,---,---,---,---,---,---";
// The query carries the destination number itself, not its index: 1 to 999.
inline constexpr NumberRange kRossQueryRange{0, 999};

// A frame: its head letter, three-digit fields, CR.
inline constexpr char kRossTakeHead = 'Z';
inline constexpr char kRossQueryHead = 'R';
inline constexpr char kRossEnd = kCr;
inline constexpr std::size_t kRossTakeLength = 1 + 3 + 1 + 3 + kRossUnusedFields.size() + 1;
inline constexpr std::size_t kRossQueryLength = 1 + 3 + 1;

ByteString RossTake(const CommandRecord& record);
ByteString RossQuery(const CommandRecord& record);

}  // namespace kvl
