// protocols, frame and decode: the commands that need no port.
#include <QCommandLineParser>

#include <string>
#include <vector>

#include "Batch.h"
#include "Cli.h"
#include "Dispatch.h"
#include "FrameReason.h"
#include "Options.h"
#include "Output.h"
#include "StatusRecord.h"

namespace kvl::cli {

namespace {

// A text already as wide as the column is returned whole, so nothing is cut and the columns after
// it move right.
std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

void TrimTrailingSpaces(std::string& line) {
    // For a line of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
}

// The commands that give a frame with the protocol.
std::vector<std::string> OpsWithFrames(const ProtocolInfo& protocol) {
    std::vector<std::string> ops;
    for (const OperationNames& names : kOperationNames) {
        // A protocol that is not selectable gets an empty list, whatever its cells hold.
        if (protocol.selectable && FrameCell(protocol.id, names.op) == CellKind::Encoder) {
            ops.emplace_back(names.word);
        }
    }
    return ops;
}

// What the protocol gives: the commands with a frame, and decode where it reads an answer.
std::string Gives(const ProtocolInfo& protocol) {
    std::vector<std::string> gives = OpsWithFrames(protocol);
    // Does not depend on selectable, so a protocol without any command can still show decode.
    if (HasDecoder(protocol.id)) gives.emplace_back("decode");
    // The result is never empty, so a line of the protocols table ends in a word and needs no
    // trimming.
    if (gives.empty()) return "none";
    std::string joined;
    for (const std::string& word : gives) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// A number field of the record as JSON: the number, or, for a field that holds none (the
// decoder's reading of a garbled answer), the text the grid shows.
std::string NumberJson(const std::string& field) {
    const bool digits =
        !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
    // Going through a number drops leading zeros, which JSON does not allow: "012" becomes 12. A
    // field such as "1?" is kept as a string, so readers of the JSON must accept both types.
    return digits ? std::to_string(std::stoi(field)) : JsonString(field);
}

// The destination and the source on each level the answer carries (four or six for Pesa).
std::string StatusJson(const ProtocolInfo& protocol, const std::string& status) {
    std::string sources = "[";
    // Slots count from 1, so the first element of the list is level 1.
    for (int slot = 1; slot <= protocol.levelCount; ++slot) {
        if (slot > 1) sources += ',';
        sources += NumberJson(StatusSource(status, slot));
    }
    sources += ']';
    return JsonObject()
        .text("protocol", protocol.name)
        .json("destination", NumberJson(StatusDestination(status)))
        .json("sources", sources)
        .line();
}

// The grid below "Current Sources In Destination Above", rows 0 to 8, as Decode fills it.
void WriteGrid(const std::string& status) {
    const std::size_t widths[] = {8, 14, 16};
    // Pads the first three columns, which puts Locked at column 38 (8 + 14 + 16), then trims the
    // blanks left where the last cells are empty.
    auto row = [&](std::string_view level, std::string_view source, std::string_view label,
                   std::string_view locked) {
        std::string line = Padded(level, widths[0]) + Padded(source, widths[1]) +
                           Padded(label, widths[2]) + std::string(locked);
        TrimTrailingSpaces(line);
        WriteLine(line);
    };
    row("Levels", "Source Label", "Physical Input", "Locked");
    for (const StatusRow& grid : ReadStatusRecord(status)) {
        // The last cell is left empty in every row, so only the header fills the Locked column.
        row(std::to_string(grid.gridRow), grid.source, grid.label, "");
    }
}

}  // namespace

void AddProtocolsOptions(QCommandLineParser& parser) {
    AddTextOrJsonFormatOption(parser, QStringLiteral("one aligned line per protocol"),
                              QStringLiteral("id, protocol (the short name), caption, tool_tip "
                                             "(where the box has one), selectable, ops (the "
                                             "commands that give a frame) and decode"));
}

int RunProtocols(const QCommandLineParser& parser) {
    const bool json = ReadJsonFormat(parser);
    if (json) {
        // One object a line rather than one array, so a reader can take the output line by line.
        for (const ProtocolInfo& protocol : Protocols()) {
            JsonObject object;
            object.number("id", BoxNumber(protocol.id))
                .text("protocol", protocol.name)
                .text("caption", protocol.caption);
            // The key is left out when there is no tool tip, so a reader must not count on it.
            if (!protocol.toolTip.empty()) object.text("tool_tip", protocol.toolTip);
            object.boolean("selectable", protocol.selectable)
                .texts("ops", OpsWithFrames(protocol))
                .boolean("decode", HasDecoder(protocol.id));
            WriteLine(object.line());
        }
        return kExitOk;
    }
    // A first pass finds the widest entry of each column and the second prints, adding two blanks
    // between columns.
    std::size_t nameWidth = 0, captionWidth = 0, tipWidth = 0;
    for (const ProtocolInfo& protocol : Protocols()) {
        nameWidth = std::max(nameWidth, protocol.name.size());
        captionWidth = std::max(captionWidth, protocol.caption.size());
        tipWidth = std::max(tipWidth, protocol.toolTip.size());
    }
    for (const ProtocolInfo& protocol : Protocols()) {
        // A number below 10 gets a blank in front, so the numbers line up on the right: " 7" above
        // "12".
        std::string line = Padded(std::string(BoxNumber(protocol.id) < 10 ? " " : "") +
                                      std::to_string(BoxNumber(protocol.id)),
                                  4) +
                           Padded(protocol.name, nameWidth + 2) +
                           Padded(protocol.caption, captionWidth + 2) +
                           Padded(protocol.toolTip, tipWidth + 2) + Gives(protocol);
        WriteLine(line);
    }
    return kExitOk;
}

void AddFrameCommandOptions(QCommandLineParser& parser) {
    AddFrameOptions(parser);
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("hex: the hex dump the window shows (default); raw: the bytes "
                                     "themselves; text: the code page 437 glyphs the window "
                                     "shows; json: one object with the keys protocol, op, "
                                     "source, destination, levels (a list of 1 to 8), "
                                     "source_label, destination_label, matrix and bytes (the "
                                     "frame as two-digit hex, single spaces)."),
                      QStringLiteral("format"), QStringLiteral("hex")});
    parser.addOption({QStringLiteral("batch"),
                      QStringLiteral("Read one command a line from standard input, its options "
                                     "as words (--protocol pesa-4 --source 5 --destination 12; "
                                     "quote a label with blanks), and print one line for each: "
                                     "the frame in the --format, or for a bad line an empty "
                                     "line (json: an object with the keys line, status and "
                                     "error) and the reason with its line number on standard "
                                     "error. Blank lines and lines starting with # are "
                                     "skipped; a line longer than 64 KiB is refused unread. "
                                     "The batch runs to the end; the exit status is 2 "
                                     "when a line was a usage error, else 3 when a line gave "
                                     "no frame.")});
}

int RunFrame(const QCommandLineParser& parser) {
    // Read before the branch because it is the one option that both a single frame and a batch
    // take.
    const FrameFormat format = ReadFrameFormat(parser);
    if (parser.isSet(QStringLiteral("batch"))) {
        // optionNames lists only the options found on the command line, so defaults such as that
        // of --format do not trip this check. The first option that does not belong ends the
        // command before any input is read.
        for (const QString& name : parser.optionNames()) {
            if (name != QLatin1String("batch") && name != QLatin1String("format")) {
                UsageError(QStringLiteral("--batch reads the frame options from each line of "
                                          "standard input, not --%1 on the command line")
                               .arg(name));
            }
        }
        return RunFrameBatch(format);
    }
    const FrameRequest request = ReadFrameRequest(parser);
    const BuiltFrame built = BuildRequestedFrame(request);
    // A reason means there is no frame. Throwing here, ahead of any write, keeps standard output
    // empty for a script.
    if (!built.reason.isEmpty()) throw CliFailure(kExitNoFrame, built.reason);
    // Raw has to branch off here, since FrameLine has no raw form and would stand in hex for it.
    if (format == FrameFormat::Raw) {
        WriteBytes(built.frame);
    } else {
        WriteLine(FrameLine(format, request, built.frame));
    }
    return kExitOk;
}

void AddDecodeOptions(QCommandLineParser& parser) {
    AddProtocolOption(parser, ProtocolDefault::Required);
    AddHexAnswerOption(parser);
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("grid: the rows of the window's grid (default); record: the "
                                     "106-character status record; json: one object with the "
                                     "keys protocol, destination and sources (the source on "
                                     "each level the answer carries, level 1 first)."),
                      QStringLiteral("format"), QStringLiteral("grid")});
}

int RunDecode(const QCommandLineParser& parser) {
    const QString format =
        ReadChoice(parser, QStringLiteral("format"),
                   {QStringLiteral("grid"), QStringLiteral("record"), QStringLiteral("json")});
    const ProtocolInfo& protocol = ReadProtocol(parser);
    // True only when the answer itself is on the command line; "-" or no --hex at all means it is
    // still to be read from elsewhere.
    const bool fromHex = parser.isSet(QStringLiteral("hex")) &&
                         parser.value(QStringLiteral("hex")) != QLatin1String("-");
    ByteString received;
    // An answer on the command line is read before the decoder check, so a fault in it is reported
    // first. Any other answer is read after that check, so a protocol without a decoder fails at
    // once instead of waiting for input.
    if (fromHex) received = ReadAnswer(parser);
    // The length is passed along because the caption is not taken to end in a zero byte.
    const QString caption =
        QString::fromUtf8(protocol.caption.data(), static_cast<qsizetype>(protocol.caption.size()));
    if (!HasDecoder(protocol.id)) {
        throw CliFailure(kExitNoFrame, QString::fromStdString(NoDecoderReason(&protocol)));
    }
    if (!fromHex) received = ReadAnswer(parser);
    const std::string status = DecodeResponse(protocol.id, received);
    // The writers below expect a full record, so a shorter one ends the command before anything is
    // printed.
    if (status.size() < kStatusRecordLength) {
        throw CliFailure(kExitNoFrame,
                         QStringLiteral("%1 gave no status record for this answer").arg(caption));
    }
    if (format == QLatin1String("record")) {
        WriteLine(status);
    } else if (format == QLatin1String("json")) {
        WriteLine(StatusJson(protocol, status));
    } else {
        WriteGrid(status);
    }
    // The grid stands as the decoder read it; the status tells a script it is not whole.
    const std::string shortBy = ShortAnswerReason(protocol, received.size());
    // Measured on the bytes received, not on the record, which has passed its length check by now.
    // The throw comes after the output in all three formats, so a script sees the result together
    // with status 3.
    if (!shortBy.empty()) throw CliFailure(kExitNoFrame, QString::fromStdString(shortBy));
    return kExitOk;
}

}  // namespace kvl::cli
