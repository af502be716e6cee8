#include "Tekron.h"

#include "Fields.h"

namespace kvl {

unsigned char TekronChecksum(std::string_view headAndSlots) {
    return static_cast<unsigned char>(ByteSum(headAndSlots) % 256);
}

// Sixteen slots after "S01", destination 16 first and destination 1 last. The chosen slot
// holds the source index plus '0' (source 1 is '0', source 208 is 0xFF); every other slot
// holds 'A'.
ByteString TekronTake(const CommandRecord& record) {
    ByteString frame = ByteString(kTekronHead) + ByteString(kTekronSlotCount, kTekronUnsetSlot);
    const int first = static_cast<int>(kTekronHead.size());
    const int slot = first + kTekronSlotCount - record.destinationNumber();
    // The dispatch table sends no destination without a slot; this only keeps a direct
    // caller from writing outside the frame.
    if (slot < first || slot >= first + kTekronSlotCount) return {};
    frame[slot] = static_cast<char>(record.sourceNumber() - 1 + kTekronFirstSource);
    frame += static_cast<char>(TekronChecksum(frame));
    frame += kTekronEnd;
    return frame;
}

}  // namespace kvl
