/*
 * Keeps what is known of each destination: the source on every level and the lock, each with its
 * origin and time. Frames come in through apply and applyBytes, single facts through setSource and
 * setLocked, and a simulated router's state through followModel. They all write through set and
 * setLock, which overwrite the entry and add a Touch; only follow also blanks an entry itself,
 * when the model no longer has a source there. The touches come back in the order of writing, and
 * destinations and levels count from 1.
 */
#include "CrosspointState.h"

#include "RouterModel.h"

namespace kvl {

std::string_view KnowledgeText(Knowledge knowledge) {
    switch (knowledge) {
        case Knowledge::None:
            return {};
        case Knowledge::Sent:
            return "sent by this program";
        case Knowledge::Tap:
            return "seen on the tap";
        case Knowledge::Router:
            return "reported by the router";
        case Knowledge::Simulated:
            return "the simulated router's own state";
    }
    return {};
}

// One slot more than there are destinations, so that a destination's number is its index; slot 0
// goes unused.
CrosspointState::CrosspointState() : destinations_(kDestinations + 1) {}

const CrosspointState::Crosspoint& CrosspointState::crosspoint(int destination, int level) const {
    // Numbers out of range get this shared blank entry, so the caller always has a valid reference
    // and reads "nothing known".
    static const Crosspoint unknown;
    if (!inRange(destination) || level < 1 || level > kLevels) return unknown;
    return destinations_[destination].levels[level - 1];
}

const CrosspointState::Lock& CrosspointState::lock(int destination) const {
    static const Lock unknown;
    return inRange(destination) ? destinations_[destination].lock : unknown;
}

void CrosspointState::clear() {
    // Gives no touches, so a caller that mirrors the state must refresh all of it.
    destinations_.assign(kDestinations + 1, Destination{});
}

void CrosspointState::set(int destination, int level, int source, Knowledge from,
                          std::int64_t timeUs, std::vector<Touch>& touched) {
    if (!inRange(destination) || level < 1 || level > kLevels) return;
    Crosspoint& point = destinations_[destination].levels[level - 1];
    // Must be worked out before the entry is overwritten. If source 5 was sent and the router then
    // reports 5, origin and time are renewed but changed is false; a report of 7 makes it true. A
    // first value is a change whatever its number.
    const bool changed = point.knowledge == Knowledge::None || point.source != source;
    point = {source, from, timeUs};
    touched.push_back({destination, level, changed});
}

void CrosspointState::setLock(int destination, bool locked, Knowledge from, std::int64_t timeUs,
                              std::vector<Touch>& touched) {
    if (!inRange(destination)) return;
    Lock& lock = destinations_[destination].lock;
    // Unlocked is what a destination is until told otherwise: only a lock marks a change.
    const bool changed = lock.locked != locked;
    lock = {locked, from, timeUs};
    // Level 0 marks the touch as the lock's, since real levels start at 1.
    touched.push_back({destination, 0, changed});
}

std::vector<CrosspointState::Touch> CrosspointState::setSource(int destination, int level,
                                                               int source, Knowledge from,
                                                               std::int64_t timeUs) {
    std::vector<Touch> touched;
    set(destination, level, source, from, timeUs, touched);
    return touched;
}

std::vector<CrosspointState::Touch> CrosspointState::setLocked(int destination, bool locked,
                                                               Knowledge from,
                                                               std::int64_t timeUs) {
    std::vector<Touch> touched;
    setLock(destination, locked, from, timeUs, touched);
    return touched;
}

std::vector<CrosspointState::Touch> CrosspointState::apply(ProtocolId protocol,
                                                           const ReadFrame& frame, Knowledge from,
                                                           std::int64_t timeUs) {
    std::vector<Touch> touched;
    if (!frame.op || !frame.clean() || frame.destinationLabel) return touched;
    // VideoQuip switches its one output; its frames name no destination.
    const int destination = frame.destination.value_or(protocol == ProtocolId::VideoQuip ? 1 : 0);
    if (!inRange(destination)) return touched;
    switch (*frame.op) {
        case FrameOp::Take:
            // A take that names no level switches every level, as routers of those
            // protocols do.
            for (int level = 1; level <= kLevels; ++level) {
                if (frame.hasLevels && !frame.levelSelected(level)) continue;
                // Sources given per level win over the single one, and a take with neither writes
                // nothing. With levels 1 and 3 flagged and source 5, two touches come back.
                if (frame.levelSources) {
                    set(destination, level, (*frame.levelSources)[level - 1], from, timeUs,
                        touched);
                } else if (frame.source) {
                    set(destination, level, *frame.source, from, timeUs, touched);
                }
            }
            break;
        case FrameOp::Lock:
        case FrameOp::Unlock:
            setLock(destination, *frame.op == FrameOp::Lock, from, timeUs, touched);
            break;
        case FrameOp::Status: {
            if (!frame.levelSources) break;
            const ProtocolInfo* info = FindProtocol(protocol);
            // Stops at the protocol's own level count, so that levels it does not have stay
            // unknown; without a count, all kLevels are taken.
            const int levels = info && info->levelCount > 0 ? info->levelCount : kLevels;
            for (int level = 1; level <= levels; ++level) {
                set(destination, level, (*frame.levelSources)[level - 1], from, timeUs, touched);
            }
            break;
        }
        case FrameOp::Query:
        case FrameOp::Ack:
        case FrameOp::Nak:
        case FrameOp::Other:
            break;
    }
    return touched;
}

std::vector<CrosspointState::Touch> CrosspointState::applyBytes(ProtocolId protocol,
                                                                std::string_view bytes,
                                                                Knowledge from,
                                                                std::int64_t timeUs) {
    std::vector<Touch> touched;
    const FrameSyntax* format = FramesOf(protocol);
    if (!format) return touched;
    // No reader is kept between calls, so a frame has to lie whole within these bytes. Several
    // frames may touch the same crosspoint, and the later one stands.
    for (const ReadFrame& frame : ReadFrames(*format, bytes)) {
        std::vector<Touch> more = apply(protocol, frame, from, timeUs);
        touched.insert(touched.end(), more.begin(), more.end());
    }
    return touched;
}

// The destination must already be checked, as it is used as an index here. With everyOrigin the
// model also replaces what was learned from elsewhere; without it, only blank entries and those
// the model gave before are updated.
void CrosspointState::follow(const RouterModel& model, int destination, bool everyOrigin,
                             std::int64_t timeUs, std::vector<Touch>& touched) {
    Destination& known = destinations_[destination];
    for (int level = 1; level <= kLevels; ++level) {
        Crosspoint& point = known.levels[level - 1];
        const int source = model.source(destination, level);
        if (point.knowledge == Knowledge::Simulated) {
            // Skipping equal values keeps the old time and adds no touch, so repeated calls on an
            // unchanged model report nothing.
            if (point.source == source) continue;
            if (source == 0) {
                // The router has taken nothing there (now): nothing is known of it.
                point = {};
                touched.push_back({destination, level, true});
                continue;
            }
        } else if (point.knowledge == Knowledge::None) {
            // A crosspoint the router has taken nothing to, and nothing was known of, stays
            // unknown: the view of a fresh router stays empty.
            if (source == 0) continue;
        } else if (!everyOrigin) {
            continue;
        }
        set(destination, level, source, Knowledge::Simulated, timeUs, touched);
    }
    Lock& lock = known.lock;
    const bool locked = model.locked(destination);
    // A lock of simulated or unknown origin is written only when it differs, so an unlocked
    // destination nobody has reported on stays unknown. One learned elsewhere is written only with
    // everyOrigin, and then even if equal, to take over the origin.
    const bool news = lock.knowledge == Knowledge::Simulated || lock.knowledge == Knowledge::None
                          ? lock.locked != locked
                          : everyOrigin;
    if (news) setLock(destination, locked, Knowledge::Simulated, timeUs, touched);
}

std::vector<CrosspointState::Touch> CrosspointState::followModel(const RouterModel& model,
                                                                 int destination,
                                                                 std::int64_t timeUs) {
    std::vector<Touch> touched;
    // For one destination the model overrules every origin: a crosspoint sent as 5 becomes 7 if
    // the model has 7.
    if (inRange(destination)) follow(model, destination, true, timeUs, touched);
    return touched;
}

std::vector<CrosspointState::Touch> CrosspointState::followModel(const RouterModel& model,
                                                                 std::int64_t timeUs) {
    std::vector<Touch> touched;
    for (int destination = 1; destination <= kDestinations; ++destination) {
        // The sweep over all destinations leaves that same crosspoint at 5, because its origin is
        // not the model.
        follow(model, destination, false, timeUs, touched);
    }
    return touched;
}

}  // namespace kvl
