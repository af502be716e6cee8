#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"

// The one table of the eighteen protocols and what each command gives with them. The window
// and the command-line companion both build their frames through here.
namespace kvl {

inline constexpr int kProtocolCount = 18;

struct ProtocolInfo {
    int id;                    // ProtocolId, 1 to 18: the index of the protocol box
    std::string_view name;     // short name for scripts, such as "pro-bell"
    std::string_view caption;  // the protocol box caption, such as "Pro-Bell"
    std::string_view toolTip;  // empty where the box has none
    bool selectable;           // false for the two boxes that are disabled for the whole run
};

const std::array<ProtocolInfo, kProtocolCount>& Protocols();

// nullptr when the id is not 1 to 18 / no protocol has the name.
const ProtocolInfo* FindProtocol(int protocolId);
const ProtocolInfo* FindProtocolByName(std::string_view name);

// What a cell of the protocol x command table holds:
//   None    - the console calls no encoder;
//   Empty   - the codec has the operation and it gives no frame;
//   Encoder - an encoder builds the frame.
enum class CellKind { None, Empty, Encoder };

CellKind FrameCell(int protocolId, Operation op);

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
};

struct FrameOutcome {
    ByteString frame;    // empty: nothing to send
    std::string notice;  // why there is no frame, when the operator should be told; else empty
    FrameFault fault = FrameFault::None;
};

// Builds the frame for one command. Only a number the frame cannot carry gives a notice; every
// other way to no frame is silent in the window and told apart by the fault.
FrameOutcome BuildFrame(int protocolId, Operation op, const CommandRecord& record,
                        const CommandContext& context);

struct FrameFormat;

// How the protocol's frames look on the line, for a FrameReader; nullptr for the two boxes
// without a codec. Both GVG-7000 boxes read every GVG-7000 frame.
const FrameFormat* FramesOf(int protocolId);

// True for the protocols whose Decode gives a status record (the two Pesa boxes).
bool HasDecoder(int protocolId);

// Runs the protocol's response decoder on a received answer: the 106-character status
// record, or an empty text for a protocol without a decoder.
std::string DecodeResponse(int protocolId, const ByteString& received);

}  // namespace kvl
