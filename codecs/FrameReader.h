#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// Reading frames back off the line: each codec describes its frames with a FrameSyntax, and
// one FrameReader finds them in a byte stream, checks them and turns them back into commands.
namespace kvl {

// What a read frame asks for or answers.
// Other: a well-formed frame of a command this program does not build (another controller's
// command, a router's answer it has no name for).
enum class FrameOp { Take, Lock, Unlock, Query, Ack, Nak, Status, Other };

// The levels a frame can name, 1 to 8.
inline constexpr int kFrameLevelCount = CommandRecord::kLevelCount;

// One frame read off the line, or a run of bytes that belongs to no frame. Each field is set
// only where the frame carries it. A damaged frame carries its bytes, the reason and, when the
// command could be told, its operation; none of its fields are trusted, so none are set.
struct ReadFrame {
    // Provided, so that making room for a frame sets its members and does not clear the
    // whole object byte by byte first.
    ReadFrame() noexcept {}

    std::optional<FrameOp> op;  // unset for bytes that belong to no frame
    std::optional<int> source;
    std::optional<int> destination;
    std::uint8_t levels = 0;  // bit 0 is level 1; meaningful when hasLevels
    bool hasLevels = false;
    // The source on each level, for frames that carry one per level (a Pesa take or status
    // answer); 0 where the level carries none.
    std::optional<std::array<int, kFrameLevelCount>> levelSources;
    std::optional<std::string> sourceLabel;
    std::optional<std::string> destinationLabel;
    std::optional<int> matrix;
    // An Other frame's command as the protocol writes it ("03", "XY"); empty otherwise.
    std::string command;
    // An Other frame's fields as text; for a known command, the fields it carries beyond the
    // ones this program sends (an optional parameter, a trailing separator).
    std::vector<std::string> fields;
    ByteString bytes;       // exactly the bytes on the line
    std::string damaged;    // why the frame failed a check; empty when it read cleanly
    bool unframed = false;  // the bytes belong to no frame (junk, noise, another protocol)

    bool clean() const { return damaged.empty(); }
    bool levelSelected(int level) const { return hasLevels && (levels >> (level - 1) & 1) != 0; }
    void selectLevel(int level) {
        hasLevels = true;
        levels = static_cast<std::uint8_t>(levels | 1u << (level - 1));
    }
};

// What a format finds at the head of the bytes it is shown.
struct Candidate {
    enum class Kind {
        NotAFrame,  // no frame starts at the first byte
        NeedMore,   // a frame may start here; more bytes are needed to tell
        Cut,        // a frame starts here and the stream ends before it does
        Frame,      // a frame of `length` bytes, clean or damaged, written to the ReadFrame
    };
    Kind kind = Kind::NotAFrame;
    std::size_t length = 0;
};

// How a codec's frames look on the line.
struct FrameSyntax {
    // Looks at the head of `data`. `atEnd`: no more bytes will follow, so a frame that needs
    // more is cut. `probing`: the reader is looking for a frame that starts inside a damaged
    // one; a format then offers only frames it can tell by their head. A frame found is
    // written to `frame`, which comes in empty.
    using Scanner = Candidate (*)(std::string_view data, bool atEnd, bool probing,
                                  ReadFrame& frame);

    Scanner scan = nullptr;
    // Bytes that can start a frame; the reader skips every other byte as junk at once. DLE is
    // among them for every format, for DLE ACK and DLE NAK.
    std::array<bool, 256> starts{};
    // DLE starts the format's own frames too (Pro-Bell's DLE STX); otherwise the scanner is
    // never shown bytes that start with DLE.
    bool ownDle = false;
    // The longest frame in bytes: bounds how long the reader waits and what it holds.
    std::size_t longest = 0;
    // The byte every frame of the format ends with (CR, LF, EOT), 0 to 255; -1 when its frames
    // have none. A start byte with no terminator within `longest` bytes of it starts no frame,
    // so the reader passes over it without asking the scanner: on a busy line of another
    // protocol nearly every character may be a start byte.
    int terminator = -1;
};

// Builds a format from its scanner, the bytes that start its frames, its longest frame and
// the byte its frames end with, if any. A scanner given a terminator finds no frame in bytes
// that hold none within the longest frame (and are at least that long).
FrameSyntax MakeFrameSyntax(FrameSyntax::Scanner scan, std::string_view startBytes,
                            std::size_t longest, std::optional<char> terminator = std::nullopt);

// Finds a format's frames in a byte stream that arrives in pieces. Every byte fed in comes
// out again exactly once, in order: in a clean frame, a damaged one, or a run of bytes that
// belongs to no frame. After junk or a cut frame it finds the next good frame. It holds no
// more than a few frames' worth of bytes, whatever it is fed.
class FrameReader {
  public:
    explicit FrameReader(const FrameSyntax& format);

    // Reads the bytes and appends what is now complete to `out`.
    void feed(std::string_view bytes, std::vector<ReadFrame>& out);
    // No more bytes will come: what is held comes out, a frame that is not complete as cut.
    void finish(std::vector<ReadFrame>& out);
    // Bytes held, waiting for the rest of a frame.
    std::size_t pending() const { return buffer_.size() + junk_.size(); }

  private:
    // Reads what it can of `all` and returns how many bytes it used.
    std::size_t run(std::string_view all, bool atEnd, std::vector<ReadFrame>& out);
    // Gives out the junk held, and `more` after it, as one row.
    void flushJunk(std::vector<ReadFrame>& out, std::string_view more = {});
    // The first position after `from` and before `until` where a clean frame starts; npos
    // when there is none; `waiting` is set when more bytes are needed to tell.
    std::size_t cleanFrameWithin(std::string_view all, std::size_t from, std::size_t until,
                                 bool atEnd, bool& waiting) const;

    const FrameSyntax& format_;
    ByteString buffer_;  // the head of a frame that is not complete yet
    ByteString junk_;
};

// Reads a whole stream at once.
std::vector<ReadFrame> ReadFrames(const FrameSyntax& format, std::string_view bytes);

}  // namespace kvl
