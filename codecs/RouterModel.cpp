#include "RouterModel.h"

#include <charconv>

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

// The second draw engine's seed: a fixed odd constant apart from the first, so the two
// streams do not start alike.
constexpr std::uint32_t kNakSeedOffset = 0x9E3779B9u;

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// A whole number from low to high, or why not, in the words of the fault.
std::string ReadFaultNumber(std::string_view text, std::string_view what, int low, int high,
                            std::string_view fault, int& number) {
    const std::string shown = std::string(fault) + ": " + std::string(what) + " ";
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        if (error == std::errc::result_out_of_range) {
            return shown + std::string(text) + " is not " + std::to_string(low) + " to " +
                   std::to_string(high);
        }
        return shown + Quoted(std::string(text)) + " is not a number";
    }
    if (value < low || value > high) {
        return shown + std::to_string(value) + " is not " + std::to_string(low) + " to " +
               std::to_string(high);
    }
    number = value;
    return {};
}

std::string CrosspointText(const Crosspoint& crosspoint) {
    return std::to_string(crosspoint.destination) + ':' + std::to_string(crosspoint.level);
}

}  // namespace

std::string RouterFaults::text() const {
    std::vector<std::string> words;
    for (const Crosspoint& crosspoint : stuck)
        words.push_back("stuck=" + CrosspointText(crosspoint));
    for (const auto& [crosspoint, source] : wrong) {
        words.push_back("wrong=" + CrosspointText(crosspoint) + ':' + std::to_string(source));
    }
    if (dropPercent) words.push_back("drop=" + std::to_string(dropPercent));
    if (nakPercent) words.push_back("nak=" + std::to_string(nakPercent));
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

std::string AddFault(RouterFaults& faults, std::string_view text) {
    constexpr std::string_view kKinds =
        "stuck=DEST:LEVEL, wrong=DEST:LEVEL:SOURCE, drop=PERCENT or nak=PERCENT";
    const std::size_t equals = text.find('=');
    const std::string_view kind = text.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
    const std::string whole(text);
    const bool crosspointFault = kind == "stuck" || kind == "wrong";
    if (!crosspointFault && kind != "drop" && kind != "nak") {
        return "a fault is " + std::string(kKinds) + ", not " + Quoted(whole);
    }
    if (!crosspointFault) {
        if (equals == std::string_view::npos || value.empty()) {
            return whole + " needs PERCENT, such as " + std::string(kind) + "=10";
        }
        int percent = 0;
        if (std::string why = ReadFaultNumber(value, "the percent", 0, 100, whole, percent);
            !why.empty()) {
            return why;
        }
        int& slot = kind == "drop" ? faults.dropPercent : faults.nakPercent;
        if (slot != 0 && slot != percent) {
            return whole + ": " + std::string(kind) + " is already " + std::to_string(slot) +
                   "; give it once";
        }
        slot = percent;
        return {};
    }
    const bool wrong = kind == "wrong";
    const std::string shape = wrong ? "DEST:LEVEL:SOURCE" : "DEST:LEVEL";
    const std::vector<std::string_view> parts = SplitAt(value, ':');
    if (equals == std::string_view::npos || parts.size() != (wrong ? 3u : 2u)) {
        return whole + " needs " + shape + ", such as " + std::string(kind) +
               (wrong ? "=12:2:5" : "=12:2");
    }
    Crosspoint crosspoint;
    int source = 0;
    for (std::string why :
         {ReadFaultNumber(parts[0], "destination", 1, kHighestNumber, whole,
                          crosspoint.destination),
          ReadFaultNumber(parts[1], "level", 1, kFrameLevelCount, whole, crosspoint.level),
          wrong ? ReadFaultNumber(parts[2], "source", 1, kHighestNumber, whole, source)
                : std::string()}) {
        if (!why.empty()) return why;
    }
    if (!wrong) {
        faults.stuck.insert(crosspoint);
        return {};
    }
    const auto [at, added] = faults.wrong.emplace(crosspoint, source);
    if (!added && at->second != source) {
        return whole + ": destination " + std::to_string(crosspoint.destination) + " level " +
               std::to_string(crosspoint.level) + " already reports source " +
               std::to_string(at->second);
    }
    return {};
}

RouterModel::RouterModel(ProtocolId protocolId)
    : protocolId_(protocolId),
      crosspoints_(kDestinations + 1, std::array<int, kLevels>{}),
      locks_(kDestinations + 1, false) {
    setFaults({});
}

void RouterModel::setFaults(const RouterFaults& faults) {
    faults_ = faults;
    dropDraws_.seed(faults.seed);
    nakDraws_.seed(faults.seed ^ kNakSeedOffset);
}

bool RouterModel::strikes(std::mt19937& draws, int percent) {
    if (percent <= 0) return false;
    // mt19937's output is the same on every platform; a distribution's is not.
    return draws() % 100 < static_cast<std::uint32_t>(percent);
}

int RouterModel::reportedSource(int destination, int level) const {
    const auto wrong = faults_.wrong.find({destination, level});
    return wrong != faults_.wrong.end() ? wrong->second : source(destination, level);
}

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
    for (int level = 1; level <= FindProtocol(protocolId_)->levelCount; ++level) {
        sources.push_back(reportedSource(destination, level));
    }
    return PesaStatusAnswer(destination, sources);
}

RouterReply RouterModel::apply(const ReadFrame& frame) {
    RouterReply reply;
    if (frame.unframed) {
        reply.outcome = "ignored " + Plural(frame.bytes.size(), "byte", "bytes") + " of no frame";
        return reply;
    }
    if (strikes(dropDraws_, faults_.dropPercent)) {
        reply.dropped = true;
        reply.outcome = "dropped the frame (drop fault): not acted on, not answered";
        return reply;
    }
    if (!frame.clean()) {
        // A damaged frame is never acted on, nor answered as if it were good.
        reply.refused = true;
        reply.outcome = "ignored a damaged frame: " + frame.damaged;
        if (protocolId_ == ProtocolId::ProBell) reply.answer = ByteString(kDleNak);
        return reply;
    }
    switch (*frame.op) {
        case FrameOp::Take:
        case FrameOp::Lock:
        case FrameOp::Unlock:
        case FrameOp::Query:
        case FrameOp::Other:
            if (protocolId_ == ProtocolId::ProBell && strikes(nakDraws_, faults_.nakPercent)) {
                reply.refused = true;
                reply.outcome = "refused a good frame (nak fault): " + DescribeFrame(frame);
                reply.answer = ByteString(kDleNak);
                return reply;
            }
            break;
        default:
            break;
    }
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
    if (levels.empty()) {
        reply.outcome =
            "took nothing to destination " + std::to_string(destination) + ": no level selected";
        return reply;
    }
    std::string stuckNote;
    for (int level : levels) {
        int& crosspoint = crosspoints_[destination][level - 1];
        if (faults_.stuck.count({destination, level})) {
            stuckNote += "; level " + std::to_string(level) + " is stuck (stuck fault) on source " +
                         std::to_string(crosspoint);
            continue;
        }
        crosspoint =
            frame.levelSources ? (*frame.levelSources)[level - 1] : frame.source.value_or(0);
    }
    reply.outcome =
        (frame.source ? "took source " + std::to_string(*frame.source) : "took sources") +
        " to destination " + std::to_string(destination) + " on levels " + LevelList(levels) +
        stuckNote;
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
        for (int level = 1; level <= FindProtocol(protocolId_)->levelCount; ++level) {
            if (!faults_.wrong.count({destination, level})) continue;
            reply.outcome += "; level " + std::to_string(level) + " reports source " +
                             std::to_string(reportedSource(destination, level)) +
                             " (wrong fault), not " + std::to_string(source(destination, level));
        }
    }
    return reply;
}

}  // namespace kvl
