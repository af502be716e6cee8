#include "Identify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

namespace kvl {

double ProtocolScore::share() const {
    const std::size_t total = totalBytes();
    return total == 0 ? 0.0 : static_cast<double>(cleanBytes) / static_cast<double>(total);
}

bool Identified(const ProtocolScore& score) {
    return score.frames > 0 && score.share() >= kIdentifiedShare && score.damaged < score.frames;
}

// One frame form: its reader, the protocols that use it, and the counts so far.
struct ProtocolScorer::Form {
    explicit Form(const FrameSyntax& format) : reader(format) {}

    FrameReader reader;
    std::vector<ProtocolId> protocols;
    std::vector<ReadFrame> read;  // reused between feeds
    std::size_t cleanBytes = 0;
    std::size_t unframedBytes = 0;
    std::size_t damagedBytes = 0;
    std::size_t frames = 0;
    std::size_t damaged = 0;
    std::chrono::steady_clock::duration lastRead{};  // how long the last piece took

    // Reads the bytes a slice at a time, counting each slice's frames before the next, so that
    // the frames read are few and their room is reused rather than grown for a whole piece.
    void readAndCount(std::string_view bytes) {
        constexpr std::size_t kSlice = 4096;
        for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
            reader.feed(bytes.substr(at, kSlice), read);
            count();
        }
    }

    void count() {
        for (const ReadFrame& frame : read) {
            if (frame.unframed) {
                unframedBytes += frame.bytes.size();
            } else if (frame.clean()) {
                cleanBytes += frame.bytes.size();
                ++frames;
            } else {
                damagedBytes += frame.bytes.size();
                ++damaged;
            }
        }
        read.clear();
    }
};

ProtocolScorer::ProtocolScorer() {
    for (const ProtocolInfo& protocol : Protocols()) {
        const FrameSyntax* format = FramesOf(protocol.id);
        if (!format || !protocol.selectable) continue;
        auto same = std::find_if(forms_.begin(), forms_.end(), [&](const auto& form) {
            return FramesOf(form->protocols.front()) == format;
        });
        if (same == forms_.end()) {
            forms_.push_back(std::make_unique<Form>(*format));
            same = forms_.end() - 1;
        }
        (*same)->protocols.push_back(protocol.id);
    }
}

ProtocolScorer::~ProtocolScorer() = default;

// Below this a piece is read on the calling thread; above it the forms are shared among a few
// threads, each taking the next form not yet taken until none is left, so that the slow
// readers (Pesa's and Ross's, where every letter may start a frame) do not wait behind others.
constexpr std::size_t kThreadedPiece = 16 * 1024;

void ProtocolScorer::feed(std::string_view bytes) {
    const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    if (bytes.size() < kThreadedPiece || cores == 1) {
        for (const auto& form : forms_) form->readAndCount(bytes);
        return;
    }
    // The forms that took longest on the last piece go first, so that no slow one is left
    // to run alone at the end.
    std::vector<Form*> order;
    for (const auto& form : forms_) order.push_back(form.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const Form* a, const Form* b) { return a->lastRead > b->lastRead; });
    std::atomic<std::size_t> next{0};
    auto readForms = [&order, bytes, &next] {
        for (std::size_t i = next++; i < order.size(); i = next++) {
            const auto start = std::chrono::steady_clock::now();
            order[i]->readAndCount(bytes);
            order[i]->lastRead = std::chrono::steady_clock::now() - start;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned helper = 1; helper < cores; ++helper) helpers.emplace_back(readForms);
    readForms();
    for (std::thread& helper : helpers) helper.join();
}

void ProtocolScorer::finish() {
    for (const auto& form : forms_) {
        form->reader.finish(form->read);
        form->count();
    }
}

void ProtocolScorer::add(const ProtocolScorer& other) {
    for (std::size_t i = 0; i < forms_.size() && i < other.forms_.size(); ++i) {
        Form& mine = *forms_[i];
        const Form& theirs = *other.forms_[i];
        mine.cleanBytes += theirs.cleanBytes;
        mine.unframedBytes += theirs.unframedBytes;
        mine.damagedBytes += theirs.damagedBytes;
        mine.frames += theirs.frames;
        mine.damaged += theirs.damaged;
    }
}

std::vector<ProtocolScore> ProtocolScorer::ranking() const {
    std::vector<ProtocolScore> scores;
    for (const auto& form : forms_) {
        for (ProtocolId id : form->protocols) {
            ProtocolScore score;
            score.id = id;
            score.cleanBytes = form->cleanBytes;
            score.unframedBytes = form->unframedBytes;
            score.damagedBytes = form->damagedBytes;
            score.frames = form->frames;
            score.damaged = form->damaged;
            scores.push_back(std::move(score));
        }
    }
    // Twins: the protocols of one frame form, and any others whose readers found exactly the
    // same frames here (the two Pesa boxes read a query alike, though their takes differ).
    auto same = [](const ProtocolScore& a, const ProtocolScore& b) {
        return a.frames > 0 && a.cleanBytes == b.cleanBytes && a.unframedBytes == b.unframedBytes &&
               a.damagedBytes == b.damagedBytes && a.frames == b.frames && a.damaged == b.damaged;
    };
    for (ProtocolScore& score : scores) {
        for (const ProtocolScore& other : scores) {
            if (other.id != score.id &&
                (FramesOf(other.id) == FramesOf(score.id) || same(score, other))) {
                score.twins.push_back(other.id);
            }
        }
    }
    // Twins have equal keys, so a stable sort keeps them side by side in box order.
    std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) {
        return std::make_tuple(-a.share(), a.damaged, b.frames) <
               std::make_tuple(-b.share(), b.damaged, a.frames);
    });
    return scores;
}

std::vector<ProtocolScore> RankProtocols(std::string_view bytes) {
    ProtocolScorer scorer;
    scorer.feed(bytes);
    scorer.finish();
    return scorer.ranking();
}

}  // namespace kvl
