#include "Gvg.h"

#include <string_view>

#include "ControlBytes.h"
#include "Fields.h"

namespace kvl {

namespace {

// SOH "N0", mnemonic, HT first, HT second, checksum, EOT. The checksum covers everything
// between SOH and the checksum characters.
ByteString Message(std::string_view mnemonic, std::string_view first, std::string_view second) {
    ByteString body = "N0";
    body += mnemonic;
    body += kHt;
    body += first;
    body += kHt;
    body += second;
    return kSoh + body + HexPadded(TwosComplementChecksum(body), 2) + kEot;
}

}  // namespace

ByteString GvgTake(const CommandRecord& record, bool byNumber) {
    if (byNumber) {
        return Message("TI", Hex4(record.destinationNumber() - 1), Hex4(record.sourceNumber() - 1));
    }
    return Message("TD", record.destinationLabel(), record.sourceLabel());
}

ByteString GvgLock(const CommandRecord& record) {
    return Message("PR", record.destinationLabel(), kGvgAllLevels);
}

ByteString GvgUnlock(const CommandRecord& record) {
    return Message("UP", record.destinationLabel(), kGvgAllLevels);
}

ByteString GvgQuery(const CommandRecord& record) {
    return Message("QI", Hex4(record.destinationNumber() - 1), kGvgFirstLevel);
}

}  // namespace kvl
