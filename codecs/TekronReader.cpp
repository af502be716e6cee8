/*
 * Recognises Tekron takes in a byte stream and turns the one set slot back into a destination and
 * a source. ScanTekron tests the address digits first, then length, terminator and checksum, and
 * reads the slots only when all of these hold. TekronFrames hands that scanner out together with
 * the start byte "S" and the fixed frame length.
 */
#include "TekronReader.h"

#include "FrameScan.h"
#include "Tekron.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

Candidate ScanTekron(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    // "S" and two digits, the address this program sends being "01".
    for (std::size_t i = 1; i < kTekronHead.size() && i < data.size(); ++i) {
        // Only the bytes received so far are tested, so a wrong start is rejected before the rest
        // of a frame is waited for.
        if (data[i] < '0' || data[i] > '9') return read::NotAFrame();
    }
    if (auto shortFrame = read::FixedLength(data, kTekronLength, atEnd)) return *shortFrame;
    const unsigned terminator = static_cast<unsigned char>(data[kTekronLength - 1]);
    if (terminator != static_cast<unsigned char>(kTekronEnd)) {
        return Damaged(frame, data, kTekronLength,
                       read::Mismatch("terminator", ByteText(terminator),
                                      ByteText(static_cast<unsigned char>(kTekronEnd))),
                       FrameOp::Take);
    }
    const unsigned checksum = static_cast<unsigned char>(data[kTekronLength - 2]);
    // The sum covers the 19 bytes of head and slots, leaving out the checksum itself and CR.
    const unsigned expected = TekronChecksum(data.substr(0, kTekronLength - 2));
    if (auto bad = read::ChecksumMismatch(checksum, expected)) {
        return Damaged(frame, data, kTekronLength, *bad, FrameOp::Take);
    }
    // Tested after the checksum, so a frame for another address is reported as such only when it
    // arrived intact.
    if (data.substr(0, kTekronHead.size()) != kTekronHead) {
        // Another address: a take for another router on the line.
        return read::Other(frame, data, kTekronLength,
                           std::string(data.substr(0, kTekronHead.size())),
                           {read::FieldText(data.substr(kTekronHead.size(), kTekronSlotCount))});
    }
    // Destination 16 is the first slot, destination 1 the last.
    frame.op = FrameOp::Take;
    // The loop runs on after a set slot is found, so that a second one is noticed. For example,
    // '4' (0x34) at offset 7 is destination 3 + 16 - 7 = 12 and source 0x34 - 0x30 + 1 = 5.
    for (int destination = kTekronSlotCount; destination >= 1; --destination) {
        const unsigned slot = ByteAt(data, kTekronHead.size() + kTekronSlotCount - destination);
        if (slot == static_cast<unsigned char>(kTekronUnsetSlot)) continue;
        if (frame.destination) {
            return Damaged(frame, data, kTekronLength,
                           "slots of destinations " + std::to_string(*frame.destination) + " and " +
                               std::to_string(destination) + " are both set",
                           FrameOp::Take);
        }
        // A lower byte would give a source number below 1.
        if (slot < static_cast<unsigned char>(kTekronFirstSource)) {
            return Damaged(frame, data, kTekronLength,
                           "slot of destination " + std::to_string(destination) + " holds " +
                               ByteText(slot) + ", below " +
                               ByteText(static_cast<unsigned char>(kTekronFirstSource)),
                           FrameOp::Take);
        }
        frame.destination = destination;
        frame.source = static_cast<int>(slot - kTekronFirstSource) + 1;
    }
    // Source 18 is written as 'A', the same as an unset slot: a frame with every slot 'A'
    // takes source 18 to a destination it cannot name.
    if (!frame.destination) frame.source = kTekronUnsetSlot - kTekronFirstSource + 1;
    return read::Clean(frame, data, kTekronLength);
}

}  // namespace

// The format is built on the first call and then shared, so the reference stays valid for later
// callers.
const FrameSyntax& TekronFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanTekron, kTekronHead.substr(0, 1), kTekronLength);
    return format;
}

}  // namespace kvl
