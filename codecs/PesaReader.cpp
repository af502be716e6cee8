#include "PesaReader.h"

#include "ControlBytes.h"
#include "HexDump.h"
#include "Pesa.h"

namespace kvl {

namespace {

using read::Damaged;

constexpr std::size_t kFieldWidth = 3;
constexpr std::size_t kLongest = 40;

// A three-character number field: "001" to "999", or "A" and two digits for 1000 and up.
std::optional<int> NumberField(std::string_view field) {
    if (field.size() != kFieldWidth) return std::nullopt;
    if (field[0] == 'A') {
        const auto low = read::Decimal(field.substr(1), 2);
        if (!low) return std::nullopt;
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
    std::array<int, kFrameLevelCount> sources{};
    frame.hasLevels = true;
    for (int level = 1; level <= count; ++level) {
        const std::string_view field = body.substr(first + kFieldWidth * (level - 1), kFieldWidth);
        const auto source = NumberField(field);
        if (!source) return NotANumber("level " + std::to_string(level) + " source", field);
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
        if (common && *common != sources[level - 1]) return std::nullopt;
        common = sources[level - 1];
    }
    if (zeroIsUnselected) {
        frame.source = common;
        if (common || frame.levels == 0) frame.levelSources.reset();
    }
    return std::nullopt;
}

std::optional<std::string> ReadDestination(std::string_view field, ReadFrame& frame) {
    return read::NumberField("destination", field, NumberField(field), "a number", 0,
                             frame.destination);
}

template <int LevelCount>
Candidate ScanPesa(std::string_view data, bool atEnd, bool probing, ReadFrame& frame) {
    const char head = data[0];
    const bool command = head == 'H' || head == 'Y';
    const bool answer = head == 'A' || (head >= '0' && head <= '9');
    // A status answer is told only by where its line starts, never inside another frame.
    if (!command && (probing || !answer)) return read::NotAFrame();

    const read::Terminated line = read::UpTo(data, kLf, kLongest, atEnd);
    if (line.otherwise) return *line.otherwise;
    const std::optional<FrameOp> op = head == 'H'   ? FrameOp::Take
                                      : head == 'Y' ? FrameOp::Query
                                                    : FrameOp::Status;
    if (line.length < 2 || data[line.length - 2] != kCr) {
        return Damaged(frame, data, line.length, "line ends in LF without CR", op);
    }
    const std::string_view body = data.substr(0, line.length - 2);

    frame.op = op;
    if (*op == FrameOp::Status) {
        const std::size_t gap = PesaFirstLevelAt(LevelCount) - kFieldWidth;
        const std::size_t expected = PesaAnswerLength(LevelCount);
        if (body.size() != expected) {
            return Damaged(frame, data, line.length,
                           read::LengthMismatch(line.length, expected + 2), op);
        }
        auto bad = ReadDestination(body.substr(0, kFieldWidth), frame);
        if (!bad && !read::Decimal(body.substr(kFieldWidth, gap), gap)) {
            bad = "gap \"" + std::string(body.substr(kFieldWidth, gap)) + "\" is not digits";
        }
        if (!bad) bad = ReadLevels(body, kFieldWidth + gap, LevelCount, false, frame);
        if (bad) return Damaged(frame, data, line.length, *bad, op);
        return read::Clean(frame, data, line.length);
    }

    const std::size_t fields = *op == FrameOp::Take ? 1 + LevelCount : 1;
    const std::size_t expected = 1 + kFieldWidth * fields + 2;
    if (body.size() != expected) {
        return Damaged(frame, data, line.length, read::LengthMismatch(line.length, expected + 2),
                       op);
    }
    const std::string_view covered = body.substr(0, body.size() - 2);
    const std::string checksum = PesaChecksum(covered);
    if (body.substr(covered.size()) != checksum) {
        return Damaged(
            frame, data, line.length,
            read::Mismatch("checksum", HexBytes(body.substr(covered.size())), HexBytes(checksum)),
            op);
    }
    auto bad = ReadDestination(body.substr(1, kFieldWidth), frame);
    if (!bad && *op == FrameOp::Take)
        bad = ReadLevels(body, 1 + kFieldWidth, LevelCount, true, frame);
    if (bad) return Damaged(frame, data, line.length, *bad, op);
    return read::Clean(frame, data, line.length);
}

constexpr std::string_view kStarts = "HYA0123456789";

}  // namespace

const FrameFormat& PesaFrames(int levelCount) {
    static const FrameFormat four = MakeFrameFormat(ScanPesa<4>, kStarts, kLongest);
    static const FrameFormat six = MakeFrameFormat(ScanPesa<6>, kStarts, kLongest);
    return levelCount == 4 ? four : six;
}

}  // namespace kvl
