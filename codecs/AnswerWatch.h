#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Dispatch.h"
#include "FrameReader.h"

namespace kvl {

// Reads what comes back after a frame as the protocol's frame reader does, and tells when a
// complete answer frame is in: DLE ACK or DLE NAK on Pro-Bell, the status answer on Pesa. A
// damaged frame is no answer, so the watch goes on for a good one. On a protocol without
// answers it never tells.
class AnswerWatch {
  public:
    explicit AnswerWatch(ProtocolId protocol);

    // Only the status of this destination answers: a router may report another destination's
    // status unasked, or the answer to an earlier query may come late. 0 takes any.
    void expectDestination(int destination) { destination_ = destination; }

    // False on a protocol without answers: whoever waits spends the whole wait.
    bool watching() const { return reader_.has_value(); }
    bool answered() const { return answer_.has_value(); }
    // Reads the next bytes off the line; true once a complete answer has been read. Bytes
    // after the answer are not read.
    bool see(std::string_view bytes);
    // The first clean answer frame read; unset until then.
    const std::optional<ReadFrame>& answer() const { return answer_; }
    // What was read before the answer: junk, damaged frames, frames that answer nothing.
    std::size_t bytesBeforeAnswer() const { return before_; }

  private:
    ProtocolId protocol_;
    std::optional<FrameReader> reader_;
    std::vector<ReadFrame> frames_;
    std::optional<ReadFrame> answer_;
    std::size_t before_ = 0;
    int destination_ = 0;
};

}  // namespace kvl
