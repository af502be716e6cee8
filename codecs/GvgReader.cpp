#include "GvgReader.h"

#include "CommandRecord.h"
#include "FrameScan.h"
#include "Gvg.h"

#include <utility>

namespace kvl {

namespace {

using read::Damaged;

// Counts the whole message from SOH to EOT. The scanner and the FrameSyntax have to use the same
// limit, so both take it from here.
constexpr std::size_t kLongest = 48;

std::optional<std::string> ReadLabel(std::string_view what, std::string_view field,
                                     std::optional<std::string>& label) {
    // An empty field passes both checks and is stored as an empty label. The label is set only
    // once the whole field has passed.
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
    // Hex would accept fewer digits, so a field of another width is passed on as unreadable. The
    // offset of 1 undoes the builder's subtraction: "0009" reads as 10.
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

// The level mask: eight hexadecimal digits, a bit a level. The mask this program sends is
// not named; any other names its levels 1 to 8, and levels past 8 are kept as a field.
std::optional<std::string> ReadLevelMask(std::string_view field, std::string_view usual,
                                         ReadFrame& frame) {
    if (field == usual) return std::nullopt;
    // Eight digits can overflow an int, so the field is read as two and six digits. The size test
    // also keeps substr from throwing on a field shorter than two characters.
    const auto mask = field.size() == 8 ? read::Hex(field.substr(2), 6) : std::nullopt;
    const auto high = field.size() == 8 ? read::Hex(field.substr(0, 2), 2) : std::nullopt;
    if (!mask || !high) return "level field " + InQuotes(field) + " is not 8 hexadecimal digits";
    // Set even when no bit is: a mask of "00000000" reads as levels given, none selected.
    frame.hasLevels = true;
    for (int level = 1; level <= kFrameLevelCount; ++level) {
        // Bit 0 is level 1, so "00000005" selects levels 1 and 3.
        if (*mask >> (level - 1) & 1) frame.selectLevel(level);
    }
    // "00000105" selects levels 1 and 3, and its bit for level 9 makes the whole mask a field as
    // well.
    if (*high != 0 || (*mask >> kFrameLevelCount) != 0) {
        frame.fields.push_back("levels " + std::string(field));
    }
    return std::nullopt;
}

Candidate ScanGvg(std::string_view data, bool atEnd, bool, ReadFrame& frame) {
    // Rejects a wrong second byte at once and does not wait for an EOT. Only the "N" is tested, so
    // that a message with another protocol number still reaches the Other branch. A lone SOH goes
    // on to UpTo, which asks for more.
    if (data.size() >= 2 && data[1] != kGvgHead[0]) return read::NotAFrame();
    const read::Terminated message = read::UpTo(data, kGvgEnd, kLongest, atEnd);
    if (message.otherwise) return *message.otherwise;
    const std::size_t length = message.length;
    // SOH, the head and a command, two checksum characters, EOT.
    if (length < 1 + kGvgHead.size() + 2 + 2 + 1)
        return Damaged(frame, data, length, "frame too short");
    // Drops SOH, the two checksum characters and EOT. The shortest message, 8 bytes, leaves a body
    // of 4, so the substr calls at 2 and 4 stay within it.
    const std::string_view body = data.substr(1, length - 4);
    const std::string_view mnemonic = body.substr(2, 2);
    // Worked out before the checksum test so that a damaged frame can still name its operation; an
    // unknown mnemonic leaves it unset.
    const std::optional<FrameOp> op = mnemonic == kGvgTakeByName || mnemonic == kGvgTakeByNumber
                                          ? FrameOp::Take
                                      : mnemonic == kGvgProtect   ? FrameOp::Lock
                                      : mnemonic == kGvgUnprotect ? FrameOp::Unlock
                                      : mnemonic == kGvgQuery     ? FrameOp::Query
                                                                  : std::optional<FrameOp>();
    const std::string_view checksum = data.substr(length - 3, 2);
    const std::string expected = GvgChecksum(body);
    // Compared as text, so a checksum in lowercase digits counts as a mismatch.
    if (checksum != expected) {
        return Damaged(frame, data, length, read::Mismatch("checksum", checksum, expected), op);
    }
    // Each parameter follows an HT.
    const std::string_view parameters = body.substr(4);
    // No parameters at all is accepted here, so an unknown command without them reads as Other; a
    // known one fails the field count further down.
    const bool led = parameters.empty() || parameters[0] == kGvgFieldMark;
    // The leading HT is skipped, or the split would begin with an empty field.
    std::vector<std::string> fields = led && !parameters.empty()
                                          ? read::SplitFields(parameters.substr(1), kGvgFieldMark)
                                          : std::vector<std::string>{};
    if (body.substr(0, kGvgHead.size()) != kGvgHead || !op) {
        // Another protocol number, or a command this program does not build: a router's
        // answer or another controller's command.
        const bool ourHead = body.substr(0, kGvgHead.size()) == kGvgHead;
        if (!led) fields = {read::FieldText(parameters)};
        // Under our own head the mnemonic is enough, as in "XY"; otherwise the head is kept with
        // it, as in "N1XY".
        return read::Other(frame, data, length,
                           read::FieldText(ourHead ? mnemonic : body.substr(0, 4)),
                           std::move(fields));
    }
    if (!led || fields.size() < 2) {
        return Damaged(frame, data, length, "the two HT-led fields are missing", op);
    }
    // The parameters are cut again from the raw bytes, because `fields` holds escaped text and the
    // label check must see what was on the line.
    const std::string_view rest = parameters.substr(1);
    // Always found, since two or more fields mean an HT between them.
    const std::size_t second = rest.find(kGvgFieldMark);
    const std::string_view first = rest.substr(0, second);
    const std::size_t third = rest.find(kGvgFieldMark, second + 1);
    // Without a third HT the count is oversized and substr stops at the end. With HTs at 4 and 9
    // the count is 9 - 4 - 1 = 4.
    const std::string_view last = rest.substr(second + 1, third - second - 1);

    frame.op = op;
    std::optional<std::string> bad;
    // The first parameter is the destination, as the builder writes it. The second is read only if
    // the first was good, so the reason names the first fault.
    if (mnemonic == kGvgTakeByName) {
        bad = ReadLabel("destination label", first, frame.destinationLabel);
        if (!bad) bad = ReadLabel("source label", last, frame.sourceLabel);
    } else if (mnemonic == kGvgTakeByNumber) {
        bad = ReadIndex("destination", first, frame.destination);
        if (!bad) bad = ReadIndex("source", last, frame.source);
    } else if (mnemonic == kGvgQuery) {
        bad = ReadIndex("destination", first, frame.destination);
        if (!bad) bad = ReadLevelMask(last, kGvgFirstLevel, frame);
    } else {
        bad = ReadLabel("destination label", first, frame.destinationLabel);
        if (!bad) bad = ReadLevelMask(last, kGvgAllLevels, frame);
    }
    // Damaged also drops a destination that was read before the second parameter failed.
    if (bad) return Damaged(frame, data, length, *bad, op);
    // Parameters beyond the two this program sends.
    fields.erase(fields.begin(), fields.begin() + 2);
    // Added at the end, so a level mask noted by ReadLevelMask stays in front. A trailing HT shows
    // up here as an empty field.
    frame.fields.insert(frame.fields.end(), fields.begin(), fields.end());
    return read::Clean(frame, data, length);
}

}  // namespace

const FrameSyntax& GvgFrames() {
    static const FrameSyntax format =
        MakeFrameSyntax(ScanGvg, std::string_view(&kGvgStart, 1), kLongest, kGvgEnd);
    return format;
}

}  // namespace kvl
