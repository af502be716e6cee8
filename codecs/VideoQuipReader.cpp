/*
 * Recognises the two VideoQuip commands, a one-byte query and a three-byte take, by their first
 * byte. The frames have no terminator or checksum, so the take's repeated source byte and its
 * range are the only checks on its content.
 */
#include "VideoQuipReader.h"

#include "FrameScan.h"
#include "VideoQuip.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

Candidate ScanVideoQuip(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    // The query is complete in its single byte, so it must be settled before the length test
    // below, which would wait for three.
    if (data[0] == kVideoQuipQueryCommand) {
        frame.op = FrameOp::Query;
        return read::Clean(frame, data, 1);
    }
    if (auto shortFrame = read::FixedLength(data, kVideoQuipTakeLength, atEnd)) return *shortFrame;
    const unsigned first = static_cast<unsigned char>(data[1]);
    const unsigned second = static_cast<unsigned char>(data[2]);
    if (first != second) {
        return Damaged(frame, data, kVideoQuipTakeLength,
                       "source bytes " + ByteText(first) + " and " + ByteText(second) + " differ",
                       FrameOp::Take);
    }
    if (auto bad =
            read::OutOfRange("source", static_cast<int>(first), kVideoQuipTakeRange.maxSource)) {
        return Damaged(frame, data, kVideoQuipTakeLength, *bad, FrameOp::Take);
    }
    frame.op = FrameOp::Take;
    // The destination stays unset, and RouterModel::take then uses destination 1.
    frame.source = static_cast<int>(first);
    return read::Clean(frame, data, kVideoQuipTakeLength);
}

}  // namespace

const FrameSyntax& VideoQuipFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanVideoQuip, std::string{kVideoQuipTakeCommand, kVideoQuipQueryCommand},
                        kVideoQuipTakeLength);
    return format;
}

}  // namespace kvl
