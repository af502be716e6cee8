#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FrameReader.h"
#include "NumberRange.h"

// What the codecs' scanners share: reading number fields, naming why a frame is damaged, and
// telling where a frame ends.
namespace kvl {

namespace read {

// Decimal digits, one to `maxDigits` of them; nullopt otherwise. Inline: every number field
// of every frame is read here.
inline std::optional<int> Decimal(std::string_view field, std::size_t maxDigits) {
    if (field.empty() || field.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
// The field as a number: three decimal digits ("007"); nullopt otherwise.
inline std::optional<int> Dec3(std::string_view field) {
    if (field.size() != 3) return std::nullopt;
    return Decimal(field, 3);
}
// Uppercase hexadecimal digits, one to `maxDigits` of them; nullopt otherwise.
std::optional<int> Hex(std::string_view field, std::size_t maxDigits);
// Two uppercase hexadecimal digits as one value, as the checksums write them.
std::optional<int> HexByte(std::string_view field);
// Where `a` or `b` first appears in `text` from `from` on; npos when neither does. A plain
// loop: find_first_of asks memchr of the set once for every character of the line.
inline std::size_t FindEither(std::string_view text, char a, char b, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == a || text[i] == b) return i;
    }
    return std::string_view::npos;
}
// "3F": a byte as two uppercase hexadecimal digits, for the reasons a frame is damaged.
std::string ByteText(unsigned value);
// "checksum 3F, expected 40".
std::string Mismatch(std::string_view what, std::string_view found, std::string_view expected);

// A frame whose every check passed: its bytes are the first `length` of `data`.
Candidate Clean(ReadFrame& frame, std::string_view data, std::size_t length);
// A frame that failed the check named in `reason`: every field read so far is dropped.
Candidate Damaged(ReadFrame& frame, std::string_view data, std::size_t length, std::string reason,
                  std::optional<FrameOp> op = std::nullopt);
// A well-formed frame of a command this program does not build: its command and its fields
// as text; every other field read so far is dropped.
Candidate Other(ReadFrame& frame, std::string_view data, std::size_t length, std::string command,
                std::vector<std::string> fields = {});
// A field as text: printable ASCII as it stands, every other byte (and a quote or backslash)
// as \xNN.
std::string FieldText(std::string_view field);
// Splits `text` at each `separator` into fields as text (FieldText); an empty text gives none.
std::vector<std::string> SplitFields(std::string_view text, char separator);
// Splits `text` into fields of `width` characters as text, the last one shorter if need be.
std::vector<std::string> FixedFields(std::string_view text, std::size_t width);
// Each byte of `data` as a field of two hexadecimal digits.
std::vector<std::string> ByteFields(std::string_view data);
inline Candidate NeedMore() {
    return {Candidate::Kind::NeedMore, 0};
}
inline Candidate NotAFrame() {
    return {};
}

// "length 12, expected 20".
std::string LengthMismatch(std::size_t found, std::size_t expected);
// "checksum 3F, expected 40" for one-byte checksums, or nullopt when they agree.
std::optional<std::string> ChecksumMismatch(unsigned found, unsigned expected);
// The first byte from `from` on where `data` differs from `fixed`, named as "byte 4 is 02,
// expected 01"; nullopt when they agree.
std::optional<std::string> FixedBytes(std::string_view data, std::string_view fixed,
                                      std::size_t from);
// A number field: `value` is `field` as read, nullopt when it is not `form` ("3 digits",
// "hexadecimal"). The value plus `offset` (1 for a zero-based index) goes into `number` when it
// is 1 to `highest`; nullopt, or why not: "source field \"0x4\" is not 3 digits",
// "destination 1025 is not 1 to 1024".
std::optional<std::string> NumberField(std::string_view what, std::string_view field,
                                       std::optional<int> value, std::string_view form, int offset,
                                       std::optional<int>& number, int highest = kHighestNumber);
// A three-digit decimal field, as NumberField. A field that reads cleanly is taken here;
// only a bad one goes the long way, to name what is wrong.
std::optional<std::string> Dec3FieldOrWhy(std::string_view what, std::string_view field, int offset,
                                          std::optional<int>& number, int highest);
inline std::optional<std::string> Dec3Field(std::string_view what, std::string_view field,
                                            int offset, std::optional<int>& number,
                                            int highest = kHighestNumber) {
    if (const std::optional<int> value = Dec3(field)) {
        if (*value + offset >= 1 && *value + offset <= highest) {
            number = *value + offset;
            return std::nullopt;
        }
    }
    return Dec3FieldOrWhy(what, field, offset, number, highest);
}
// A number split into a multiplier part (`high`) and a 7-bit low byte, counted from zero on
// the line, into `number` as the operator counts it; nullopt, or why not.
std::optional<std::string> SevenBitNumber(std::string_view what, unsigned high, unsigned low,
                                          std::optional<int>& number);

// Checks a number against 1 to `highest`; the reason names it otherwise: "source 0 is not 1
// to 1024".
std::optional<std::string> OutOfRange(std::string_view what, int value,
                                      int highest = kHighestNumber);

// A frame of a fixed length at the head of `data`: NeedMore while it is short and more may
// come, a cut frame when the stream ends first; nullopt when the whole frame is there.
std::optional<Candidate> FixedLength(std::string_view data, std::size_t length, bool atEnd);

// A frame that ends with `terminator` (included), within `longest` bytes: its length, or the
// Candidate to give when there is none (NeedMore, a cut frame at the end, or NotAFrame).
struct Terminated {
    std::size_t length = 0;
    std::optional<Candidate> otherwise;
};
Terminated UpTo(std::string_view data, char terminator, std::size_t longest, bool atEnd);

}  // namespace read

}  // namespace kvl
