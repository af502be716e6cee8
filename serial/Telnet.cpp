/*
 * Frames outgoing bytes for a Telnet link and splits incoming ones into line data, option commands
 * and subnegotiations. The building functions keep no state, but Reader does, so a sequence cut
 * between two reads resumes at the next byte. read() returns the data, while options and
 * subnegotiations go to callbacks from inside its loop, in arrival order.
 */
#include "Telnet.h"

namespace kvl::telnet {

// With nvtLineEnds a NUL follows each CR, so 0D FF goes out as 0D 00 FF FF.
QByteArray Escaped(const QByteArray& bytes, bool nvtLineEnds) {
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (const char byte : bytes) {
        out.append(byte);
        if (byte == kIac) out.append(kIac);
        if (nvtLineEnds && byte == '\r') out.append('\0');
    }
    return out;
}

QByteArray Command(char verb, unsigned char option) {
    QByteArray out;
    out.append(kIac).append(verb).append(static_cast<char>(option));
    return out;
}

// Only the payload is escaped: the framing IACs must stay single to be read as commands.
QByteArray Subnegotiation(const QByteArray& payload) {
    QByteArray out;
    out.append(kIac).append(kSb).append(Escaped(payload)).append(kIac).append(kSe);
    return out;
}

QByteArray Reader::read(const QByteArray& bytes, bool nvtLineEnds) {
    QByteArray data;
    if (!failure_.isEmpty()) return data;
    for (const char byte : bytes) {
        switch (state_) {
            case State::Data:
                if (byte == kIac) {
                    state_ = State::Iac;
                } else if (!(nvtLineEnds && afterCr_ && byte == '\0')) {
                    data.append(byte);
                    afterCr_ = byte == '\r';
                } else {
                    // Drops the NUL that pads a CR, even when the CR ended the previous call: 41
                    // 0D 00 42 yields 41 0D 42.
                    afterCr_ = false;
                }
                break;
            case State::Iac:
                if (byte == kIac) {
                    data.append(byte);
                    afterCr_ = false;
                    state_ = State::Data;
                } else {
                    command(byte);
                }
                break;
            case State::Option:
                state_ = State::Data;
                if (onOption_) onOption_(verb_, static_cast<unsigned char>(byte));
                break;
            case State::Sub:
                if (byte == kIac) {
                    state_ = State::SubIac;
                } else if (!keep(byte)) {
                    return data;
                }
                break;
            case State::SubIac:
                if (byte == kIac) {
                    if (!keep(byte)) return data;
                    state_ = State::Sub;
                    break;
                }
                // IAC SE ends it; any other command also ends a subnegotiation that lost
                // its SE, and is then read as itself.
                state_ = State::Data;
                if (onSubnegotiation_) onSubnegotiation_(sub_);
                sub_.clear();
                if (byte != kSe) command(byte);
                break;
        }
    }
    return data;
}

// Takes up to kMaxSubnegotiation bytes; one more sets failure_, and read() then returns the data
// gathered so far, and nothing on later calls while failure_ stays set.
bool Reader::keep(char byte) {
    if (sub_.size() < kMaxSubnegotiation) {
        sub_.append(byte);
        return true;
    }
    failure_ = QStringLiteral(
                   "a Telnet subnegotiation (IAC SB) longer than %1 bytes, longer than any "
                   "COM-port reply, so the bytes after it cannot be told from it")
                   .arg(kMaxSubnegotiation);
    sub_.clear();
    return false;
}

void Reader::command(char byte) {
    if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == kSb) {
        sub_.clear();
        state_ = State::Sub;
    } else {
        // Commands without an option byte, and a stray SE, are dropped here.
        state_ = State::Data;
    }
}

}  // namespace kvl::telnet
