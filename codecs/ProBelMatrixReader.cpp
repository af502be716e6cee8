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

std::optional<std::string> ReadNumber(std::string_view what, unsigned high, unsigned low,
                                      std::optional<int>& number) {
    if (low > 0x7F) return std::string(what) + " byte " + ByteText(low) + " is above 7F";
    const int value = static_cast<int>(high * 128 + low) + 1;
    if (auto bad = read::OutOfRange(what, value)) return bad;
    number = value;
    return std::nullopt;
}

Candidate ScanProBelMatrix(std::string_view data, bool atEnd, bool) {
    if (data.size() < 2) return atEnd ? read::NotAFrame() : read::NeedMore();
    const unsigned command = At(data, 1);
    if (command != 0x01 && command != 0x02) return read::NotAFrame();
    const bool take = command == 0x02;
    const std::size_t length = take ? kTakeLength : kQueryLength;
    const FrameOp op = take ? FrameOp::Take : FrameOp::Query;
    if (auto shortFrame = read::FixedLength(data, length, atEnd)) {
        shortFrame->frame.op = op;
        return *shortFrame;
    }
    unsigned sum = 0;
    for (std::size_t i = 1; i + 1 < length; ++i) sum += At(data, i);
    const unsigned checksum = At(data, length - 1);
    const unsigned expected = (128 - sum % 128) % 128;
    if (checksum != expected) {
        return Damaged(data, length,
                       read::Mismatch("checksum", ByteText(checksum), ByteText(expected)), op);
    }
    const unsigned multiplier = At(data, 2);
    if ((multiplier & 0x88) != 0 || (!take && (multiplier & 0x0F) != 0)) {
        return Damaged(data, length, "multiplier " + ByteText(multiplier) + " is out of range",
                       op);
    }
    ReadFrame frame;
    frame.op = op;
    auto bad = ReadNumber("destination", multiplier >> 4, At(data, 3), frame.destination);
    if (!bad && take) bad = ReadNumber("source", multiplier & 0x0F, At(data, 4), frame.source);
    if (bad) return Damaged(data, length, *bad, op);
    return read::Clean(std::move(frame), data, length);
}

}  // namespace

const FrameFormat& ProBelMatrixFrames() {
    static const FrameFormat format = MakeFrameFormat(ScanProBelMatrix, "\xFF", kTakeLength);
    return format;
}

}  // namespace kvl
