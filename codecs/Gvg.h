#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// GVG-7000 native protocol: SOH "N0", a two-letter command, two HT-led parameters, a
// two-character hexadecimal checksum and EOT.
namespace kvl {

// "TD" by label when byNumber is false, "TI" by Hex4 number when it is true.
ByteString GvgTake(const CommandRecord& record, bool byNumber);
// "PR" / "UP": protect or unprotect the destination named by its label.
ByteString GvgLock(const CommandRecord& record);
ByteString GvgUnlock(const CommandRecord& record);
// "QI": ask about the destination by its number.
ByteString GvgQuery(const CommandRecord& record);

}  // namespace kvl
