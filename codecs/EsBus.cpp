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

unsigned char EsBusChecksum(std::string_view frame) {
    return TwosComplementChecksum(frame.substr(1, kEsBusLength - 2));
}

// Numbers go out as the operator counts them, one byte each behind a 00.
ByteString EsBusTake(const CommandRecord& record) {
    ByteString frame(kEsBusHead);
    frame += static_cast<char>(FrameLevel(record));
    frame += '\0';
    frame += static_cast<char>(record.sourceNumber());
    frame += '\0';
    frame += static_cast<char>(record.destinationNumber());
    frame += static_cast<char>(EsBusChecksum(frame));
    return frame;
}

}  // namespace kvl
