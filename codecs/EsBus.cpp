#include "EsBus.h"

#include "Fields.h"

namespace kvl {

namespace {

// A frame names one level: the lowest selected one, level 1 when none is selected.
int FrameLevel(const CommandRecord& record) {
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        if (record.levelSelected(level)) return level;
    }
    return 1;
}

}  // namespace

// Numbers go out as the operator counts them, one byte each behind a 00. STX is not covered
// by the checksum.
ByteString EsBusTake(const CommandRecord& record) {
    ByteString body = Bytes({0x07, 0x42, 0x00});
    body += static_cast<char>(FrameLevel(record));
    body += '\0';
    body += static_cast<char>(record.sourceNumber());
    body += '\0';
    body += static_cast<char>(record.destinationNumber());
    return Bytes({0x02}) + body + static_cast<char>(TwosComplementChecksum(body));
}

}  // namespace kvl
