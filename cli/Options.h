#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <array>
#include <string>

#include "ByteString.h"
#include "CommandRecord.h"
#include "Dispatch.h"
#include "Json.h"
#include "TextBytes.h"  // Quoted

// Reading option values. Every reader fails with a usage error that names the option and
// says what it accepts.
namespace kvl::cli {

// A whole number from low to high; the option must have a value (given or by default).
int ReadNumber(const QCommandLineParser& parser, const QString& option, int low, int high);
// A number of seconds, fractions allowed, from 0 to `highSeconds`, as milliseconds.
int ReadSecondsAsMs(const QCommandLineParser& parser, const QString& option, int highSeconds);
// One of the listed words, in any case ("JSON" for "json"); it returns the word as listed.
QString ReadChoice(const QCommandLineParser& parser, const QString& option,
                   const QStringList& choices);
// --format text or json, for the commands that offer just those two, text by default: its help
// says what the text form prints and the keys of the JSON objects.
void AddTextOrJsonFormatOption(QCommandLineParser& parser, const QString& text,
                               const QString& jsonKeys);
// True for json.
bool ReadJsonFormat(const QCommandLineParser& parser);
// "a, b or c", as a usage error lists the choices.
QString OneOf(const QStringList& words);

// Every option of a command takes one value at most: the second of `--source 1 --source 7`
// would otherwise silently win.
void RejectRepeatedOptions(const QCommandLineParser& parser);
// The same but for `repeatable`, an option that adds a value each time it is given
// (simulate's --fault).
void RejectRepeatedOptionsExcept(const QCommandLineParser& parser, const QString& repeatable);

// The protocol by ProtocolId (1 to 18) or short name in any case, as --protocol gives it.
// A command that reads an answer has no default: it must be told the protocol.
enum class ProtocolDefault { Leitch, Required };
void AddProtocolOption(QCommandLineParser& parser,
                       ProtocolDefault fallback = ProtocolDefault::Leitch);
const ProtocolInfo& ReadProtocol(const QCommandLineParser& parser);

// The command of one press of Take, Lock, Unlock or Query, with the window's inputs.
struct FrameRequest {
    const ProtocolInfo* protocol;
    Operation op;
    CommandRecord record;
    CommandContext context;
};

// --protocol, --op, --levels, --source, --destination, the two labels and --matrix, with the
// window's start-up values as defaults.
void AddFrameOptions(QCommandLineParser& parser);
// True for the name of an option AddFrameOptions adds (protocol, op, levels, …).
bool IsFrameOption(const QString& name);
FrameRequest ReadFrameRequest(const QCommandLineParser& parser);

// "Take", "Lock", "Unlock" or "Query": the command as the window names it.
QString CommandNameText(Operation op);

// The frame the window would send for the request, or, when it would send none, the reason.
struct BuiltFrame {
    ByteString frame;  // never blank when reason is empty
    QString reason;
};
BuiltFrame BuildRequestedFrame(const FrameRequest& request);

// The level flags of --levels: eight "0"/"1" characters such as 11100000, or a list of level
// numbers such as 1,2,3 (an empty list selects no level).
std::array<bool, CommandRecord::kLevelCount> ParseLevels(const QString& text);

// Bytes written in hexadecimal, separated by blanks: "30 31 D" or a HexDump text.
ByteString ParseHexBytes(const QString& text, const QString& option);

// How frame and send print bytes: --format hex, raw, text or json.
enum class FrameFormat { Hex, Raw, Text, Json };
FrameFormat ReadFrameFormat(const QCommandLineParser& parser);

// --hex BYTES, or --hex - for hex text on standard input.
void AddHexAnswerOption(QCommandLineParser& parser);
// The answer a command reads: --hex BYTES, --hex - for hex text on standard input, or else the
// raw bytes on standard input (with a warning when they look like hex text).
ByteString ReadAnswer(const QCommandLineParser& parser);
// True for bytes that read as hex text: two or more groups of one or two hex digits between
// blanks, and nothing else.
bool LooksLikeHexText(const ByteString& bytes);

// The command of a request as JSON keys added to `object`: protocol, op, source, destination,
// levels, source_label, destination_label, matrix.
JsonObject DescribeRequest(const FrameRequest& request, JsonObject object = {});

}  // namespace kvl::cli
