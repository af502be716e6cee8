#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Dispatch.h"
#include "FrameReader.h"
#include "NumberRange.h"

// What is known of a router's crosspoints: per destination and level the source last known
// there, and per destination whether it is locked, each with where that knowledge came from
// and when. Every piece of news replaces what was known before, whatever its origin: the
// newest word on a crosspoint is the best one.
namespace kvl {

class RouterModel;

// Where a crosspoint's source or a destination's lock became known.
enum class Knowledge : std::uint8_t {
    None,       // nothing is known
    Sent,       // a frame this program sent asked for it
    Tap,        // a frame seen on the tap between a control system and the router
    Router,     // the router's status answer reported it
    Simulated,  // the simulated router's own state
};

// "sent by this program", "seen on the tap", "reported by the router", "the simulated
// router's own state"; empty for None.
std::string_view KnowledgeText(Knowledge knowledge);

class CrosspointState {
  public:
    static constexpr int kDestinations = kHighestNumber;
    static constexpr int kLevels = kFrameLevelCount;

    struct Crosspoint {
        int source = 0;  // 0 while nothing is known
        Knowledge knowledge = Knowledge::None;
        std::int64_t timeUs = 0;  // wall clock, microseconds since 1970
    };
    struct Lock {
        bool locked = false;
        Knowledge knowledge = Knowledge::None;
        std::int64_t timeUs = 0;
    };

    // A crosspoint or lock that news reached: `level` 0 stands for the destination's lock.
    // `changed` when the source or lock differs from what was known (the view marks those);
    // otherwise only its origin or time was renewed.
    struct Touch {
        int destination = 0;
        int level = 0;
        bool changed = false;
    };

    CrosspointState();

    // What one frame of the protocol tells: a Take sets the source on each level it names
    // (every level when it names none), Lock and Unlock the lock, a status answer the source on
    // each level it carries. Frames that name destinations by label, damaged frames and
    // queries tell nothing. Returns what the frame reached.
    std::vector<Touch> apply(ProtocolId protocol, const ReadFrame& frame, Knowledge from,
                             std::int64_t timeUs);
    // Every frame read off `bytes`, as apply() reads each.
    std::vector<Touch> applyBytes(ProtocolId protocol, std::string_view bytes, Knowledge from,
                                  std::int64_t timeUs);

    // One destination as the router model holds it, every level and the lock, as the
    // simulated router's own state: what differs from what is known, or was known from
    // elsewhere, is touched; a crosspoint the router has taken nothing to, and nothing was
    // known of, stays unknown.
    std::vector<Touch> followModel(const RouterModel& model, int destination, std::int64_t timeUs);
    // What is known from the simulated router, brought up to its state now, after it changed
    // its protocol or its whole state at once; a crosspoint it has taken nothing to is
    // forgotten. Knowledge from elsewhere stays.
    std::vector<Touch> followModel(const RouterModel& model, std::int64_t timeUs);

    std::vector<Touch> setSource(int destination, int level, int source, Knowledge from,
                                 std::int64_t timeUs);
    std::vector<Touch> setLocked(int destination, bool locked, Knowledge from, std::int64_t timeUs);

    // Destination 1 to kDestinations, level 1 to kLevels; an empty crosspoint outside them.
    const Crosspoint& crosspoint(int destination, int level) const;
    const Lock& lock(int destination) const;
    // Forgets everything.
    void clear();

  private:
    static bool inRange(int destination) {
        return destination >= 1 && destination <= kDestinations;
    }
    void set(int destination, int level, int source, Knowledge from, std::int64_t timeUs,
             std::vector<Touch>& touched);
    void setLock(int destination, bool locked, Knowledge from, std::int64_t timeUs,
                 std::vector<Touch>& touched);
    // `everyOrigin`: knowledge from elsewhere gives way to the model's too.
    void follow(const RouterModel& model, int destination, bool everyOrigin, std::int64_t timeUs,
                std::vector<Touch>& touched);

    struct Destination {
        std::array<Crosspoint, kLevels> levels{};
        Lock lock;
    };
    std::vector<Destination> destinations_;  // index 0 unused
};

}  // namespace kvl
