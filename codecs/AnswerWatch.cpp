/*
 * Feeds line bytes through the protocol's frame reader and keeps the first frame that answers,
 * adding up the sizes of the frames passed over before it.
 */
#include "AnswerWatch.h"

namespace kvl {

AnswerWatch::AnswerWatch(ProtocolId protocol) : protocol_(protocol) {
    if (const FrameSyntax* frames = FramesOf(protocol); frames && HasAnswers(protocol)) {
        reader_.emplace(*frames);
    }
}

bool AnswerWatch::see(std::string_view bytes) {
    if (!reader_ || answer_ || bytes.empty()) return answered();
    frames_.clear();
    reader_->feed(bytes, frames_);
    for (ReadFrame& frame : frames_) {
        // A status whose destination is unset fails the match too, since an empty optional differs
        // from every number.
        const bool otherDestination =
            destination_ != 0 && frame.op == FrameOp::Status && frame.destination != destination_;
        if (frame.clean() && frame.op && IsAnswerOf(protocol_, *frame.op) && !otherDestination) {
            answer_ = std::move(frame);
            break;
        }
        before_ += frame.bytes.size();
    }
    frames_.clear();
    return answered();
}

}  // namespace kvl
