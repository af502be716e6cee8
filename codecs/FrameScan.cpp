/*
 * Turns raw field bytes into numbers or text, and builds the results and damage reasons that a
 * format's scanner hands back to the reader. A scanner first settles where the frame ends, with
 * FixedLength or UpTo, and returns their Candidate when there is one. It then runs the checks,
 * which give nullopt on success and a reason otherwise. That reason goes to Damaged, while Clean
 * or Other closes a frame that passed. No state is kept between calls; results live in the
 * caller's ReadFrame.
 */
#include "FrameScan.h"

#include <utility>

#include "Fields.h"

namespace kvl {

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

// Each digit shifts the value by 16, so "3F" gives 3 * 16 + 15 = 63. Nothing checks for overflow:
// with a 32-bit int, `maxDigits` must stay at 7 or below.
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

// Unlike Damaged and Other, this does not reset `frame`: the fields the scanner has set are the
// result, and `damaged` stays as it was, empty for a clean frame.
Candidate Clean(ReadFrame& frame, std::string_view data, std::size_t length) {
    frame.bytes.assign(data.substr(0, length));
    return {Candidate::Kind::Frame, length};
}

Candidate Damaged(ReadFrame& frame, std::string_view data, std::size_t length, std::string reason,
                  std::optional<FrameOp> op) {
    // `op` and `reason` are copies, so a caller may pass the frame's own op and it survives this
    // reset. `data` must not point into `frame.bytes`, which the reset empties.
    frame = ReadFrame{};
    frame.op = op;
    frame.damaged = std::move(reason);
    frame.bytes.assign(data.substr(0, length));
    return {Candidate::Kind::Frame, length};
}

Candidate Other(ReadFrame& frame, std::string_view data, std::size_t length, std::string command,
                std::vector<std::string> fields) {
    frame = ReadFrame{};
    frame.op = FrameOp::Other;
    frame.command = std::move(command);
    frame.fields = std::move(fields);
    frame.bytes.assign(data.substr(0, length));
    return {Candidate::Kind::Frame, length};
}

std::string FieldText(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (char c : field) {
        // Where char is signed, bytes from 80 up are negative; the cast keeps the range test and
        // the hexadecimal text right.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += ByteText(byte);
        }
    }
    return text;
}

std::vector<std::string> SplitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        // For the last field `at` is npos, and substr cuts the oversized count at the end of the
        // text. A trailing separator leaves an empty last field: "a,b," gives "a", "b" and "".
        fields.push_back(FieldText(text.substr(from, at - from)));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return fields;
}

std::vector<std::string> FixedFields(std::string_view text, std::size_t width) {
    std::vector<std::string> fields;
    // `width` must be at least 1, or the loop never advances.
    for (std::size_t at = 0; at < text.size(); at += width) {
        fields.push_back(FieldText(text.substr(at, width)));
    }
    return fields;
}

std::vector<std::string> ByteFields(std::string_view data) {
    std::vector<std::string> fields;
    for (char c : data) fields.push_back(ByteText(static_cast<unsigned char>(c)));
    return fields;
}

std::string LengthMismatch(std::size_t found, std::size_t expected) {
    return Mismatch("length", std::to_string(found), std::to_string(expected));
}

std::optional<std::string> ChecksumMismatch(unsigned found, unsigned expected) {
    // The whole values are compared but only their low bytes are shown, so both must already be
    // reduced to one byte.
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
    // `number` is written only after this check, so a refused field leaves it untouched.
    if (auto bad = OutOfRange(what, *value + offset, highest)) return bad;
    number = *value + offset;
    return std::nullopt;
}

std::optional<std::string> Dec3FieldOrWhy(std::string_view what, std::string_view field, int offset,
                                          std::optional<int>& number, int highest) {
    return NumberField(what, field, Dec3(field), "3 digits", offset, number, highest);
}

std::optional<std::string> SevenBitNumber(std::string_view what, unsigned high, unsigned low,
                                          std::optional<int>& number) {
    if (low > 0x7F) return std::string(what) + " byte " + ByteText(low) + " is above 7F";
    // High 2 and low 5 give 2 * 128 + 5 + 1 = 262. `high` has no check of its own; the range check
    // below catches one that is too large.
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
    // Tested before `atEnd`: a full window without a terminator is no frame, even at the end of
    // the stream. With `longest` 8, five bytes without one give NeedMore, or a cut of 5 at the
    // end.
    if (data.size() >= longest) return {0, NotAFrame()};
    if (!atEnd) return {0, NeedMore()};
    return {0, Candidate{Candidate::Kind::Cut, data.size()}};
}

}  // namespace read

}  // namespace kvl
