/*
 * Reads one Utah frame off the front of a byte buffer. The bytes are first cut at the end byte,
 * then searched for a second head, then sorted into a take, a query or some other ESC command, and
 * last parsed field by field. Parsing stops at the first field with a fault, whose text becomes
 * the reason given with the damaged frame. The scanner is handed out through one shared syntax
 * object, together with its head bytes, longest length and end byte.
 */
#include "UtahReader.h"

#include "FrameScan.h"
#include "Utah.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

constexpr std::size_t kLongest = 16;

// Four level bits on 0x40.
std::optional<std::string> ReadLevelByte(unsigned value, int firstLevel, ReadFrame& frame) {
    if ((value & 0xF0) != kUtahLevelBase) {
        return "level byte " + ByteText(value) + " is not " + ByteText(kUtahLevelBase) + " to " +
               ByteText(kUtahLevelBase + 0x0F);
    }
    frame.hasLevels = true;
    // The low four bits move up by firstLevel - 1, so level 1 lands in bit 0. A second byte of
    // 0x43, read with firstLevel 5, gives 0x03 << 4 = 0x30, which is levels 5 and 6; the OR keeps
    // what the first byte set.
    frame.levels = static_cast<std::uint8_t>(frame.levels | (value & 0x0F) << (firstLevel - 1));
    return std::nullopt;
}

Candidate ScanUtah(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    // ESC and a capital letter start every command but the take.
    if (data[0] == kEsc && data.size() >= 2 && !(data[1] >= 'A' && data[1] <= 'Z'))
        return read::NotAFrame();
    const read::Terminated line = read::UpTo(data, kUtahEnd, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::size_t length = line.length;
    const std::string_view text = data.substr(0, length - 1);
    // A head inside the line is a frame that was cut there.
    if (read::FindEither(text, kUtahTakeHead, kEsc, 1) != std::string_view::npos) {
        return Damaged(frame, data, length, "a new frame starts inside the line");
    }
    if (data[0] == kEsc && (length < 2 || data[1] != kUtahQueryLetter)) {
        if (length < 3) return Damaged(frame, data, length, "frame too short");
        // A command this program does not build, or the router's answer.
        return read::Other(frame, data, length, "ESC " + read::FieldText(text.substr(1, 1)),
                           read::FixedFields(text.substr(2), 3));
    }
    std::optional<std::string> bad;
    // Counts the end byte, which text lacks. The length checks below ensure length >= expected, so
    // text.substr(expected - 1) starts at or before the end of text and yields an empty view when
    // nothing extra was sent.
    std::size_t expected = kUtahTakeLength;
    if (data[0] == kUtahTakeHead) {
        frame.op = FrameOp::Take;
        if (length < kUtahTakeLength)
            return Damaged(frame, data, length, read::LengthMismatch(length, kUtahTakeLength),
                           frame.op);
        frame.hasLevels = true;
        bad = ReadLevelByte(static_cast<unsigned char>(data[1]), 1, frame);
        if (!bad) bad = ReadLevelByte(static_cast<unsigned char>(data[2]), 5, frame);
        if (!bad) bad = read::Dec3Field("source", data.substr(3, 3), 1, frame.source);
        if (!bad) bad = read::Dec3Field("destination", data.substr(6, 3), 1, frame.destination);
    } else {
        frame.op = FrameOp::Query;
        expected = kUtahQueryLength;
        if (length < kUtahQueryLength)
            return Damaged(frame, data, length, read::LengthMismatch(length, kUtahQueryLength),
                           frame.op);
        bad = read::Dec3Field("destination", data.substr(2, 3), 1, frame.destination);
    }
    if (bad) return Damaged(frame, data, length, *bad, frame.op);
    // Fields past those this program sends.
    frame.fields = read::FixedFields(text.substr(expected - 1), 3);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& UtahFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanUtah, std::string{kUtahTakeHead, kEsc}, kLongest, kUtahEnd);
    return format;
}

}  // namespace kvl
