#include "GvgReader.h"

#include "CommandRecord.h"
#include "FrameScan.h"
#include "Gvg.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kLongest = 48;

std::optional<std::string> ReadLabel(std::string_view what, std::string_view field,
                                     std::optional<std::string>& label) {
    if (field.size() > CommandRecord::kLabelWidth) {
        return std::string(what) + " longer than " + std::to_string(CommandRecord::kLabelWidth) +
               " characters";
    }
    for (char c : field) {
        if (!IsLabelCharacter(static_cast<unsigned char>(c))) {
            return std::string(what) + " holds byte " +
                   read::ByteText(static_cast<unsigned char>(c));
        }
    }
    label = std::string(field);
    return std::nullopt;
}

std::optional<std::string> ReadIndex(std::string_view what, std::string_view field,
                                     std::optional<int>& number) {
    return read::NumberField(what, field, field.size() == 4 ? read::Hex(field, 4) : std::nullopt,
                             "4 hexadecimal digits", 1, number);
}

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\"" + std::string in a
// Release build.
std::string InQuotes(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

std::optional<std::string> Expect(std::string_view what, std::string_view field,
                                  std::string_view expected) {
    if (field == expected) return std::nullopt;
    return read::Mismatch(what, InQuotes(field), InQuotes(expected));
}

Candidate ScanGvg(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    if (data.size() >= 2 && data[1] != kGvgHead[0]) return read::NotAFrame();
    const read::Terminated message = read::UpTo(data, kGvgEnd, kLongest, atEnd);
    if (message.otherwise) return *message.otherwise;
    const std::size_t length = message.length;
    // SOH, body, two checksum characters, EOT.
    if (length < 1 + 6 + 2 + 1) return Damaged(frame, data, length, "frame too short");
    const std::string_view body = data.substr(1, length - 4);
    const std::string_view mnemonic = body.substr(2, 2);
    const std::optional<FrameOp> op = mnemonic == kGvgTakeByName || mnemonic == kGvgTakeByNumber
                                          ? FrameOp::Take
                                      : mnemonic == kGvgProtect   ? FrameOp::Lock
                                      : mnemonic == kGvgUnprotect ? FrameOp::Unlock
                                      : mnemonic == kGvgQuery     ? FrameOp::Query
                                                                  : std::optional<FrameOp>();
    const std::string_view checksum = data.substr(length - 3, 2);
    const std::string expected = GvgChecksum(body);
    if (checksum != expected) {
        return Damaged(frame, data, length, read::Mismatch("checksum", checksum, expected), op);
    }
    if (body.substr(0, kGvgHead.size()) != kGvgHead) {
        return Damaged(frame, data, length,
                       Expect("head", body.substr(0, kGvgHead.size()), kGvgHead).value(), op);
    }
    if (!op)
        return Damaged(frame, data, length,
                       "command \"" + std::string(mnemonic) + "\" is not known");
    const std::string_view fields = body.substr(4);
    const std::size_t second = fields.find(kGvgFieldMark, 1);
    if (fields.empty() || fields[0] != kGvgFieldMark || second == std::string_view::npos) {
        return Damaged(frame, data, length, "the two HT-led fields are missing", op);
    }
    const std::string_view first = fields.substr(1, second - 1);
    const std::string_view last = fields.substr(second + 1);

    frame.op = op;
    std::optional<std::string> bad;
    if (mnemonic == kGvgTakeByName) {
        bad = ReadLabel("destination label", first, frame.destinationLabel);
        if (!bad) bad = ReadLabel("source label", last, frame.sourceLabel);
    } else if (mnemonic == kGvgTakeByNumber) {
        bad = ReadIndex("destination", first, frame.destination);
        if (!bad) bad = ReadIndex("source", last, frame.source);
    } else if (mnemonic == kGvgQuery) {
        bad = ReadIndex("destination", first, frame.destination);
        if (!bad) bad = Expect("level field", last, kGvgFirstLevel);
    } else {
        bad = ReadLabel("destination label", first, frame.destinationLabel);
        if (!bad) bad = Expect("level field", last, kGvgAllLevels);
    }
    if (bad) return Damaged(frame, data, length, *bad, op);
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& GvgFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanGvg, std::string_view(&kGvgStart, 1), kLongest);
    return format;
}

}  // namespace kvl
