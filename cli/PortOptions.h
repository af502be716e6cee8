#pragma once

#include <QCommandLineParser>
#include <QString>

#include "SerialComm.h"

// The options of the commands that open a serial port, and the port's failures as the
// companion words them.
namespace kvl::cli {

// --port, --device and --settings.
void AddPortOptions(QCommandLineParser& parser);

// The settings text as the serial component reads it: spaces around the commas dropped and
// the parity letter in capitals, so that "9600, n, 8, 1" is "9600,N,8,1".
QString CanonicalSettings(const QString& settings);

// Selects the port and its line settings, as Apply does before it opens the port, and words
// the advice of a failed open for a shell.
void SetUpPort(const QCommandLineParser& parser, SerialComm& comm);

// How a shell user tries an open again, for the serial component's advice.
inline constexpr QStringView kRetryFromShell = u"run the command again";

}  // namespace kvl::cli
