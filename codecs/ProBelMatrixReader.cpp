#include "ProBelMatrixReader.h"

#include "FrameScan.h"
#include "ProBelMatrix.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr unsigned kTopBit = 0x80;
// The most bytes of data a frame of another command is read with: past it, bytes after FF and
// a command are taken for junk.
constexpr std::size_t kOtherDataLimit = 16;
// FF, the command, the data and the checksum.
constexpr std::size_t kLongest = kOtherDataLimit + 3;

// A frame of a command this program does not build. Only FF has the top bit: the command, the
// data and the checksum are 7-bit, so the frame ends before the next byte with the top bit
// (the next frame's FF), or where the stream ends. The 7-bit checksum in its last byte must
// hold; bytes that do not add up are not taken for a frame at all, for they may be noise.
Candidate ScanOther(std::string_view data, bool atEnd, ReadFrame& frame) {
    std::size_t end = 2;
    while (end < data.size() && end <= kLongest && !(ByteAt(data, end) & kTopBit)) ++end;
    if (end > kLongest) return read::NotAFrame();
    if (end == data.size() && !atEnd) return read::NeedMore();
    if (end < 3) return read::NotAFrame();
    const unsigned checksum = ByteAt(data, end - 1);
    if (checksum != static_cast<unsigned char>(SevenBitChecksum(data.substr(1, end - 2)))) {
        return read::NotAFrame();
    }
    return read::Other(frame, data, end, ByteText(ByteAt(data, 1)),
                       read::ByteFields(data.substr(2, end - 3)));
}

Candidate ScanProBelMatrix(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() < 2) return atEnd ? read::NotAFrame() : read::NeedMore();
    const char command = data[1];
    if (ByteAt(data, 1) & kTopBit) return read::NotAFrame();
    if (command != kProBelMatrixQueryCommand && command != kProBelMatrixTakeCommand) {
        return ScanOther(data, atEnd, frame);
    }
    const bool take = command == kProBelMatrixTakeCommand;
    const std::size_t length = take ? kProBelMatrixTakeLength : kProBelMatrixQueryLength;
    const FrameOp op = take ? FrameOp::Take : FrameOp::Query;
    if (auto shortFrame = read::FixedLength(data, length, atEnd)) return *shortFrame;
    const unsigned checksum = ByteAt(data, length - 1);
    const unsigned expected =
        static_cast<unsigned char>(SevenBitChecksum(data.substr(1, length - 2)));
    if (auto bad = read::ChecksumMismatch(checksum, expected)) {
        return Damaged(frame, data, length, *bad, op);
    }
    const unsigned multiplier = ByteAt(data, 2);
    if ((multiplier & 0x88) != 0 || (!take && (multiplier & 0x0F) != 0)) {
        return Damaged(frame, data, length,
                       "multiplier " + ByteText(multiplier) + " is out of range", op);
    }
    frame.op = op;
    auto bad =
        read::SevenBitNumber("destination", multiplier >> 4, ByteAt(data, 3), frame.destination);
    if (!bad && take)
        bad = read::SevenBitNumber("source", multiplier & 0x0F, ByteAt(data, 4), frame.source);
    if (bad) return Damaged(frame, data, length, *bad, op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& ProBelMatrixFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanProBelMatrix, std::string_view(&kProBelMatrixStart, 1), kLongest);
    return format;
}

}  // namespace kvl
