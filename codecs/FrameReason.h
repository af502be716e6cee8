#pragma once

#include <string>
#include <string_view>

#include "CommandRecord.h"
#include "Dispatch.h"

// Why a command gives no frame, and what falls short in an answer: the same words in the
// window's status line and in the companion's messages.
namespace kvl {

// "BTS has no Lock frame", "Pro-Bell Take gives no frame with no level selected", or the
// outcome's own notice (a number or a label the frame cannot carry). protocol is nullptr when
// no protocol box is checked. Empty when the outcome has a frame.
std::string NoFrameReason(const ProtocolInfo* protocol, Operation op, const FrameOutcome& outcome);

// "Leitch has no response decoder: only the two Pesa protocols decode an answer"; protocol is
// nullptr when no protocol box is checked.
std::string NoDecoderReason(const ProtocolInfo* protocol);

// "the answer is 10 bytes; Pesa (4 Level) needs 17: levels it does not reach show 0000", or
// empty when the answer holds every level the protocol's decoder reads.
std::string ShortAnswerReason(const ProtocolInfo& protocol, std::size_t answerBytes);

}  // namespace kvl
