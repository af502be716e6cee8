/*
 * Simulates a router that switches sources to destinations, driven by frames a protocol reader has
 * already parsed. A frame enters through apply, which turns away unframed and damaged bytes and
 * passes the rest on by operation to take, lock or query. State is kept twice, without any link
 * between the two: crosspoints and locks indexed by destination number, and crosspoints and locks
 * keyed by label. A lock makes later takes of that number or label fail until it is unlocked,
 * while a query changes nothing.
 */
#include "RouterModel.h"

#include "ControlBytes.h"
#include "FrameDescription.h"
#include "Pesa.h"

namespace kvl {

namespace {

std::string LevelList(const std::vector<int>& levels) {
    std::string text;
    for (int level : levels) {
        if (!text.empty()) text += ',';
        text += std::to_string(level);
    }
    return text;
}

std::string Quoted(const std::string& label) {
    return '"' + label + '"';
}

}  // namespace

// The tables hold one row more than there are destinations, so that a destination number is its
// own index. Levels are shifted instead: level 1 is column 0.
RouterModel::RouterModel(ProtocolId protocolId)
    : protocolId_(protocolId),
      crosspoints_(kDestinations + 1, std::array<int, kLevels>{}),
      locks_(kDestinations + 1, false) {}

int RouterModel::source(int destination, int level) const {
    // The range check must come before the indexing. A result of 0 therefore means either a
    // crosspoint not yet taken or a number outside the router.
    if (destination < 1 || destination > kDestinations || level < 1 || level > kLevels) return 0;
    return crosspoints_[destination][level - 1];
}

bool RouterModel::locked(int destination) const {
    return destination >= 1 && destination <= kDestinations && locks_[destination];
}

std::string RouterModel::sourceLabelAt(const std::string& destinationLabel) const {
    const auto found = labelCrosspoints_.find(destinationLabel);
    return found == labelCrosspoints_.end() ? std::string() : found->second;
}

bool RouterModel::lockedLabel(const std::string& destinationLabel) const {
    return lockedLabels_.count(destinationLabel) != 0;
}

ByteString RouterModel::pesaStatus(int destination) const {
    std::vector<int> sources;
    // The protocol's level count, not kLevels, sets how many sources the answer carries.
    for (int level = 1; level <= FindProtocol(protocolId_)->levelCount; ++level) {
        sources.push_back(source(destination, level));
    }
    return PesaStatusAnswer(destination, sources);
}

RouterReply RouterModel::apply(const ReadFrame& frame) {
    RouterReply reply;
    if (frame.unframed) {
        reply.outcome = "ignored " + Plural(frame.bytes.size(), "byte", "bytes") + " of no frame";
        return reply;
    }
    if (!frame.clean()) {
        // A damaged frame is never acted on, nor answered as if it were good.
        reply.refused = true;
        reply.outcome = "ignored a damaged frame: " + frame.damaged;
        if (protocolId_ == ProtocolId::ProBell) reply.answer = ByteString(kDleNak);
        return reply;
    }
    // The op is dereferenced without a test, so the checks for unframed and damaged frames must
    // stay ahead of this switch.
    switch (*frame.op) {
        case FrameOp::Take:
            reply = take(frame);
            break;
        case FrameOp::Lock:
        case FrameOp::Unlock:
            reply = lock(frame, *frame.op == FrameOp::Lock);
            break;
        case FrameOp::Query:
            reply = query(frame);
            break;
        // These return at once, past the Pro-Bell answer below, so an acknowledgement is not
        // itself acknowledged.
        case FrameOp::Ack:
        case FrameOp::Nak:
        case FrameOp::Status:
            reply.outcome = std::string("heard ") + std::string(FrameOpName(*frame.op));
            return reply;
        case FrameOp::Other:
            // Well-formed, so a Pro-Bell router acknowledges it; nothing is switched.
            reply.outcome = "heard " + DescribeFrame(frame) + ", not acted on";
            break;
    }
    // This has to follow the switch, because take, lock and query each replace the whole reply. A
    // take refused for a lock is acknowledged too: DLE ACK tells that the frame arrived intact,
    // not that anything was switched.
    if (protocolId_ == ProtocolId::ProBell) reply.answer = ByteString(kDleAck);
    return reply;
}

RouterReply RouterModel::take(const ReadFrame& frame) {
    RouterReply reply;
    if (frame.destinationLabel) {
        const std::string& destination = *frame.destinationLabel;
        if (lockedLabel(destination)) {
            reply.refused = true;
            reply.outcome = "refused: destination " + Quoted(destination) + " is locked";
            return reply;
        }
        // A frame without a source label stores an empty one, which sourceLabelAt returns just as
        // it does for a destination never taken.
        labelCrosspoints_[destination] = frame.sourceLabel.value_or("");
        reply.outcome = "took source " + Quoted(frame.sourceLabel.value_or("")) +
                        " to destination " + Quoted(destination);
        return reply;
    }
    // VideoQuip switches one output; its frame names no destination.
    const int destination =
        frame.destination.value_or(protocolId_ == ProtocolId::VideoQuip ? 1 : 0);
    if (destination == 0) {
        reply.outcome = "took nothing: the frame names no destination";
        return reply;
    }
    // The lock belongs to the destination as a whole, so it is tested before levels are looked at
    // and blocks them all.
    if (locked(destination)) {
        reply.refused = true;
        reply.outcome = "refused: destination " + std::to_string(destination) + " is locked";
        return reply;
    }
    // A frame without levels switches every level.
    std::vector<int> levels;
    for (int level = 1; level <= kLevels; ++level) {
        if (!frame.hasLevels || frame.levelSelected(level)) levels.push_back(level);
    }
    // Reached when the frame has level fields but none is set, such as a Utah take whose two level
    // bytes are both 0x40.
    if (levels.empty()) {
        reply.outcome =
            "took nothing to destination " + std::to_string(destination) + ": no level selected";
        return reply;
    }
    for (int level : levels) {
        // Sources given per level take precedence over the single source; with neither, the
        // crosspoint goes back to 0.
        const int source =
            frame.levelSources ? (*frame.levelSources)[level - 1] : frame.source.value_or(0);
        crosspoints_[destination][level - 1] = source;
    }
    reply.outcome =
        (frame.source ? "took source " + std::to_string(*frame.source) : "took sources") +
        " to destination " + std::to_string(destination) + " on levels " + LevelList(levels);
    return reply;
}

// Locking twice or unlocking what is not locked does no harm and gives the same outcome text as
// the first time.
RouterReply RouterModel::lock(const ReadFrame& frame, bool locking) {
    RouterReply reply;
    const std::string verb = locking ? "locked" : "unlocked";
    if (frame.destinationLabel) {
        if (locking) {
            lockedLabels_.insert(*frame.destinationLabel);
        } else {
            lockedLabels_.erase(*frame.destinationLabel);
        }
        reply.outcome = verb + " destination " + Quoted(*frame.destinationLabel);
    } else if (frame.destination) {
        locks_[*frame.destination] = locking;
        reply.outcome = verb + " destination " + std::to_string(*frame.destination);
    } else {
        reply.outcome = verb + " nothing: the frame names no destination";
    }
    return reply;
}

RouterReply RouterModel::query(const ReadFrame& frame) {
    RouterReply reply;
    if (!frame.destination) {
        reply.outcome = "queried";
        return reply;
    }
    const int destination = *frame.destination;
    reply.outcome = "queried destination " + std::to_string(destination);
    if (HasDecoder(protocolId_)) {  // a Pesa router answers a query with its status
        reply.answer = pesaStatus(destination);
        reply.outcome = "answered the status of destination " + std::to_string(destination);
    }
    return reply;
}

}  // namespace kvl
