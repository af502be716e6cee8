#include "ProBelMatrixReader.h"

#include "Fields.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::size_t kTakeLength = 6;
constexpr std::size_t kQueryLength = 5;

unsigned At(std::string_view data, std::size_t i) {
    return static_cast<unsigned char>(data[i]);
}

Candidate ScanProBelMatrix(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() < 2) return atEnd ? read::NotAFrame() : read::NeedMore();
    const unsigned command = At(data, 1);
    if (command != 0x01 && command != 0x02) return read::NotAFrame();
    const bool take = command == 0x02;
    const std::size_t length = take ? kTakeLength : kQueryLength;
    const FrameOp op = take ? FrameOp::Take : FrameOp::Query;
    if (auto shortFrame = read::FixedLength(data, length, atEnd)) return *shortFrame;
    unsigned sum = 0;
    for (std::size_t i = 1; i + 1 < length; ++i) sum += At(data, i);
    const unsigned checksum = At(data, length - 1);
    const unsigned expected = (128 - sum % 128) % 128;
    if (auto bad = read::ChecksumMismatch(checksum, expected)) {
        return Damaged(frame, data, length, *bad, op);
    }
    const unsigned multiplier = At(data, 2);
    if ((multiplier & 0x88) != 0 || (!take && (multiplier & 0x0F) != 0)) {
        return Damaged(frame, data, length,
                       "multiplier " + ByteText(multiplier) + " is out of range", op);
    }
    frame.op = op;
    auto bad = read::SevenBitNumber("destination", multiplier >> 4, At(data, 3), frame.destination);
    if (!bad && take)
        bad = read::SevenBitNumber("source", multiplier & 0x0F, At(data, 4), frame.source);
    if (bad) return Damaged(frame, data, length, *bad, op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameFormat& ProBelMatrixFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanProBelMatrix, "\xFF", kTakeLength);
    return format;
}

}  // namespace kvl
