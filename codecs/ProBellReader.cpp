/*
 * Recognises Pro-Bell frames, removes the DLE doubling and reads takes and queries into a
 * ReadFrame. ScanProBell first collects the undoubled bytes up to DLE ETX, then checks the byte
 * count and the checksum on them, and passes the data between command and count to ReadTake or
 * ReadQuery. Commands other than these two are returned with their data split into single bytes.
 */
#include "ProBellReader.h"

#include "FrameScan.h"
#include "ProBell.h"

namespace kvl {

namespace {

using read::ByteText;
using read::Damaged;

// A take has 7 covered bytes, at most 14 once doubled, and 4 framing bytes, so 18 at the most; the
// rest is room for further data.
constexpr std::size_t kLongest = 24;

// Matrix and level, multiplier, destination, source.
constexpr std::size_t kTakeData = 4;
// Level byte, multiplier, destination.
constexpr std::size_t kQueryData = 3;

std::optional<std::string> ReadTake(std::string_view data, ReadFrame& frame) {
    if (data.size() < kTakeData) {
        return "take carries " + std::to_string(data.size()) + " data bytes, expected 4";
    }
    const unsigned matrixLevel = ByteAt(data, 0);
    const unsigned multiplier = ByteAt(data, 1);
    // The low half holds the level index: 0x23 is matrix 2, level 4.
    if ((matrixLevel & 0x0F) > 7) {
        return "level " + std::to_string((matrixLevel & 0x0F) + 1) + " is not 1 to 8";
    }
    frame.matrix = static_cast<int>(matrixLevel >> 4);
    frame.selectLevel(static_cast<int>(matrixLevel & 0x0F) + 1);
    if (auto bad = read::SevenBitNumber("destination", multiplier >> 4, ByteAt(data, 2),
                                        frame.destination)) {
        return bad;
    }
    return read::SevenBitNumber("source", multiplier & 0x0F, ByteAt(data, 3), frame.source);
}

std::optional<std::string> ReadQuery(std::string_view data, ReadFrame& frame) {
    if (data.size() < kQueryData) {
        return "query carries " + std::to_string(data.size()) + " data bytes, expected 3";
    }
    const unsigned levels = ByteAt(data, 0);
    const unsigned multiplier = ByteAt(data, 1);
    // ProBellQuery always sets 0x10 and uses the low four bits for levels 1 to 4, so 0x15 asks for
    // levels 1 and 3.
    if ((levels & 0xF0) != 0x10) {
        return "level byte " + ByteText(levels) + " is not 10 to 1F";
    }
    if ((multiplier & 0x0F) != 0) {
        return "multiplier " + ByteText(multiplier) + " carries a source part";
    }
    // Set apart from the loop, so that a level byte of 0x10, which selects no level, still counts
    // as carrying levels.
    frame.hasLevels = true;
    for (int bit = 0; bit < 4; ++bit) {
        if (levels & (1u << bit)) frame.selectLevel(bit + 1);
    }
    return read::SevenBitNumber("destination", multiplier >> 4, ByteAt(data, 2), frame.destination);
}

Candidate ScanProBell(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() < 2) return atEnd ? read::NotAFrame() : read::NeedMore();
    if (data[0] != kDle || data[1] != kProBellStart) return read::NotAFrame();

    // Undoubles the DLEs up to DLE ETX. Any other DLE pair cannot be inside a frame: the frame
    // was cut there, and what follows is read on its own.
    ByteString covered;
    // Starts behind DLE STX; i counts bytes as received, while covered grows by one for each
    // doubled DLE.
    std::size_t i = 2;
    std::size_t length = 0;
    while (length == 0) {
        if (i >= kLongest) {
            return Damaged(frame, data, i,
                           "no DLE ETX within " + std::to_string(kLongest) + " bytes");
        }
        // A DLE can only be judged together with the byte after it, and a frame cannot end on a
        // single byte, so two bytes must be at hand.
        if (i + 1 >= data.size()) {
            if (!atEnd) return read::NeedMore();
            return {Candidate::Kind::Cut, data.size()};
        }
        if (data[i] != kDle) {
            covered += data[i++];
            continue;
        }
        if (data[i + 1] == kDle) {
            covered += kDle;
            i += 2;
        } else if (data[i + 1] == kProBellEnd) {
            length = i + 2;
        } else {
            // The reported length stops before this DLE, which leaves the pair in place to open
            // the next frame if it is DLE STX.
            return Damaged(frame, data, i,
                           "cut frame: DLE " + ByteText(ByteAt(data, i + 1)) + " after " +
                               std::to_string(i) + " bytes");
        }
    }

    const std::optional<FrameOp> op =
        covered.empty()                      ? std::nullopt
        : covered[0] == kProBellTakeCommand  ? std::optional(FrameOp::Take)
        : covered[0] == kProBellQueryCommand ? std::optional(FrameOp::Query)
                                             : std::nullopt;
    // The least a frame can hold is command, byte count and checksum; the positions below rely on
    // it.
    if (covered.size() < 3) return Damaged(frame, data, length, "frame too short", op);
    // The count's position equals the number of bytes before it, which is the value it must carry:
    // 5 in a plain take, for the command and four data bytes.
    const std::size_t countAt = covered.size() - 2;
    const unsigned count = ByteAt(covered, countAt);
    if (count != countAt) {
        return Damaged(frame, data, length,
                       read::Mismatch("byte count", ByteText(count), ByteText(countAt)), op);
    }
    const unsigned checksum = ByteAt(covered, covered.size() - 1);
    // The checksum covers the byte count too, and is taken over the undoubled bytes, as the sender
    // does.
    const unsigned expected = ProBellChecksum(covered.substr(0, covered.size() - 1));
    if (auto bad = read::ChecksumMismatch(checksum, expected)) {
        return Damaged(frame, data, length, *bad, op);
    }
    const std::string_view fields = std::string_view(covered).substr(1, countAt - 1);
    if (!op) {
        return read::Other(frame, data, length, ByteText(ByteAt(covered, 0)),
                           read::ByteFields(fields));
    }
    frame.op = op;
    const auto bad = *op == FrameOp::Take ? ReadTake(fields, frame) : ReadQuery(fields, frame);
    if (bad) return Damaged(frame, data, length, *bad, op);
    // Data beyond what this program sends, a field a byte.
    frame.fields = read::ByteFields(fields.substr(*op == FrameOp::Take ? kTakeData : kQueryData));
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& ProBellFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanProBell, std::string_view(&kDle, 1), kLongest);
    return format;
}

}  // namespace kvl
