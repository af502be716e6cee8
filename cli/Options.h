#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <array>
#include <string>

#include "ByteString.h"
#include "CommandRecord.h"
#include "Dispatch.h"

// Reading option values. Every reader fails with a usage error that names the option and
// says what it accepts.
namespace kvl::cli {

// A value as an error message quotes it: in double quotes, with control characters written
// as \xNN so that the message stays one line.
QString Quoted(const QString& value);

// A whole number from low to high; the option must have a value (given or by default).
int ReadNumber(const QCommandLineParser& parser, const QString& option, int low, int high);
// A number of seconds, fractions allowed, from 0 to `highSeconds`, as milliseconds.
int ReadSecondsAsMs(const QCommandLineParser& parser, const QString& option, int highSeconds);
// One of the listed words.
QString ReadChoice(const QCommandLineParser& parser, const QString& option,
                   const QStringList& choices);

// The protocol by ProtocolId (1 to 18) or short name, as --protocol gives it.
void AddProtocolOption(QCommandLineParser& parser);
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
FrameRequest ReadFrameRequest(const QCommandLineParser& parser);

// "Take", "Lock", "Unlock" or "Query": the command as the window names it.
QString CommandName(Operation op);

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

}  // namespace kvl::cli
