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

// Selects the port and its line settings, as Apply does before it opens the port.
void SetUpPort(const QCommandLineParser& parser, SerialComm& comm);

// A serial error's description as a shell user reads it.
QString WordedForShell(const QString& description);

}  // namespace kvl::cli
