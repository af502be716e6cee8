#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"

// The one table of the eighteen protocols: per protocol its names, its encoders with the
// numbers each frame can carry, its decoder and its level count. The window, the command-line
// companion and the tests all build and read frames through here.
namespace kvl {

inline constexpr int kProtocolCount = 18;

// A protocol by the number of its box in the window, 1 to 18 in three columns of six.
enum class ProtocolId : int {
    None = 0,  // no box checked
    Leitch = 1,
    Image = 2,
    Utah = 3,
    ProBell = 4,
    Sony = 5,
    Kvl = 6,
    GvgByName = 7,
    Bts = 8,
    Pesa4 = 9,
    Pesa6 = 10,
    EsBus = 11,
    NVision = 12,
    VideoQuip = 13,
    Quartz = 14,
    Tekron = 15,
    GvgByNumber = 16,
    ProBelMatrix = 17,
    RossNk = 18,
};

// The box number of a protocol, 1 to 18; 0 for None.
constexpr int BoxNumber(ProtocolId id) {
    return static_cast<int>(id);
}

// The protocol of box number 1 to 18; None for any other number.
constexpr ProtocolId ProtocolOfBox(int boxNumber) {
    return boxNumber >= 1 && boxNumber <= kProtocolCount ? static_cast<ProtocolId>(boxNumber)
                                                         : ProtocolId::None;
}

struct ProtocolInfo {
    ProtocolId id;
    std::string_view name;     // short name for scripts, such as "pro-bell"
    std::string_view caption;  // the protocol box caption, such as "Pro-Bell"
    std::string_view toolTip;  // empty where the box has none
    bool selectable;           // false for the two boxes that are disabled for the whole run
    int levelCount;            // level boxes the frames read: 8, 4 or 6 (Pesa), 0 for none
};

const std::array<ProtocolInfo, kProtocolCount>& Protocols();

// nullptr for ProtocolId::None / when no protocol has the name.
const ProtocolInfo* FindProtocol(ProtocolId id);
const ProtocolInfo* FindProtocolByName(std::string_view name);

// What a cell of the protocol x command table holds:
//   None    - the console calls no encoder;
//   Empty   - the codec has the operation and it gives no frame;
//   Encoder - an encoder builds the frame.
enum class CellKind { None, Empty, Encoder };

CellKind FrameCell(ProtocolId id, Operation op);

// What the window passes beyond the record: the matrix number of the Matrix boxes, read
// at the time of each command (only Pro-Bell Take uses it).
struct CommandContext {
    int matrixNumber = 0;
};

// Why a command gives no frame.
enum class FrameFault {
    None,           // the frame is built
    NoProtocol,     // no protocol box is checked, or no protocol has the id
    NotSelectable,  // the protocol's box is disabled for the whole run
    NoOperation,    // the protocol has no frame for this command (a None or Empty cell)
    NoLevel,        // the encoder gives nothing and no level is selected (Pro-Bell Take)
    NoFrame,        // the encoder gives nothing for this record
    OutOfRange,     // a number the frame cannot carry; the notice says which
    BadLabel,       // a label byte that is part of the frame's framing; the notice says which
};

struct FrameOutcome {
    ByteString frame;    // empty: nothing to send
    std::string notice;  // why there is no frame, when the operator should be told; else empty
    FrameFault fault = FrameFault::None;
};

// Builds the frame for one command. This is the one place that refuses a record the frame
// cannot carry, so an encoder never sees such a record: only those refusals give a notice;
// every other way to no frame is silent in the window and told apart by the fault.
FrameOutcome BuildFrame(ProtocolId id, Operation op, const CommandRecord& record,
                        const CommandContext& context);

struct FrameSyntax;
enum class FrameOp;

// How the protocol's frames look on the line, for a FrameReader; nullptr for the two boxes
// without a codec. Both GVG-7000 boxes read every GVG-7000 frame.
const FrameSyntax* FramesOf(ProtocolId id);

// The frames a router of the protocol answers with: DLE ACK, or DLE NAK for a frame it could
// not read, on Pro-Bell; the status answer to a Query on the two Pesa boxes. The other
// protocols send no answer.
bool IsAnswerOf(ProtocolId id, FrameOp op);
bool HasAnswers(ProtocolId id);

// True for the protocols whose Decode gives a status record (the two Pesa boxes).
bool HasDecoder(ProtocolId id);

// Runs the protocol's response decoder on a received answer: the 106-character status
// record, or an empty text for a protocol without a decoder.
std::string DecodeResponse(ProtocolId id, const ByteString& received);

// The length of an answer in which the decoder finds every level its layout carries; a
// shorter one still decodes, with 0 for the levels it does not reach. 0 without a decoder.
std::size_t AnswerLength(ProtocolId id);

}  // namespace kvl
