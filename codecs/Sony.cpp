#include "Sony.h"

#include "Fields.h"

namespace kvl {

// Source and destination go out as the operator counts them, one byte each. STX is not
// covered by the checksum.
ByteString SonyTake(const CommandRecord& record) {
    ByteString body = Bytes({0x06, 0x31, 0x01, 0x01, 0x22});
    body += static_cast<char>(record.sourceNumber());
    body += static_cast<char>(record.destinationNumber());
    return Bytes({0x02}) + body + static_cast<char>(TwosComplementChecksum(body));
}

}  // namespace kvl
