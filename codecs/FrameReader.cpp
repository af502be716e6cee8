#include "FrameReader.h"

#include <algorithm>
#include <utility>

#include "ControlBytes.h"
#include "Fields.h"

namespace kvl {

namespace {

// Junk comes out in runs of at most this many bytes, so that noise is never held for long.
constexpr std::size_t kJunkRun = 4096;

// DLE ACK and DLE NAK can answer a frame on any line (the window's Ack button sends DLE ACK
// whatever the protocol), so every reader knows them. Inside a damaged frame they are not
// looked for: two bytes of data are no proof of an answer.
Candidate ScanAnswerOr(const FrameFormat& format, std::string_view data, bool atEnd, bool probing,
                       ReadFrame& frame) {
    if (!probing && data[0] == kDle) {
        if (data.size() < 2) {
            if (!atEnd) return read::NeedMore();
        } else if (data.substr(0, 2) == kDleAck || data.substr(0, 2) == kDleNak) {
            frame.op = data[1] == kAck ? FrameOp::Ack : FrameOp::Nak;
            return read::Clean(frame, data, 2);
        }
    }
    return format.scan(data, atEnd, probing, frame);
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
            return CommandWord(Operation::Take);
        case FrameOp::Lock:
            return CommandWord(Operation::Lock);
        case FrameOp::Unlock:
            return CommandWord(Operation::Unlock);
        case FrameOp::Query:
            return CommandWord(Operation::Query);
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
    format.starts[static_cast<unsigned char>(kDle)] = true;
    return format;
}

FrameReader::FrameReader(const FrameFormat& format) : format_(format) {}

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

void FrameReader::flushJunk(std::vector<ReadFrame>& out) {
    if (junk_.empty()) return;
    ReadFrame& frame = out.emplace_back();
    frame.unframed = true;
    frame.damaged = "not a frame";
    frame.bytes = std::move(junk_);
    junk_.clear();
}

std::size_t FrameReader::cleanFrameWithin(std::string_view all, std::size_t from, std::size_t until,
                                          bool atEnd, bool& waiting) const {
    for (std::size_t q = from + 1; q < until && q < all.size(); ++q) {
        if (!format_.starts[static_cast<unsigned char>(all[q])]) continue;
        const std::string_view rest = all.substr(q);
        ReadFrame inner;
        const Candidate found = format_.scan(rest, atEnd, true, inner);
        if (found.kind == Candidate::Kind::NeedMore && !atEnd && rest.size() <= format_.longest) {
            waiting = true;
            return std::string_view::npos;
        }
        if (found.kind == Candidate::Kind::Frame && inner.clean()) return q;
    }
    return std::string_view::npos;
}

// Each frame is read straight into its place at the end of `out`; the place is given back
// when no frame starts at the byte.
std::size_t FrameReader::run(std::string_view all, bool atEnd, std::vector<ReadFrame>& out) {
    std::size_t position = 0;
    while (position < all.size()) {
        if (!format_.starts[static_cast<unsigned char>(all[position])]) {
            std::size_t next = position + 1;
            while (next < all.size() && !format_.starts[static_cast<unsigned char>(all[next])]) {
                ++next;
            }
            junk_.append(all.substr(position, next - position));
            position = next;
            if (junk_.size() >= kJunkRun) flushJunk(out);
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
            junk_.push_back(all[position]);
            ++position;
            if (junk_.size() >= kJunkRun) flushJunk(out);
            continue;
        }
        found.length = std::min(found.length, rest.size());
        if (frame.clean()) {
            position += found.length;
            if (!junk_.empty()) {
                // The junk before the frame comes out first.
                ReadFrame read = std::move(frame);
                out.pop_back();
                flushJunk(out);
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
        flushJunk(out);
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
    return position;
}

std::vector<ReadFrame> ReadFrames(const FrameFormat& format, std::string_view bytes) {
    FrameReader reader(format);
    std::vector<ReadFrame> frames;
    reader.feed(bytes, frames);
    reader.finish(frames);
    return frames;
}

std::string DescribeFrames(const FrameFormat& format, std::string_view bytes) {
    std::string text;
    for (const ReadFrame& frame : ReadFrames(format, bytes)) {
        if (!text.empty()) text += "; ";
        text += DescribeFrame(frame);
    }
    return text;
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

std::string DescribeFrame(const ReadFrame& frame) {
    if (frame.unframed) return "not a frame: " + Plural(frame.bytes.size(), "byte", "bytes");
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

std::string Mismatch(std::string_view what, std::string_view found, std::string_view expected) {
    std::string text(what);
    text += ' ';
    text += found;
    text += ", expected ";
    text += expected;
    return text;
}

Candidate Clean(ReadFrame& frame, std::string_view data, std::size_t length) {
    frame.bytes.assign(data.substr(0, length));
    return {Candidate::Kind::Frame, length};
}

Candidate Damaged(ReadFrame& frame, std::string_view data, std::size_t length, std::string reason,
                  std::optional<FrameOp> op) {
    frame = ReadFrame{};
    frame.op = op;
    frame.damaged = std::move(reason);
    frame.bytes.assign(data.substr(0, length));
    return {Candidate::Kind::Frame, length};
}

std::string LengthMismatch(std::size_t found, std::size_t expected) {
    return Mismatch("length", std::to_string(found), std::to_string(expected));
}

std::optional<std::string> ChecksumMismatch(unsigned found, unsigned expected) {
    if (found == expected) return std::nullopt;
    return Mismatch("checksum", ByteText(found), ByteText(expected));
}

std::optional<std::string> FixedBytes(std::string_view data, std::string_view fixed,
                                      std::size_t from) {
    for (std::size_t i = from; i < fixed.size() && i < data.size(); ++i) {
        if (data[i] != fixed[i]) {
            return Mismatch("byte " + std::to_string(i + 1),
                            ByteText(static_cast<unsigned char>(data[i])),
                            ByteText(static_cast<unsigned char>(fixed[i])));
        }
    }
    return std::nullopt;
}

std::optional<std::string> NumberField(std::string_view what, std::string_view field,
                                       std::optional<int> value, std::string_view form, int offset,
                                       std::optional<int>& number, int highest) {
    if (!value) {
        return std::string(what) + " field \"" + std::string(field) + "\" is not " +
               std::string(form);
    }
    if (auto bad = OutOfRange(what, *value + offset, highest)) return bad;
    number = *value + offset;
    return std::nullopt;
}

std::optional<std::string> Dec3Field(std::string_view what, std::string_view field, int offset,
                                     std::optional<int>& number, int highest) {
    return NumberField(what, field, Dec3(field), "3 digits", offset, number, highest);
}

std::optional<std::string> SevenBitNumber(std::string_view what, unsigned high, unsigned low,
                                          std::optional<int>& number) {
    if (low > 0x7F) return std::string(what) + " byte " + ByteText(low) + " is above 7F";
    const int value = static_cast<int>(high * 128 + low) + 1;
    if (auto bad = OutOfRange(what, value)) return bad;
    number = value;
    return std::nullopt;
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
    return Candidate{Candidate::Kind::Cut, data.size()};
}

Terminated UpTo(std::string_view data, char terminator, std::size_t longest, bool atEnd) {
    const std::size_t end = data.substr(0, longest).find(terminator);
    if (end != std::string_view::npos) return {end + 1, std::nullopt};
    if (data.size() >= longest) return {0, NotAFrame()};
    if (!atEnd) return {0, NeedMore()};
    return {0, Candidate{Candidate::Kind::Cut, data.size()}};
}

}  // namespace read

}  // namespace kvl
