/*
 * Builds GVG-7000 messages from a command record. The four command functions choose the mnemonic
 * and two parameters, and Message puts the framing and checksum around them. Labels go in
 * unchanged, so they must be free of framing bytes before they get here.
 */
#include "Gvg.h"

#include <string_view>

#include "Fields.h"

namespace kvl {

namespace {

// SOH "N0", mnemonic, HT first, HT second, checksum, EOT. The checksum covers everything
// between SOH and the checksum characters.
ByteString Message(std::string_view mnemonic, std::string_view first, std::string_view second) {
    ByteString body(kGvgHead);
    body += mnemonic;
    body += kGvgFieldMark;
    body += first;
    body += kGvgFieldMark;
    body += second;
    return kGvgStart + body + GvgChecksum(body) + kGvgEnd;
}

}  // namespace

std::string GvgChecksum(std::string_view body) {
    // The sum of the body and this value is zero modulo 256: a body of "N0" adds up to 7E and
    // gives "82".
    return HexPadded(TwosComplementChecksum(body), 2);
}

ByteString GvgTake(const CommandRecord& record, bool byNumber) {
    if (byNumber) {
        // The destination goes first, and numbers count from zero on the line: destination 10 is
        // sent as 9.
        return Message(kGvgTakeByNumber, Hex4(record.destinationNumber() - 1),
                       Hex4(record.sourceNumber() - 1));
    }
    return Message(kGvgTakeByName, record.destinationLabel(), record.sourceLabel());
}

ByteString GvgLock(const CommandRecord& record) {
    return Message(kGvgProtect, record.destinationLabel(), kGvgAllLevels);
}

ByteString GvgUnlock(const CommandRecord& record) {
    return Message(kGvgUnprotect, record.destinationLabel(), kGvgAllLevels);
}

ByteString GvgQuery(const CommandRecord& record) {
    return Message(kGvgQuery, Hex4(record.destinationNumber() - 1), kGvgFirstLevel);
}

}  // namespace kvl
