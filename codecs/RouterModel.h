#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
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
};

// A router on the desk: a crosspoint per destination (1 to 1024) and level (1 to 8), a lock
// per destination and the labels it was sent, speaking one protocol of the dispatch table.
// It applies Take, Lock and Unlock, and answers where the protocol has an answer: a Pesa
// status query gets the status answer that Decode reads, and every good Pro-Bell frame gets
// DLE ACK and a damaged one DLE NAK. Other protocols get no answer.
class RouterModel {
  public:
    static constexpr int kDestinations = kHighestNumber;
    static constexpr int kLevels = kFrameLevelCount;

    explicit RouterModel(ProtocolId protocolId);

    ProtocolId protocolId() const { return protocolId_; }

    // Applies one frame that the protocol's reader found.
    RouterReply apply(const ReadFrame& frame);

    // The source taken to the destination on the level; 0 while none was taken.
    int source(int destination, int level) const;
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

    ProtocolId protocolId_;
    std::vector<std::array<int, kLevels>> crosspoints_;
    std::vector<bool> locks_;
    std::map<std::string, std::string> labelCrosspoints_;
    std::set<std::string> lockedLabels_;
};

}  // namespace kvl
