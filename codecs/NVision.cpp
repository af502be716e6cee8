#include "NVision.h"

#include "Fields.h"

namespace kvl {

namespace {

void AppendWord(ByteString& frame, int value) {
    frame += static_cast<char>((value / 256) & 0xFF);
    frame += static_cast<char>(value % 256);
}

}  // namespace

unsigned char NVisionChecksum(std::string_view frame) {
    return static_cast<unsigned char>(ByteSum(frame.substr(1, kNVisionLength - 2)) % 256);
}

// Source and destination as the operator counts them, 16 bits each, high byte first.
ByteString NVisionTake(const CommandRecord& record) {
    ByteString frame(kNVisionHead);
    AppendWord(frame, record.sourceNumber());
    AppendWord(frame, record.destinationNumber());
    frame += static_cast<char>(NVisionChecksum(frame));
    return frame;
}

}  // namespace kvl
