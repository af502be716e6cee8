#include "Sony.h"

#include "Fields.h"

namespace kvl {

unsigned char SonyChecksum(std::string_view frame) {
    return TwosComplementChecksum(frame.substr(1, kSonyLength - 2));
}

// Source and destination go out as the operator counts them, one byte each.
ByteString SonyTake(const CommandRecord& record) {
    ByteString frame(kSonyHead);
    frame += static_cast<char>(record.sourceNumber());
    frame += static_cast<char>(record.destinationNumber());
    frame += static_cast<char>(SonyChecksum(frame));
    return frame;
}

}  // namespace kvl
