#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "Dispatch.h"
#include "FrameReader.h"

// Which protocol a line speaks: every protocol's frame reader reads the same bytes, and the
// one that reads the most of them cleanly, with the fewest damaged frames, is the best guess.
namespace kvl {

// What one protocol's reader made of the bytes.
struct ProtocolScore {
    ProtocolId id = ProtocolId::None;
    std::size_t cleanBytes = 0;     // bytes in frames that passed every check
    std::size_t unframedBytes = 0;  // bytes that belong to no frame
    std::size_t damagedBytes = 0;   // bytes in frames that failed a check
    std::size_t frames = 0;         // clean frames
    std::size_t damaged = 0;        // damaged frames
    // The protocols whose frames look the same on the line (the two Pesa boxes, the two
    // GVG-7000 boxes): their readers read these bytes exactly alike, so no score tells them
    // apart.
    std::vector<ProtocolId> twins;

    std::size_t totalBytes() const { return cleanBytes + unframedBytes + damagedBytes; }
    // The share of the bytes read cleanly, 0 to 1; 0 for no bytes.
    double share() const;
};

// The least share of bytes read cleanly, and the most damaged frames beside the clean ones,
// for a protocol to be named as the one the line speaks.
inline constexpr double kIdentifiedShare = 0.5;

// True when the score is good enough to name its protocol: at least one clean frame, at least
// kIdentifiedShare of the bytes read cleanly, and fewer damaged frames than clean ones.
bool Identified(const ProtocolScore& score);

// Scores a byte stream that arrives in pieces against every protocol with frames. Protocols
// that share a frame form are read once and scored together.
class ProtocolScorer {
  public:
    ProtocolScorer();
    ~ProtocolScorer();
    ProtocolScorer(const ProtocolScorer&) = delete;
    ProtocolScorer& operator=(const ProtocolScorer&) = delete;

    void feed(std::string_view bytes);
    // No more bytes will come: a frame still held counts as cut.
    void finish();
    // Adds what another scorer found (another direction of a line) to this one's counts.
    void add(const ProtocolScorer& other);

    // Every protocol with frames, best first: the largest share read cleanly, then the fewest
    // damaged frames, then the most clean frames; twins side by side in box order.
    std::vector<ProtocolScore> ranking() const;

  private:
    struct Form;
    std::vector<std::unique_ptr<Form>> forms_;
};

// The ranking of a whole stream at once.
std::vector<ProtocolScore> RankProtocols(std::string_view bytes);

}  // namespace kvl
