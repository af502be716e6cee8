#include "PesaReader.h"

#include "FrameScan.h"
#include "HexDump.h"
#include "Pesa.h"

namespace kvl {

namespace {

using read::Damaged;

// The longest frame built for this protocol, a six-level take, is 1 + 3 * 7 + 2 + 2 = 26 bytes;
// the rest is room for extra fields.
constexpr std::size_t kLongest = 40;

// A three-character number field: "001" to "999", or "A" and two digits for 1000 and up.
std::optional<int> NumberField(std::string_view field) {
    if (field.size() != kPesaFieldWidth) return std::nullopt;
    if (field[0] == kPesaThousands) {
        const auto low = read::Decimal(field.substr(1), 2);
        if (!low) return std::nullopt;
        // "A07" gives 1000 + 7 = 1007.
        return 1000 + *low;
    }
    return read::Dec3(field);
}

std::string NotANumber(std::string_view what, std::string_view field) {
    return std::string(what) + " field \"" + std::string(field) + "\" is not a number";
}

// Reads the level fields from `first`; a field "000" leaves its level unselected.
std::optional<std::string> ReadLevels(std::string_view body, std::size_t first, int count,
                                      bool zeroIsUnselected, ReadFrame& frame) {
    // Levels that are skipped below keep source 0 here and stay unselected in the frame.
    std::array<int, kFrameLevelCount> sources{};
    frame.hasLevels = true;
    for (int level = 1; level <= count; ++level) {
        const std::string_view field =
            body.substr(first + kPesaFieldWidth * (level - 1), kPesaFieldWidth);
        const auto source = NumberField(field);
        if (!source) return NotANumber("level " + std::to_string(level) + " source", field);
        // In a take "000" means the level is not switched; in a status answer it is kept as source
        // 0 and the level counts as selected.
        if (*source == 0 && zeroIsUnselected) continue;
        if (*source > kHighestNumber) {
            return read::OutOfRange("level " + std::to_string(level) + " source", *source);
        }
        sources[level - 1] = *source;
        frame.selectLevel(level);
    }
    frame.levelSources = sources;
    // One source on every selected level reads as the take's source.
    std::optional<int> common;
    for (int level = 1; level <= count; ++level) {
        if (!frame.levelSelected(level)) continue;
        // Two selected levels differ, so there is no single source: the per-level sources stay in
        // the frame and frame.source is not set.
        if (common && *common != sources[level - 1]) return std::nullopt;
        common = sources[level - 1];
    }
    // Only a take is reduced to one source. "005", "000", "005", "000" selects levels 1 and 3 and
    // ends with source 5 and no per-level list; a take with no level selected drops the list too.
    // A status answer keeps its list even when all sources agree.
    if (zeroIsUnselected) {
        frame.source = common;
        if (common || frame.levels == 0) frame.levelSources.reset();
    }
    return std::nullopt;
}

// Parses with the local NumberField, so "A05" is destination 1005; the raw text goes along with
// the parsed value.
std::optional<std::string> ReadDestination(std::string_view field, ReadFrame& frame) {
    return read::NumberField("destination", field, NumberField(field), "a number", 0,
                             frame.destination);
}

// A command line: its head letter, its fields, its checksum; a command this program does not
// build is read by the same rule, its fields three characters each.
bool ChecksumRight(std::string_view body) {
    // The size test comes first because the subtraction below would wrap on a shorter body. The
    // sum covers the head letter and the fields: "Y001" adds up to 234, 0xEA, so its checksum is
    // 0x3E 0x3A and the body reads "Y001>:".
    return body.size() >= 1 + kPesaChecksumWidth &&
           body.substr(body.size() - kPesaChecksumWidth) ==
               PesaChecksum(body.substr(0, body.size() - kPesaChecksumWidth));
}

// The body must hold at least the letter and the checksum, or the field length would wrap; both
// callers have run ChecksumRight first.
Candidate OtherCommand(ReadFrame& frame, std::string_view data, std::size_t length,
                       std::string_view body) {
    const std::string_view fields = body.substr(1, body.size() - 1 - kPesaChecksumWidth);
    return read::Other(frame, data, length, read::FieldText(body.substr(0, 1)),
                       read::FixedFields(fields, kPesaFieldWidth));
}

// The line ends in CR LF and its checksum is right.
bool ChecksummedLine(std::string_view line) {
    return line.ends_with(kPesaLineEnd) &&
           ChecksumRight(line.substr(0, line.size() - kPesaLineEnd.size()));
}

template <int LevelCount>
Candidate ScanPesa(std::string_view data, bool atEnd, bool probing, ReadFrame& frame) {
    const char head = data[0];
    const bool command = head == kPesaTakeHead || head == kPesaQueryHead;
    const bool answer = head == kPesaThousands || (head >= '0' && head <= '9');
    const bool letter = head >= 'A' && head <= 'Z';
    // A status answer is told only by where its line starts, never inside another frame.
    if (!command && !letter && (probing || !answer)) return read::NotAFrame();

    const read::Terminated line = read::UpTo(data, kPesaLineEnd.back(), kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::optional<FrameOp> op = head == kPesaTakeHead    ? FrameOp::Take
                                      : head == kPesaQueryHead ? FrameOp::Query
                                      : answer                 ? FrameOp::Status
                                                               : std::optional<FrameOp>();
    // Inside a damaged frame only a clean frame is looked for: a command line that fails its
    // checksum is passed over there before its reason is written.
    if (probing && op != FrameOp::Status && !ChecksummedLine(data.substr(0, line.length))) {
        return read::NotAFrame();
    }
    if (!data.substr(0, line.length).ends_with(kPesaLineEnd)) {
        return Damaged(frame, data, line.length, "line ends in LF without CR", op);
    }
    const std::string_view body = data.substr(0, line.length - kPesaLineEnd.size());

    if (!op) {
        if (body.size() < 1 + kPesaChecksumWidth) {
            return Damaged(frame, data, line.length, "frame too short");
        }
        if (!ChecksumRight(body)) {
            const std::string_view covered = body.substr(0, body.size() - kPesaChecksumWidth);
            return Damaged(frame, data, line.length,
                           read::Mismatch("checksum", HexBytes(body.substr(covered.size())),
                                          HexBytes(PesaChecksum(covered))));
        }
        return OtherCommand(frame, data, line.length, body);
    }
    frame.op = op;
    if (*op == FrameOp::Status) {
        const std::size_t gap = PesaFirstLevelAt(LevelCount) - kPesaFieldWidth;
        const std::size_t expected = PesaAnswerLength(LevelCount);
        std::optional<std::string> bad;
        if (body.size() != expected) {
            bad = read::LengthMismatch(line.length, expected + kPesaLineEnd.size());
        }
        if (!bad) bad = ReadDestination(body.substr(0, kPesaFieldWidth), frame);
        if (!bad && !read::Decimal(body.substr(kPesaFieldWidth, gap), gap)) {
            bad = "gap \"" + std::string(body.substr(kPesaFieldWidth, gap)) + "\" is not digits";
        }
        if (!bad) bad = ReadLevels(body, kPesaFieldWidth + gap, LevelCount, false, frame);
        if (bad) {
            // A line led by the thousands letter may be a command of that letter instead.
            if (head == kPesaThousands && ChecksumRight(body)) {
                return OtherCommand(frame, data, line.length, body);
            }
            return Damaged(frame, data, line.length, *bad, op);
        }
        return read::Clean(frame, data, line.length);
    }

    const std::size_t fields = *op == FrameOp::Take ? 1 + LevelCount : 1;
    const std::size_t expected = 1 + kPesaFieldWidth * fields + kPesaChecksumWidth;
    // Fields past those this program sends are read as extra fields.
    if (body.size() < expected || (body.size() > expected && !ChecksumRight(body))) {
        return Damaged(frame, data, line.length,
                       read::LengthMismatch(line.length, expected + kPesaLineEnd.size()), op);
    }
    const std::string_view covered = body.substr(0, body.size() - kPesaChecksumWidth);
    const std::string checksum = PesaChecksum(covered);
    if (body.substr(covered.size()) != checksum) {
        return Damaged(
            frame, data, line.length,
            read::Mismatch("checksum", HexBytes(body.substr(covered.size())), HexBytes(checksum)),
            op);
    }
    auto bad = ReadDestination(body.substr(1, kPesaFieldWidth), frame);
    if (!bad && *op == FrameOp::Take)
        bad = ReadLevels(body, 1 + kPesaFieldWidth, LevelCount, true, frame);
    if (bad) return Damaged(frame, data, line.length, *bad, op);
    frame.fields =
        read::FixedFields(covered.substr(expected - kPesaChecksumWidth), kPesaFieldWidth);
    return read::Clean(frame, data, line.length);
}

}  // namespace

const FrameSyntax& PesaFrames(int levelCount) {
    // Every command starts with a capital letter, a status answer with a digit or the
    // thousands letter.
    static const std::string starts = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const FrameSyntax four =
        MakeFrameSyntax(ScanPesa<4>, starts, kLongest, kPesaLineEnd.back());
    static const FrameSyntax six =
        MakeFrameSyntax(ScanPesa<6>, starts, kLongest, kPesaLineEnd.back());
    return levelCount == 4 ? four : six;
}

}  // namespace kvl
