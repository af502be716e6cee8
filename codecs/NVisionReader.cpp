/*
 * Reads NVision frames by the count byte they carry. ScanNVision derives the frame length from it
 * and checks the sum before it reports a take or another command. A take is recognised by the same
 * kNVisionHead bytes that NVisionTake writes, and its numbers are then range-checked.
 */
#include "NVisionReader.h"

#include "Fields.h"
#include "FrameScan.h"
#include "NVision.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

int Word(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) * 256 + static_cast<unsigned char>(data[at + 1]);
}

// Every frame is FF FE, three bytes, the count of the bytes after the count before the
// checksum (the command and its data), those bytes, and the plain sum of all but the FF.
constexpr std::size_t kCountAt = 5;
constexpr std::size_t kCommandAt = 6;
// Six bytes up to the count, at most 255 counted bytes and the checksum: 262.
constexpr std::size_t kLongestFrame = kCommandAt + 255 + 1;

Candidate ScanNVision(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kNVisionHead[1]) return read::NotAFrame();
    if (auto shortHead = read::FixedLength(data, kCommandAt, atEnd)) return *shortHead;
    const std::size_t count = ByteAt(data, kCountAt);
    // A plain take has count 5, so 6 + 5 + 1 gives its twelve bytes.
    const std::size_t length = kCommandAt + count + 1;
    if (auto shortFrame = read::FixedLength(data, length, atEnd)) return *shortFrame;
    const std::string_view route = data.substr(2, kCountAt - 2);  // 00 F0 00 on a take
    const bool take = count > 0 && route == kNVisionHead.substr(2, kCountAt - 2) &&
                      data[kCommandAt] == kNVisionHead[kCommandAt];
    // Settled before the sum is checked, so that a take with a wrong checksum is still reported as
    // a damaged take.
    const std::optional<FrameOp> op = take ? std::optional(FrameOp::Take) : std::nullopt;
    if (auto bad = read::ChecksumMismatch(ByteAt(data, length - 1),
                                          ByteSum(data.substr(1, length - 2)) % 256)) {
        return Damaged(frame, data, length, *bad, op);
    }
    // Must come before the command byte is read: with count 0 that position holds the checksum.
    if (count == 0) return Damaged(frame, data, length, "count 00: no command");
    if (!take) {
        std::string command;
        if (route != kNVisionHead.substr(2, kCountAt - 2)) {
            for (char c : route) command += ByteText(static_cast<unsigned char>(c)) + ' ';
        }
        command += ByteText(ByteAt(data, kCommandAt));
        return read::Other(frame, data, length, std::move(command),
                           read::ByteFields(data.substr(kCommandAt + 1, count - 1)));
    }
    // A take with a count below 5 has no room for both numbers; the destination word would run
    // into the checksum or past the frame.
    if (length < kNVisionLength) {
        return Damaged(frame, data, length, read::LengthMismatch(length, kNVisionLength), op);
    }
    const int source = Word(data, kNVisionSourceAt);
    const int destination = Word(data, kNVisionDestinationAt);
    auto bad = read::OutOfRange("source", source);
    if (!bad) bad = read::OutOfRange("destination", destination);
    if (bad) return Damaged(frame, data, length, *bad, op);
    frame.op = FrameOp::Take;
    frame.source = source;
    frame.destination = destination;
    // Counted bytes after the destination are kept as extra fields; a twelve-byte take has none,
    // as 12 - 12 is 0.
    frame.fields = read::ByteFields(data.substr(kNVisionLength - 1, length - kNVisionLength));
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& NVisionFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanNVision, kNVisionHead.substr(0, 1), kLongestFrame);
    return format;
}

}  // namespace kvl
