#pragma once

#include <QCommandLineParser>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "Dispatch.h"
#include "FrameReader.h"
#include "Json.h"

// The rows read prints, one per frame, shared by read, read --protocol auto and read --capture.
namespace kvl::cli {

// The frame as one JSON object, each key only where the frame carries it.
JsonObject FrameJson(const ProtocolInfo& protocol, const ReadFrame& frame);
// "take source 5 destination 12 levels 1,2,3  [48 30 31 ...]".
std::string FrameText(const ReadFrame& frame);

// Rows written one after another into room that is kept from one chunk of input to the next.
class RowBuffer {
  public:
    // Room for at most `most` more characters: write them at the pointer, then give the end
    // to done().
    char* room(std::size_t most) {
        if (used_ + most > text_.size()) grow(most);
        return text_.data() + used_;
    }
    void done(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }
    void append(std::string_view text) {
        char* at = room(text.size());
        std::copy(text.begin(), text.end(), at);
        done(at + text.size());
    }
    // A literal's length is known where it is written: the "}\n" that ends every row is
    // copied in place, not through a call.
    template <std::size_t N>
    void append(const char (&literal)[N]) {
        char* at = room(N - 1);
        std::memcpy(at, literal, N - 1);
        done(at + N - 1);
    }
    std::string_view text() const { return {text_.data(), used_}; }
    void clear() { used_ = 0; }

  private:
    // Out of line: the room is nearly always there already, and the check stays small
    // enough to sit in every row's writer.
    [[gnu::noinline]] void grow(std::size_t most) {
        text_.resize(std::max(2 * text_.size(), used_ + most));
    }

    std::string text_;  // its size is the room; the rows are the first used_ characters
    std::size_t used_ = 0;
};

// The same rows added to a buffer that takes many, for read: FrameText as it stands, and
// FrameJson's object open ("{" and its members, no "}") for a caller to add keys and close.
void AppendFrameText(RowBuffer& rows, const ReadFrame& frame);
void AppendOpenFrameJson(RowBuffer& rows, const ProtocolInfo& protocol, const ReadFrame& frame);

// What a row read from a capture adds to the JSON keys, for --help.
inline constexpr const char* kCaptureRowKeys =
    "; from a --capture, also time (when the frame's first byte was captured, ISO 8601 in UTC to "
    "the microsecond) and direction (sent or received, where the capture tells)";

// --capture FILE and --tcp-port N, for read and identify.
void AddCaptureOptions(QCommandLineParser& parser);

// read with --protocol auto or --capture: the reading IdentifyCommand.cpp does.
bool ReadsThroughIdentify(const QCommandLineParser& parser);
int RunReadIdentified(const QCommandLineParser& parser);

}  // namespace kvl::cli
