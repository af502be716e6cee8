#include "FrameReader.h"

#include <algorithm>
#include <utility>

#include "ControlBytes.h"
#include "FrameDescription.h"
#include "FrameScan.h"

namespace kvl {

namespace {

// Junk comes out in runs of at most this many bytes, so that noise is never held for long.
constexpr std::size_t kJunkRun = 4096;

// The format's own frames. A DLE is among the start bytes of every format for DLE ACK and
// DLE NAK; where no frame of the format's own starts with it, the bytes after it are not
// shown to the scanner, which would read them as the frame its own start byte begins.
Candidate ScanOwn(const FrameSyntax& format, std::string_view data, bool atEnd, bool probing,
                  ReadFrame& frame) {
    if (data[0] == kDle && !format.ownDle) return read::NotAFrame();
    return format.scan(data, atEnd, probing, frame);
}

// DLE ACK and DLE NAK can answer a frame on any line (the window's Ack button sends DLE ACK
// whatever the protocol), so every reader knows them. Inside a damaged frame they are not
// looked for: two bytes of data are no proof of an answer.
Candidate ScanAnswerOr(const FrameSyntax& format, std::string_view data, bool atEnd, bool probing,
                       ReadFrame& frame) {
    if (!probing && data[0] == kDle) {
        if (data.size() < 2) {
            if (!atEnd) return read::NeedMore();
        } else if (data.substr(0, 2) == kDleAck || data.substr(0, 2) == kDleNak) {
            frame.op = data[1] == kAck ? FrameOp::Ack : FrameOp::Nak;
            return read::Clean(frame, data, 2);
        }
    }
    return ScanOwn(format, data, atEnd, probing, frame);
}

// Where the format's next terminator is, found once for each terminator rather than once for
// each start byte before it.
class Terminators {
  public:
    Terminators(std::string_view all, const FrameSyntax& format) : all_(all), format_(format) {}

    // No frame can start at `at`: the format's frames end in a terminator and none comes
    // within its longest frame. With fewer bytes than that left it cannot be told yet, and
    // the answer is no: `next_` is then the end, nearer than the longest frame.
    bool noneWithin(std::size_t at) {
        if (format_.terminator < 0) return false;
        if (!searched_ || next_ < at) {
            const std::size_t found = all_.find(static_cast<char>(format_.terminator), at);
            next_ = found == std::string_view::npos ? all_.size() : found;
            searched_ = true;
        }
        return next_ - at >= format_.longest;
    }

  private:
    std::string_view all_;
    const FrameSyntax& format_;
    std::size_t next_ = 0;  // the first terminator at or after the last look, or the end
    bool searched_ = false;
};

}  // namespace

FrameSyntax MakeFrameSyntax(FrameSyntax::Scanner scan, std::string_view startBytes,
                            std::size_t longest, std::optional<char> terminator) {
    FrameSyntax format;
    format.scan = scan;
    format.longest = longest;
    if (terminator) format.terminator = static_cast<unsigned char>(*terminator);
    for (char c : startBytes) format.starts[static_cast<unsigned char>(c)] = true;
    format.ownDle = format.starts[static_cast<unsigned char>(kDle)];
    format.starts[static_cast<unsigned char>(kDle)] = true;
    return format;
}

FrameReader::FrameReader(const FrameSyntax& format) : format_(format) {}

// Bytes are read where they are handed over; only the head of a frame that is not complete
// yet is kept for the next piece.
void FrameReader::feed(std::string_view bytes, std::vector<ReadFrame>& out) {
    if (buffer_.empty()) {
        buffer_.assign(bytes.substr(run(bytes, false, out)));
    } else {
        buffer_.append(bytes);
        buffer_.erase(0, run(buffer_, false, out));
    }
}

void FrameReader::finish(std::vector<ReadFrame>& out) {
    buffer_.erase(0, run(buffer_, true, out));
    flushJunk(out);
}

void FrameReader::flushJunk(std::vector<ReadFrame>& out, std::string_view more) {
    if (junk_.empty() && more.empty()) return;
    ReadFrame& frame = out.emplace_back();
    frame.unframed = true;
    frame.damaged = "not a frame";
    if (junk_.empty()) {
        frame.bytes.assign(more);
    } else {
        junk_.append(more);
        frame.bytes = std::move(junk_);
        junk_.clear();
    }
}

std::size_t FrameReader::cleanFrameWithin(std::string_view all, std::size_t from, std::size_t until,
                                          bool atEnd, bool& waiting) const {
    Terminators ends(all, format_);
    for (std::size_t q = from + 1; q < until && q < all.size(); ++q) {
        if (!format_.starts[static_cast<unsigned char>(all[q])]) continue;
        if (all[q] != kDle && ends.noneWithin(q)) continue;
        const std::string_view rest = all.substr(q);
        ReadFrame inner;
        const Candidate found = ScanOwn(format_, rest, atEnd, true, inner);
        if (found.kind == Candidate::Kind::NeedMore && !atEnd && rest.size() <= format_.longest) {
            waiting = true;
            return std::string_view::npos;
        }
        if (found.kind == Candidate::Kind::Frame && inner.clean()) return q;
    }
    return std::string_view::npos;
}

// Each frame is read straight into its place at the end of `out`; the place is given back
// when no frame starts at the byte. Junk is not copied byte by byte as it is found: it stays a
// run of `all` until its row is made, or until the piece ends and it is held for the next.
std::size_t FrameReader::run(std::string_view all, bool atEnd, std::vector<ReadFrame>& out) {
    std::size_t position = 0;
    // The junk found in `all` and not yet given out, after the junk_ held from earlier pieces.
    std::size_t junkFrom = 0;
    std::size_t junkTo = 0;
    auto addJunk = [&](std::size_t from, std::size_t to) {
        if (junkFrom == junkTo) junkFrom = from;
        junkTo = to;
    };
    auto junkHeld = [&] { return junk_.size() + (junkTo - junkFrom); };
    auto flush = [&] {
        flushJunk(out, all.substr(junkFrom, junkTo - junkFrom));
        junkFrom = junkTo = 0;
    };
    Terminators ends(all, format_);
    while (position < all.size()) {
        if (!format_.starts[static_cast<unsigned char>(all[position])]) {
            std::size_t next = position + 1;
            while (next < all.size() && !format_.starts[static_cast<unsigned char>(all[next])]) {
                ++next;
            }
            addJunk(position, next);
            position = next;
            if (junkHeld() >= kJunkRun) flush();
            continue;
        }
        if (all[position] != kDle && ends.noneWithin(position)) {
            // What the scanner would say: not a frame.
            addJunk(position, position + 1);
            ++position;
            if (junkHeld() >= kJunkRun) flush();
            continue;
        }
        const std::string_view rest = all.substr(position);
        ReadFrame& frame = out.emplace_back();
        Candidate found = ScanAnswerOr(format_, rest, atEnd, false, frame);
        if (found.kind == Candidate::Kind::NeedMore) {
            // A format never waits for more than its longest frame and the byte after it,
            // which a scanner may need to see to tell where that frame ends (a DLE in the last
            // place). Giving up sooner would read bytes in pieces otherwise than in one go.
            if (!atEnd && rest.size() <= format_.longest) {
                out.pop_back();
                break;
            }
            found = atEnd ? Candidate{Candidate::Kind::Cut, rest.size()} : read::NotAFrame();
        }
        if (found.kind == Candidate::Kind::Cut) {
            found.length = std::min(std::max<std::size_t>(found.length, 1), rest.size());
            read::Damaged(
                frame, rest, found.length,
                "cut frame: the stream ends after " + Plural(found.length, "byte", "bytes"));
        }
        if (found.kind == Candidate::Kind::NotAFrame || found.length == 0) {
            out.pop_back();
            addJunk(position, position + 1);
            ++position;
            if (junkHeld() >= kJunkRun) flush();
            continue;
        }
        found.length = std::min(found.length, rest.size());
        if (frame.clean()) {
            position += found.length;
            if (junkHeld() > 0) {
                // The junk before the frame comes out first.
                ReadFrame read = std::move(frame);
                out.pop_back();
                flush();
                out.push_back(std::move(read));
            }
            continue;
        }
        // A damaged frame may be the head of a frame cut short by the next one: the good
        // frame that starts inside it is read, and the head reported as cut.
        bool waiting = false;
        const std::size_t inner =
            cleanFrameWithin(all, position, position + found.length, atEnd, waiting);
        if (waiting) {
            out.pop_back();
            break;
        }
        ReadFrame damaged = std::move(frame);
        out.pop_back();
        flush();
        if (inner != std::string_view::npos) {
            const std::size_t headLength = inner - position;
            read::Damaged(
                damaged, rest, headLength,
                "cut frame: a new frame starts after " + Plural(headLength, "byte", "bytes"),
                damaged.op);
            position = inner;
        } else {
            position += found.length;
        }
        out.push_back(std::move(damaged));
    }
    junk_.append(all.substr(junkFrom, junkTo - junkFrom));
    return position;
}

std::vector<ReadFrame> ReadFrames(const FrameSyntax& format, std::string_view bytes) {
    FrameReader reader(format);
    std::vector<ReadFrame> frames;
    reader.feed(bytes, frames);
    reader.finish(frames);
    return frames;
}

}  // namespace kvl
