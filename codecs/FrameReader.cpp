#include "FrameReader.h"

#include <utility>

#include "Fields.h"

namespace kvl {

namespace {

constexpr unsigned char kDle = 0x10;
constexpr unsigned char kAck = 0x06;
constexpr unsigned char kNak = 0x15;
// Junk comes out in runs of at most this many bytes, so that noise is never held for long.
constexpr std::size_t kJunkRun = 4096;

// DLE ACK and DLE NAK can answer a frame on any line (the window's Ack button sends DLE ACK
// whatever the protocol), so every reader knows them. Inside a damaged frame they are not
// looked for: two bytes of data are no proof of an answer.
Candidate ScanAnswerOr(const FrameFormat& format, std::string_view data, bool atEnd,
                       bool probing) {
    if (!probing && static_cast<unsigned char>(data[0]) == kDle) {
        if (data.size() < 2) {
            if (!atEnd) return read::NeedMore();
        } else {
            const auto second = static_cast<unsigned char>(data[1]);
            if (second == kAck || second == kNak) {
                ReadFrame frame;
                frame.op = second == kAck ? FrameOp::Ack : FrameOp::Nak;
                return read::Clean(std::move(frame), data, 2);
            }
        }
    }
    return format.scan(data, atEnd, probing);
}

void AppendNumber(std::string& text, std::string_view name, const std::optional<int>& value) {
    if (!value) return;
    text += ' ';
    text += name;
    text += ' ';
    text += std::to_string(*value);
}

void AppendLabel(std::string& text, std::string_view name,
                 const std::optional<std::string>& label) {
    if (!label) return;
    text += ' ';
    text += name;
    text += " \"";
    text += *label;
    text += '"';
}

}  // namespace

std::string_view FrameOpName(FrameOp op) {
    switch (op) {
        case FrameOp::Take:
            return "take";
        case FrameOp::Lock:
            return "lock";
        case FrameOp::Unlock:
            return "unlock";
        case FrameOp::Query:
            return "query";
        case FrameOp::Ack:
            return "ack";
        case FrameOp::Nak:
            return "nak";
        case FrameOp::Status:
            return "status";
    }
    return "";
}

FrameFormat MakeFrameFormat(FrameFormat::Scanner scan, std::string_view startBytes,
                            std::size_t longest) {
    FrameFormat format;
    format.scan = scan;
    format.longest = longest;
    for (char c : startBytes) format.starts[static_cast<unsigned char>(c)] = true;
    format.starts[kDle] = true;
    return format;
}

FrameReader::FrameReader(const FrameFormat& format) : format_(format) {}

void FrameReader::feed(std::string_view bytes, std::vector<ReadFrame>& out) {
    buffer_.append(bytes);
    run(false, out);
}

void FrameReader::finish(std::vector<ReadFrame>& out) {
    run(true, out);
    flushJunk(out);
}

void FrameReader::flushJunk(std::vector<ReadFrame>& out) {
    if (junk_.empty()) return;
    ReadFrame frame;
    frame.unframed = true;
    frame.damaged = std::to_string(junk_.size()) +
                    (junk_.size() == 1 ? " byte belongs" : " bytes belong") + " to no frame";
    frame.bytes = std::move(junk_);
    junk_.clear();
    out.push_back(std::move(frame));
}

std::size_t FrameReader::cleanFrameWithin(std::size_t from, std::size_t until, bool atEnd,
                                          bool& waiting) const {
    const std::string_view all(buffer_);
    for (std::size_t q = from + 1; q < until && q < all.size(); ++q) {
        if (!format_.starts[static_cast<unsigned char>(all[q])]) continue;
        const std::string_view rest = all.substr(q);
        const Candidate inner = format_.scan(rest, atEnd, true);
        if (inner.kind == Candidate::Kind::NeedMore && !atEnd && rest.size() < format_.longest) {
            waiting = true;
            return std::string_view::npos;
        }
        if (inner.kind == Candidate::Kind::Frame && inner.frame.clean()) return q;
    }
    return std::string_view::npos;
}

void FrameReader::run(bool atEnd, std::vector<ReadFrame>& out) {
    const std::string_view all(buffer_);
    while (position_ < all.size()) {
        if (!format_.starts[static_cast<unsigned char>(all[position_])]) {
            std::size_t next = position_ + 1;
            while (next < all.size() && !format_.starts[static_cast<unsigned char>(all[next])]) {
                ++next;
            }
            junk_.append(all.substr(position_, next - position_));
            position_ = next;
            if (junk_.size() >= kJunkRun) flushJunk(out);
            continue;
        }
        const std::string_view rest = all.substr(position_);
        Candidate found = ScanAnswerOr(format_, rest, atEnd, false);
        if (found.kind == Candidate::Kind::NeedMore) {
            // A format never waits for more than its longest frame.
            if (!atEnd && rest.size() < format_.longest) break;
            found = atEnd ? read::Damaged(rest, rest.size(),
                                          "cut frame: the stream ends after " +
                                              std::to_string(rest.size()) + " bytes")
                          : read::NotAFrame();
        }
        if (found.kind == Candidate::Kind::NotAFrame || found.length == 0) {
            junk_.push_back(all[position_]);
            ++position_;
            if (junk_.size() >= kJunkRun) flushJunk(out);
            continue;
        }
        if (found.length > rest.size()) found.length = rest.size();
        if (found.frame.clean()) {
            flushJunk(out);
            out.push_back(std::move(found.frame));
            position_ += found.length;
            continue;
        }
        // A damaged frame may be the head of a frame cut short by the next one: the good
        // frame that starts inside it is read, and the head reported as cut.
        bool waiting = false;
        const std::size_t inner =
            cleanFrameWithin(position_, position_ + found.length, atEnd, waiting);
        if (waiting) break;
        flushJunk(out);
        if (inner != std::string_view::npos) {
            const std::size_t headLength = inner - position_;
            out.push_back(read::Damaged(rest, headLength,
                                        "cut frame: a new frame starts after " +
                                            std::to_string(headLength) +
                                            (headLength == 1 ? " byte" : " bytes"),
                                        found.frame.op)
                              .frame);
            position_ = inner;
        } else {
            out.push_back(std::move(found.frame));
            position_ += found.length;
        }
    }
    buffer_.erase(0, position_);
    position_ = 0;
}

std::vector<ReadFrame> ReadFrames(const FrameFormat& format, std::string_view bytes) {
    FrameReader reader(format);
    std::vector<ReadFrame> frames;
    reader.feed(bytes, frames);
    reader.finish(frames);
    return frames;
}

std::string DescribeFrame(const ReadFrame& frame) {
    if (frame.unframed) {
        return "not a frame: " + std::to_string(frame.bytes.size()) +
               (frame.bytes.size() == 1 ? " byte" : " bytes");
    }
    std::string text;
    if (!frame.clean()) {
        text = "damaged";
        if (frame.op) {
            text += ' ';
            text += FrameOpName(*frame.op);
        }
        text += ": ";
        text += frame.damaged;
        return text;
    }
    if (frame.op) text = FrameOpName(*frame.op);
    AppendNumber(text, "source", frame.source);
    AppendNumber(text, "destination", frame.destination);
    if (frame.hasLevels) {
        text += " levels ";
        std::string list;
        for (int level = 1; level <= kFrameLevelCount; ++level) {
            if (!frame.levelSelected(level)) continue;
            if (!list.empty()) list += ',';
            list += std::to_string(level);
        }
        text += list.empty() ? "none" : list;
        if (frame.levelSources) {
            text += " sources ";
            std::string sources;
            for (int level = 1; level <= kFrameLevelCount; ++level) {
                if (!frame.levelSelected(level)) continue;
                if (!sources.empty()) sources += ',';
                sources += std::to_string((*frame.levelSources)[level - 1]);
            }
            text += sources.empty() ? "none" : sources;
        }
    }
    AppendLabel(text, "source label", frame.sourceLabel);
    AppendLabel(text, "destination label", frame.destinationLabel);
    AppendNumber(text, "matrix", frame.matrix);
    return text;
}

namespace read {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<int> Dec3(std::string_view field) {
    if (field.size() != 3) return std::nullopt;
    return Decimal(field, 3);
}

std::optional<int> Decimal(std::string_view field, std::size_t maxDigits) {
    if (field.empty() || field.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (char c : field) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> Hex(std::string_view field, std::size_t maxDigits) {
    if (field.empty() || field.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (char c : field) {
        const int digit = HexValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

std::optional<int> HexByte(std::string_view field) {
    if (field.size() != 2) return std::nullopt;
    return Hex(field, 2);
}

std::string ByteText(unsigned value) {
    return HexPadded(static_cast<int>(value & 0xFF), 2);
}

std::string BytesText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (!text.empty()) text += ' ';
        text += ByteText(static_cast<unsigned char>(c));
    }
    return text;
}

std::string Mismatch(std::string_view what, std::string_view found, std::string_view expected) {
    std::string text(what);
    text += ' ';
    text += found;
    text += ", expected ";
    text += expected;
    return text;
}

Candidate Clean(ReadFrame frame, std::string_view data, std::size_t length) {
    frame.bytes.assign(data.substr(0, length));
    return {Candidate::Kind::Frame, length, std::move(frame)};
}

Candidate Damaged(std::string_view data, std::size_t length, std::string reason,
                  std::optional<FrameOp> op) {
    ReadFrame frame;
    frame.op = op;
    frame.damaged = std::move(reason);
    frame.bytes.assign(data.substr(0, length));
    return {Candidate::Kind::Frame, length, std::move(frame)};
}

std::optional<std::string> OutOfRange(std::string_view what, int value, int highest) {
    if (value >= 1 && value <= highest) return std::nullopt;
    std::string text(what);
    text += ' ';
    text += std::to_string(value);
    text += " is not 1 to ";
    text += std::to_string(highest);
    return text;
}

std::optional<Candidate> FixedLength(std::string_view data, std::size_t length, bool atEnd) {
    if (data.size() >= length) return std::nullopt;
    if (!atEnd) return NeedMore();
    return Damaged(data, data.size(),
                   "cut frame: " + std::to_string(data.size()) + " of " + std::to_string(length) +
                       " bytes");
}

Terminated UpTo(std::string_view data, char terminator, std::size_t longest, bool atEnd) {
    const std::size_t end = data.substr(0, longest).find(terminator);
    if (end != std::string_view::npos) return {end + 1, std::nullopt};
    if (data.size() >= longest) return {0, NotAFrame()};
    if (!atEnd) return {0, NeedMore()};
    return {0, Damaged(data, data.size(),
                       "cut frame: no " + ByteText(static_cast<unsigned char>(terminator)) +
                           " after " + std::to_string(data.size()) + " bytes")};
}

}  // namespace read

}  // namespace kvl
