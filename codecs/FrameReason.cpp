/*
 * Puts into words why a command gave no frame, why an answer cannot be decoded or why it is too
 * short. The functions share no state and take what they name from the protocol record and the
 * outcome. NoFrameReason and ShortAnswerReason return an empty string when there is nothing to
 * explain, so a caller can test for that.
 */
#include "FrameReason.h"

namespace kvl {

std::string NoFrameReason(const ProtocolInfo* protocol, Operation op, const FrameOutcome& outcome) {
    if (outcome.fault == FrameFault::None) return {};
    // Has to come before the caption is read, because protocol may be null here.
    if (!protocol) return "No protocol box is checked";
    const std::string caption(protocol->caption);
    const std::string command(CommandName(op));
    switch (outcome.fault) {
        case FrameFault::NotSelectable:
            return caption + " has no frames: its protocol box cannot be selected";
        case FrameFault::NoLevel:
            return caption + " " + command + " gives no frame with no level selected";
        case FrameFault::NoFrame:
            return caption + " " + command + " gives no frame for this command";
        case FrameFault::NoProtocol:
        case FrameFault::NoOperation:
            return caption + " has no " + command + " frame";
        default:  // the refusals that carry their own notice
            return outcome.notice;
    }
}

std::string NoDecoderReason(const ProtocolInfo* protocol) {
    if (!protocol) return "No protocol box is checked";
    return std::string(protocol->caption) +
           " has no response decoder: only the two Pesa protocols decode an answer";
}

std::string ShortAnswerReason(const ProtocolInfo& protocol, std::size_t answerBytes) {
    const std::size_t needed = AnswerLength(protocol.id);
    // An exact fit is enough: with 17 bytes needed, 17 give no reason and 16 do.
    if (answerBytes >= needed) return {};
    const std::string length =
        answerBytes == 0 ? std::string("empty") : std::to_string(answerBytes) + " bytes";
    return "the answer is " + length + "; " + std::string(protocol.caption) + " needs " +
           std::to_string(needed) + ": levels it does not reach show 0000";
}

}  // namespace kvl
