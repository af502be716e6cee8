// Every protocol through the dispatch table, with any record and any context: a frame is
// built the same way each time, a refused command gives no frame, and every frame keeps its
// protocol's own length, delimiters and checksum. Records the window could build (numbers
// typed as digits, labels of label characters) must also keep the rules that a stray
// control character in a label could break.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ByteString.h"
#include "Check.h"
#include "CommandRecord.h"
#include "Dispatch.h"
#include "WindowRecord.h"

namespace {

using kvl::ByteString;

// Returns the sum unreduced, so each caller applies its own modulus, 256 or 128. Both divide the
// range of unsigned, so even a wrapped sum would give the right remainder.
unsigned Sum(std::string_view bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<unsigned char>(c);
    return sum;
}

// Plain char may be signed, and then a byte such as 0xA1 would read as a negative number and never
// equal 0xA1. The index is not checked here, so callers test the frame's length first.
unsigned char At(const ByteString& frame, std::size_t i) {
    return static_cast<unsigned char>(frame[i]);
}

// Empty text passes, so callers pin the frame's length as well.
bool Digits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The size test must come first: for a frame shorter than the tail the subtraction would wrap, and
// compare would throw on a position past the end.
bool EndsWith(const ByteString& frame, std::string_view tail) {
    return frame.size() >= tail.size() &&
           frame.compare(frame.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0;
}

// Only upper-case digits count; a lower-case one gives -1, which the GVG check refuses.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pro-Bell: one or more DLE STX ... DLE ETX frames; inside, a doubled DLE is one data byte.
// The byte count covers the command and data, and the checksum makes the sum of everything
// from the command to the checksum 0 mod 256.
void CheckProBell(const ByteString& frames) {
    std::size_t at = 0;
    while (at < frames.size()) {
        // compare stops at the end of the string, so a single stray byte after a complete frame
        // fails here instead of being read past.
        KVL_CHECK(frames.compare(at, 2, "\x10\x02") == 0, "Pro-Bell frames start with DLE STX");
        at += 2;
        ByteString covered;
        bool ended = false;
        // Two bytes are looked at together, so the loop needs both present. Running out of bytes
        // leaves ended false.
        while (at + 1 < frames.size()) {
            // The doubled DLE is consumed as a pair before DLE ETX is looked for. In 10 10 03 the
            // first two bytes give one data byte 10, and the 03 is then ordinary data, not the end
            // of the frame.
            if (frames[at] == 0x10 && frames[at + 1] == 0x10) {
                covered += '\x10';
                at += 2;
            } else if (frames[at] == 0x10 && frames[at + 1] == 0x03) {
                at += 2;
                ended = true;
                break;
            } else {
                KVL_CHECK(frames[at] != 0x10, "a Pro-Bell DLE is doubled or ends the frame");
                covered += frames[at++];
            }
        }
        KVL_CHECK(ended, "a Pro-Bell frame ends with DLE ETX");
        KVL_CHECK(covered.size() >= 3, "a Pro-Bell frame has a command, a count and a checksum");
        // Covered holds command and data, then the count, then the checksum. With a command and
        // two data bytes it is 5 long, and the count at index 3 must be 3. The size check above
        // keeps the subtraction from wrapping.
        KVL_CHECK(At(covered, covered.size() - 2) == covered.size() - 2,
                  "the Pro-Bell byte count counts the command and data");
        KVL_CHECK(Sum(covered) % 256 == 0, "the Pro-Bell checksum");
    }
}

// Picks the rules by protocol name; a name or operation that matches no branch passes unchecked.
// The frame must not be empty, since several branches compute n - 1 before any length test.
void CheckFrame(std::string_view protocol, kvl::Operation op, const ByteString& frame,
                bool windowRecord) {
    const bool take = op == kvl::Operation::Take;
    const bool query = op == kvl::Operation::Query;
    const std::size_t n = frame.size();
    if (protocol == "leitch") {
        KVL_CHECK(frame.rfind("@ X:", 0) == 0 && EndsWith(frame, "\r"), "Leitch @ X: ... CR");
        // find gives the first CR, so finding it at the last index proves there is no other.
        KVL_CHECK(frame.find('\r') == n - 1, "one CR ends a Leitch frame");
    } else if (protocol == "utah" && take) {
        KVL_CHECK(n == 10 && frame[0] == 0x01 && frame[9] == '\r', "Utah Take is SOH ... CR");
        KVL_CHECK((At(frame, 1) & 0xF0) == 0x40 && (At(frame, 2) & 0xF0) == 0x40,
                  "Utah level bytes are 0x40 plus four bits");
        KVL_CHECK(Digits(std::string_view(frame).substr(3, 6)), "Utah numbers are digits");
    } else if (protocol == "utah" && query) {
        KVL_CHECK(n == 6 && frame.rfind("\x1BL", 0) == 0 && frame[5] == '\r', "Utah Query");
        KVL_CHECK(Digits(std::string_view(frame).substr(2, 3)), "Utah numbers are digits");
    } else if (protocol == "pro-bell") {
        CheckProBell(frame);
    } else if (protocol == "sony") {
        KVL_CHECK(n == 9 && frame[0] == 0x02, "Sony is nine bytes after STX");
        // The sum skips STX but includes the checksum byte, which is why it must come to 0 rather
        // than match a stored value.
        KVL_CHECK(Sum(std::string_view(frame).substr(1)) % 256 == 0, "the Sony checksum");
    } else if (protocol == "gvg-name" || protocol == "gvg-number") {
        KVL_CHECK(n >= 6 && frame[0] == 0x01 && frame[n - 1] == 0x04, "GVG is SOH ... EOT");
        const int high = HexValue(frame[n - 3]), low = HexValue(frame[n - 2]);
        KVL_CHECK(high >= 0 && low >= 0, "the GVG checksum is two hexadecimal digits");
        // Covers what lies between SOH and the two checksum digits. In a 10-byte frame that is
        // indexes 1 to 6, with the digits at 7 and 8 and EOT at 9. A body sum of 165 needs the
        // digits "5B", 91, to reach 256.
        const unsigned body = Sum(std::string_view(frame).substr(1, n - 4));
        KVL_CHECK((body + static_cast<unsigned>(high * 16 + low)) % 256 == 0, "the GVG checksum");
        if (windowRecord) KVL_CHECK(frame.find('\x04') == n - 1, "one EOT ends a GVG frame");
    } else if (protocol == "bts") {
        KVL_CHECK(frame.rfind(take ? "ZS" : "ZR", 0) == 0 && n == (take ? 9u : 6u) &&
                      frame[n - 1] == '\r',
                  "BTS ZS / ZR ... CR");
        // The length fixed above makes this six digits for a Take and three otherwise.
        KVL_CHECK(Digits(std::string_view(frame).substr(2, n - 3)), "BTS numbers are digits");
    } else if (protocol == "pesa-4" || protocol == "pesa-6") {
        KVL_CHECK(n >= 5 && EndsWith(frame, "\r\n"), "Pesa ends with CR LF");
        KVL_CHECK(frame[0] == (take ? 'H' : 'Y'), "Pesa Take is H, Query is Y");
        // Leaves out the last four bytes: two checksum characters, CR and LF. Each half of the sum
        // is added to 0x30, so 10 to 15 become ':' to '?', not letters: a sum of 171 (0xAB) is
        // sent as 0x3A 0x3B.
        const unsigned sum = Sum(std::string_view(frame).substr(0, n - 4)) % 256;
        KVL_CHECK(At(frame, n - 4) == 0x30 + sum / 16 && At(frame, n - 3) == 0x30 + sum % 16,
                  "the Pesa checksum");
        if (windowRecord) KVL_CHECK(frame.find('\r') == n - 2, "one CR LF ends a Pesa frame");
    } else if (protocol == "esbus") {
        KVL_CHECK(n == 10 && frame.rfind("\x02\x07\x42", 0) == 0, "ESBus is ten bytes");
        KVL_CHECK(Sum(std::string_view(frame).substr(1)) % 256 == 0, "the ESBus checksum");
    } else if (protocol == "nvision") {
        // The explicit length 7 is needed because the head contains zero bytes; without it the
        // literal would end after FE.
        KVL_CHECK(n == 12 && frame.compare(0, 7, "\xFF\xFE\x00\xF0\x00\x05\x20", 7) == 0,
                  "NVision is twelve bytes with its fixed head");
        // Here the last byte is the plain sum of indexes 1 to 10, not the value that brings the
        // total to 0.
        KVL_CHECK(At(frame, 11) == Sum(std::string_view(frame).substr(1, 10)) % 256,
                  "the NVision checksum");
    } else if (protocol == "videoquip") {
        if (take) {
            KVL_CHECK(n == 3 && At(frame, 0) == 0xA1 && frame[1] == frame[2],
                      "VideoQuip Take is A1 and the source twice");
        } else {
            KVL_CHECK(frame == "\xC1", "VideoQuip Query is C1");
        }
    } else if (protocol == "quartz") {
        KVL_CHECK(frame.rfind(take ? ".S" : ".I", 0) == 0 && frame.find('\r') == n - 1,
                  "Quartz .S / .I ... one CR");
    } else if (protocol == "tekron") {
        KVL_CHECK(n == 21 && frame.rfind("S01", 0) == 0 && frame[20] == '\r', "Tekron S01 ... CR");
        // The checksum may itself equal CR, so only the final position is tested for CR.
        KVL_CHECK(At(frame, 19) == Sum(std::string_view(frame).substr(0, 19)) % 256,
                  "the Tekron checksum");
    } else if (protocol == "probel-matrix") {
        KVL_CHECK(n == (take ? 6u : 5u) && At(frame, 0) == 0xFF, "ProBel Matrix FF ...");
        // With every later byte below 0x80, FF can appear only at the start. The checksum
        // therefore works modulo 128.
        for (std::size_t i = 1; i < n; ++i) KVL_CHECK(At(frame, i) < 0x80, "7-bit bytes");
        KVL_CHECK(Sum(std::string_view(frame).substr(1)) % 128 == 0, "the ProBel Matrix checksum");
    } else if (protocol == "ross-nk") {
        KVL_CHECK(frame.rfind(take ? "Z" : "R", 0) == 0 && frame.find('\r') == n - 1,
                  "Ross Z / R ... one CR");
    }
}

}  // namespace

// Draws the protocol, operation, context and record from the input in that order, builds the frame
// twice, checks the outcome's own consistency, and only then looks at the frame's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Ids beyond the table too: an id that names no protocol must give nothing.
    const auto protocolId =
        static_cast<kvl::ProtocolId>(input.ConsumeIntegralInRange(-1, kvl::kProtocolCount + 2));
    const auto op = static_cast<kvl::Operation>(input.ConsumeIntegralInRange(0, 3));
    kvl::CommandContext context;
    // Half of the choices stay within 0 to 2; the others try any int, negative ones included.
    context.matrixNumber =
        input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 2) : input.ConsumeIntegral<int>();
    const bool windowRecord = input.ConsumeBool();
    // The raw record takes all the bytes left, so it must be drawn last. Its text can be any
    // length, yet the record must still come out at its fixed size.
    const kvl::CommandRecord record =
        windowRecord ? WindowRecord(input, op)
                     : kvl::CommandRecord(input.ConsumeRemainingBytesAsString());
    KVL_CHECK(record.text().size() == kvl::CommandRecord::kLength, "a record is 35 characters");

    const kvl::FrameOutcome outcome = kvl::BuildFrame(protocolId, op, record, context);
    const kvl::FrameOutcome again = kvl::BuildFrame(protocolId, op, record, context);
    KVL_CHECK(outcome.frame == again.frame && outcome.notice == again.notice,
              "the same command builds the same frame");
    KVL_CHECK(outcome.frame.empty() == (outcome.fault != kvl::FrameFault::None),
              "a frame is built exactly when there is no fault");
    // Other faults must leave the notice empty, as must success.
    const bool told =
        outcome.fault == kvl::FrameFault::OutOfRange || outcome.fault == kvl::FrameFault::BadLabel;
    KVL_CHECK(outcome.notice.empty() != told,
              "only a number or a label the frame cannot carry comes with a notice");

    const kvl::ProtocolInfo* protocol = kvl::FindProtocol(protocolId);
    const kvl::CellKind cell = kvl::FrameCell(protocolId, op);
    // The null test comes first because an id outside the table has no entry to read.
    if (!protocol || !protocol->selectable || cell != kvl::CellKind::Encoder) {
        KVL_CHECK(outcome.frame.empty() && outcome.notice.empty(),
                  "no protocol, a disabled one or a cell without an encoder gives nothing");
        return 0;
    }
    // An encoder may still refuse the record, leaving no frame to check.
    if (!outcome.frame.empty()) CheckFrame(protocol->name, op, outcome.frame, windowRecord);
    return 0;
}
