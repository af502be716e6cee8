#include "TekronReader.h"

#include "ControlBytes.h"
#include "Fields.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::string_view kHead = "S01";
constexpr int kSlotCount = 16;
constexpr std::size_t kLength = kHead.size() + kSlotCount + 2;
constexpr char kUnset = 'A';

Candidate ScanTekron(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    for (std::size_t i = 1; i < kHead.size() && i < data.size(); ++i) {
        if (data[i] != kHead[i]) return read::NotAFrame();
    }
    if (auto shortFrame = read::FixedLength(data, kLength, atEnd)) return *shortFrame;
    const unsigned terminator = static_cast<unsigned char>(data[kLength - 1]);
    if (terminator != static_cast<unsigned char>(kCr)) {
        return Damaged(frame, data, kLength,
                       read::Mismatch("terminator", ByteText(terminator), "0D"), FrameOp::Take);
    }
    const unsigned checksum = static_cast<unsigned char>(data[kLength - 2]);
    const unsigned expected = ByteSum(data.substr(0, kLength - 2)) % 256;
    if (auto bad = read::ChecksumMismatch(checksum, expected)) {
        return Damaged(frame, data, kLength, *bad, FrameOp::Take);
    }
    // Destination 16 is the first slot, destination 1 the last.
    frame.op = FrameOp::Take;
    for (int destination = kSlotCount; destination >= 1; --destination) {
        const unsigned slot =
            static_cast<unsigned char>(data[kHead.size() + kSlotCount - destination]);
        if (slot == kUnset) continue;
        if (frame.destination) {
            return Damaged(frame, data, kLength,
                           "slots of destinations " + std::to_string(*frame.destination) + " and " +
                               std::to_string(destination) + " are both set",
                           FrameOp::Take);
        }
        if (slot < '0') {
            return Damaged(frame, data, kLength,
                           "slot of destination " + std::to_string(destination) + " holds " +
                               ByteText(slot) + ", below 30",
                           FrameOp::Take);
        }
        frame.destination = destination;
        frame.source = static_cast<int>(slot - '0') + 1;
    }
    // Source 18 is written as 'A', the same as an unset slot: a frame with every slot 'A'
    // takes source 18 to a destination it cannot name.
    if (!frame.destination) frame.source = kUnset - '0' + 1;
    return read::Clean(frame, data, kLength);
}

}  // namespace

const FrameFormat& TekronFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanTekron, "S", kLength);
    return format;
}

}  // namespace kvl
