#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ByteString.h"

// The companion's machine-readable output: one JSON object per line, so that a script reads a
// line at a time as it arrives.
namespace kvl::cli {

// Builds one JSON object, written on one line with its keys in the order they were added.
class JsonObject {
  public:
    JsonObject() = default;
    // An object whose first members are already written: "{" and the members, no "}".
    explicit JsonObject(std::string openObject) : body_(std::move(openObject)) {}

    // A string. The text is taken a byte per character, as Latin-1 (labels and captions are),
    // and written as UTF-8; quotes, backslashes and control characters are escaped.
    JsonObject& text(std::string_view key, std::string_view latin1);
    JsonObject& text(std::string_view key, const char* latin1) {
        return text(key, std::string_view(latin1));
    }
    // A string of any script, such as a name from the ports file or an error quoting a
    // command line: written as UTF-8, escaped as above.
    JsonObject& text(std::string_view key, const QString& text);
    JsonObject& number(std::string_view key, long long value);
    JsonObject& boolean(std::string_view key, bool value);
    JsonObject& numbers(std::string_view key, const std::vector<int>& values);
    JsonObject& texts(std::string_view key, const std::vector<std::string>& latin1Values);
    // The bytes as two-digit uppercase hexadecimal separated by single spaces: "10 02 0D".
    JsonObject& bytes(std::string_view key, const ByteString& bytes);
    // A value that is already JSON, such as an array of mixed values.
    JsonObject& json(std::string_view key, std::string_view value);

    // The object as one line, without the newline.
    std::string line() const { return body_ + '}'; }

  private:
    std::string& member(std::string_view key);

    std::string body_ = "{";
};

// A Latin-1 text as a JSON string, quotes included.
std::string JsonString(std::string_view latin1);
// The same, added to the end of `out`.
void AppendJsonString(std::string& out, std::string_view latin1);
// The most characters JsonString gives for the text: six a byte (\u0000) and the quotes.
inline std::size_t JsonStringRoom(std::string_view latin1) {
    return 6 * latin1.size() + 2;
}
// The same written at `out`, which has room for JsonStringRoom characters; returns the end.
char* WriteJsonString(char* out, std::string_view latin1);
// Any text as a JSON string in UTF-8, quotes included.
std::string JsonString(const QString& text);

// The time now, UTC, ISO 8601 with milliseconds: "2026-12-22T05:23:45.123Z".
std::string IsoTimeNow();
// The same for a wall-clock time in microseconds since 1970.
std::string IsoTimeUtc(std::int64_t timeUs);

}  // namespace kvl::cli
