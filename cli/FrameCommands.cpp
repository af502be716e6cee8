// protocols, frame and decode: the commands that need no port.
#include <QCommandLineParser>

#include <string>
#include <vector>

#include "Cli.h"
#include "Dispatch.h"
#include "Glyphs.h"
#include "HexDump.h"
#include "Options.h"
#include "Output.h"
#include "Pesa.h"

namespace kvl::cli {

namespace {

std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

void TrimTrailingSpaces(std::string& line) {
    line.erase(line.find_last_not_of(' ') + 1);
}

// What the protocol gives: the commands with a frame, and decode where it reads an answer.
std::string Gives(const ProtocolInfo& protocol) {
    std::vector<std::string> gives;
    const std::pair<Operation, const char*> commands[] = {{Operation::Take, "take"},
                                                          {Operation::Lock, "lock"},
                                                          {Operation::Unlock, "unlock"},
                                                          {Operation::Query, "query"}};
    for (const auto& [op, word] : commands) {
        if (protocol.selectable && FrameCell(protocol.id, op) == CellKind::Encoder) {
            gives.emplace_back(word);
        }
    }
    if (HasDecoder(protocol.id)) gives.emplace_back("decode");
    if (gives.empty()) return "none";
    std::string joined;
    for (const std::string& word : gives) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// The grid below "Current Sources In Destination Above", rows 0 to 8, as Decode fills it:
// slot k of the status record goes to row k + 1, slot 8 to row 1.
void WriteGrid(const std::string& status) {
    const std::size_t widths[] = {8, 14, 16};
    auto row = [&](std::string_view level, std::string_view source, std::string_view label,
                   std::string_view locked) {
        std::string line = Padded(level, widths[0]) + Padded(source, widths[1]) +
                           Padded(label, widths[2]) + std::string(locked);
        TrimTrailingSpaces(line);
        WriteLine(line);
    };
    row("Levels", "Source Label", "Physical Input", "Locked");
    for (int gridRow = 1; gridRow <= 8; ++gridRow) {
        const int slot = gridRow == 1 ? 8 : gridRow - 1;
        const std::size_t base = 13 + 12 * static_cast<std::size_t>(slot - 1);
        row(std::to_string(gridRow), status.substr(base, 4), status.substr(base + 4, 8), "");
    }
}

}  // namespace

void AddProtocolsOptions(QCommandLineParser&) {}

int RunProtocols(const QCommandLineParser&) {
    std::size_t nameWidth = 0, captionWidth = 0, tipWidth = 0;
    for (const ProtocolInfo& protocol : Protocols()) {
        nameWidth = std::max(nameWidth, protocol.name.size());
        captionWidth = std::max(captionWidth, protocol.caption.size());
        tipWidth = std::max(tipWidth, protocol.toolTip.size());
    }
    for (const ProtocolInfo& protocol : Protocols()) {
        std::string line =
            Padded(std::string(protocol.id < 10 ? " " : "") + std::to_string(protocol.id), 4) +
            Padded(protocol.name, nameWidth + 2) + Padded(protocol.caption, captionWidth + 2) +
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
                                     "shows."),
                      QStringLiteral("format"), QStringLiteral("hex")});
}

int RunFrame(const QCommandLineParser& parser) {
    const QString format =
        ReadChoice(parser, QStringLiteral("format"),
                   {QStringLiteral("hex"), QStringLiteral("raw"), QStringLiteral("text")});
    const FrameRequest request = ReadFrameRequest(parser);
    const BuiltFrame built = BuildRequestedFrame(request);
    if (!built.reason.isEmpty()) throw CliFailure(kExitNoFrame, built.reason);
    if (format == QLatin1String("raw")) {
        WriteBytes(built.frame);
    } else if (format == QLatin1String("text")) {
        WriteLine(Cp437Utf8(built.frame));
    } else {
        WriteLine(HexDump(built.frame));
    }
    return kExitOk;
}

void AddDecodeOptions(QCommandLineParser& parser) {
    AddProtocolOption(parser);
    parser.addOptions({
        {QStringLiteral("hex"),
         QStringLiteral("The answer in hexadecimal, such as \"30 31 32\", instead of the raw "
                        "bytes on standard input."),
         QStringLiteral("bytes")},
        {QStringLiteral("format"),
         QStringLiteral("grid: the rows of the window's grid (default); record: the "
                        "106-character status record."),
         QStringLiteral("format"), QStringLiteral("grid")},
    });
}

int RunDecode(const QCommandLineParser& parser) {
    const QString format = ReadChoice(parser, QStringLiteral("format"),
                                      {QStringLiteral("grid"), QStringLiteral("record")});
    const ProtocolInfo& protocol = ReadProtocol(parser);
    const bool fromHex = parser.isSet(QStringLiteral("hex"));
    ByteString received;
    if (fromHex) received = ParseHexBytes(parser.value(QStringLiteral("hex")), "hex");
    const QString caption =
        QString::fromUtf8(protocol.caption.data(), static_cast<qsizetype>(protocol.caption.size()));
    if (!HasDecoder(protocol.id)) {
        throw CliFailure(kExitNoFrame, QStringLiteral("%1 has no response decoder: only the two "
                                                      "Pesa protocols decode an answer")
                                           .arg(caption));
    }
    if (!fromHex) received = ReadStandardInput();
    const std::string status = DecodeResponse(protocol.id, received);
    if (status.size() < kStatusRecordLength) {
        throw CliFailure(kExitNoFrame,
                         QStringLiteral("%1 gave no status record for this answer").arg(caption));
    }
    if (format == QLatin1String("record")) {
        WriteLine(status);
    } else {
        WriteGrid(status);
    }
    return kExitOk;
}

}  // namespace kvl::cli
