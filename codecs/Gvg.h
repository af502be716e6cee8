#pragma once

#include <string>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"

// GVG-7000 native protocol: SOH "N0", a two-letter command, two HT-led parameters, a
// two-character hexadecimal checksum and EOT.
namespace kvl {

// SOH, kGvgHead and a mnemonic, each parameter after an HT, the checksum, EOT.
inline constexpr char kGvgStart = kSoh;
inline constexpr std::string_view kGvgHead = "N0";
inline constexpr char kGvgFieldMark = kHt;
inline constexpr char kGvgEnd = kEot;
inline constexpr std::string_view kGvgTakeByName = "TD";
inline constexpr std::string_view kGvgTakeByNumber = "TI";
inline constexpr std::string_view kGvgProtect = "PR";
inline constexpr std::string_view kGvgUnprotect = "UP";
inline constexpr std::string_view kGvgQuery = "QI";

// The checksum of everything between SOH and the checksum: the two's complement of its sum, as
// two uppercase hexadecimal characters.
std::string GvgChecksum(std::string_view body);

// SOH, HT and EOT frame a message: a label that held one would break it. The dispatch table
// refuses such labels.
inline constexpr std::string_view kGvgFramingBytes{"\x01\x09\x04", 3};
// The level field: every level (protect, unprotect), or the first (query).
inline constexpr std::string_view kGvgAllLevels = "000000FF";
inline constexpr std::string_view kGvgFirstLevel = "00000001";

// "TD" by label when byNumber is false, "TI" by Hex4 number when it is true.
ByteString GvgTake(const CommandRecord& record, bool byNumber);
// "PR" / "UP": protect or unprotect the destination named by its label.
ByteString GvgLock(const CommandRecord& record);
ByteString GvgUnlock(const CommandRecord& record);
// "QI": ask about the destination by its number.
ByteString GvgQuery(const CommandRecord& record);

}  // namespace kvl
