#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ByteString.h"
#include "Dispatch.h"
#include "FrameReader.h"

namespace kvl {

// What the simulated router made of one frame.
struct RouterReply {
    ByteString answer;     // what it sends back; empty when the protocol has no answer
    std::string outcome;   // in the operator's words: "took source 5 to destination 12 ..."
    bool refused = false;  // a take of a locked destination, or a damaged frame
    bool dropped = false;  // a drop fault: the router never heard the frame
};

struct Crosspoint {
    int destination = 0;
    int level = 0;
    auto operator<=>(const Crosspoint&) const = default;
};

// The seed of the drop and nak draws when none is given: the same run gives the same faults.
inline constexpr std::uint32_t kDefaultFaultSeed = 1;

// Faults the simulated router is told to have, so that a crosspoint test is shown to find them.
struct RouterFaults {
    std::set<Crosspoint> stuck;       // the crosspoint ignores takes and keeps its source
    std::map<Crosspoint, int> wrong;  // the status answer reports this source there
    int dropPercent = 0;              // frames the router never hears, at random
    int nakPercent = 0;               // good Pro-Bell frames answered DLE NAK and not acted on
    std::uint32_t seed = kDefaultFaultSeed;

    bool any() const { return !stuck.empty() || !wrong.empty() || dropPercent || nakPercent; }
    // The faults as the companion's --fault texts, in a line: "stuck=12:2 drop=10".
    std::string text() const;
};

// Adds one fault written as "stuck=DEST:LEVEL", "wrong=DEST:LEVEL:SOURCE", "drop=PERCENT" or
// "nak=PERCENT". Returns why it cannot, naming the bad part ("wrong=5:2 needs
// DEST:LEVEL:SOURCE"); empty when the fault was added.
[[nodiscard]] std::string AddFault(RouterFaults& faults, std::string_view text);

// A router on the desk: a crosspoint per destination (1 to 1024) and level (1 to 8), a lock
// per destination and the labels it was sent, speaking one protocol of the dispatch table.
// It applies Take, Lock and Unlock, and answers where the protocol has an answer: a Pesa
// status query gets the status answer that Decode reads, and every good Pro-Bell frame gets
// DLE ACK and a damaged one DLE NAK. Other protocols get no answer. It can be given faults
// (RouterFaults); the draws of drop and nak start again from the seed each time it is.
class RouterModel {
  public:
    static constexpr int kDestinations = kHighestNumber;
    static constexpr int kLevels = kFrameLevelCount;

    explicit RouterModel(ProtocolId protocolId);

    ProtocolId protocolId() const { return protocolId_; }

    // Applies one frame that the protocol's reader found.
    RouterReply apply(const ReadFrame& frame);

    void setFaults(const RouterFaults& faults);
    const RouterFaults& faults() const { return faults_; }

    // The source taken to the destination on the level; 0 while none was taken. This is the
    // router's own state: a wrong fault changes only what the status answer reports.
    int source(int destination, int level) const;
    // What the status answer reports there: the source, or a wrong fault's.
    int reportedSource(int destination, int level) const;
    bool locked(int destination) const;
    // Frames that name destinations by label (GVG-7000 by name) switch and lock by label.
    std::string sourceLabelAt(const std::string& destinationLabel) const;
    bool lockedLabel(const std::string& destinationLabel) const;

    // The Pesa status answer for the destination: its PesaNumber, a gap of "00" (four levels)
    // or "000" (six levels), the source on each level, CR LF.
    ByteString pesaStatus(int destination) const;

  private:
    RouterReply take(const ReadFrame& frame);
    RouterReply lock(const ReadFrame& frame, bool locking);
    RouterReply query(const ReadFrame& frame);
    // One draw of a fault's percent; no draw is taken for a percent of 0.
    static bool strikes(std::mt19937& draws, int percent);

    ProtocolId protocolId_;
    std::vector<std::array<int, kLevels>> crosspoints_;
    std::vector<bool> locks_;
    std::map<std::string, std::string> labelCrosspoints_;
    std::set<std::string> lockedLabels_;
    RouterFaults faults_;
    // Apart, so that adding a drop fault does not change which frames a nak fault strikes.
    std::mt19937 dropDraws_;
    std::mt19937 nakDraws_;
};

}  // namespace kvl
