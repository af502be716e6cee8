#include "NVision.h"

#include "Fields.h"

namespace kvl {

namespace {

void AppendWord(ByteString& frame, int value) {
    frame += static_cast<char>((value / 256) & 0xFF);
    frame += static_cast<char>(value % 256);
}

}  // namespace

// Source and destination as the operator counts them, 16 bits each, high byte first. The
// checksum is the plain sum of everything after the leading FF, not complemented.
ByteString NVisionTake(const CommandRecord& record) {
    ByteString frame = Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20});
    AppendWord(frame, record.sourceNumber());
    AppendWord(frame, record.destinationNumber());
    frame += static_cast<char>(ByteSum(frame.substr(1)) % 256);
    return frame;
}

}  // namespace kvl
