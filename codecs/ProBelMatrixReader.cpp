/*
 * Recognises ProBel Matrix takes and queries and turns their bytes into destination and source.
 * The command byte fixes the frame length, the checksum is tested next, and only then are the
 * multiplier and the number bytes interpreted.
 */
#include "ProBelMatrixReader.h"

#include "FrameScan.h"
#include "ProBelMatrix.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

Candidate ScanProBelMatrix(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    // The command byte is needed to tell the length, so a lone start byte waits for more data
    // unless the stream has ended.
    if (data.size() < 2) return atEnd ? read::NotAFrame() : read::NeedMore();
    const char command = data[1];
    if (command != kProBelMatrixQueryCommand && command != kProBelMatrixTakeCommand) {
        return read::NotAFrame();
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
    // Bits 7 and 3 belong to neither three-bit part and must be clear; a query has no source, so
    // its whole low half must be 0.
    if ((multiplier & 0x88) != 0 || (!take && (multiplier & 0x0F) != 0)) {
        return Damaged(frame, data, length,
                       "multiplier " + ByteText(multiplier) + " is out of range", op);
    }
    frame.op = op;
    // The upper half counts 128s: destination index 300 travels as 2 in the multiplier and 44 in
    // the number byte.
    auto bad =
        read::SevenBitNumber("destination", multiplier >> 4, ByteAt(data, 3), frame.destination);
    if (!bad && take)
        bad = read::SevenBitNumber("source", multiplier & 0x0F, ByteAt(data, 4), frame.source);
    if (bad) return Damaged(frame, data, length, *bad, op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& ProBelMatrixFrames() {
    static const FrameSyntax format = MakeFrameSyntax(
        ScanProBelMatrix, std::string_view(&kProBelMatrixStart, 1), kProBelMatrixTakeLength);
    return format;
}

}  // namespace kvl
