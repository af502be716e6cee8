#include "Tekron.h"

#include "ControlBytes.h"
#include "Fields.h"

namespace kvl {

namespace {
constexpr int kSlotCount = 16;
}  // namespace

// Sixteen slots after "S01", destination 16 first and destination 1 last. The chosen slot
// holds the source index plus '0' (source 1 is '0', source 208 is 0xFF); every other slot
// holds 'A'. The checksum is the plain byte sum of the 19 characters, mod 256.
ByteString TekronTake(const CommandRecord& record) {
    ByteString frame = "S01" + ByteString(kSlotCount, 'A');
    const int slot = 3 + kSlotCount - record.destinationNumber();
    // The dispatch table sends no destination without a slot; this only keeps a direct
    // caller from writing outside the frame.
    if (slot < 3 || slot >= 3 + kSlotCount) return {};
    frame[slot] = static_cast<char>(record.sourceNumber() - 1 + '0');
    frame += static_cast<char>(ByteSum(frame) % 256);
    frame += kCr;
    return frame;
}

}  // namespace kvl
