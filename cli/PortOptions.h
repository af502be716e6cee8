#pragma once

#include <QCommandLineParser>
#include <QString>

#include <optional>

class QEventLoop;

#include "Dispatch.h"
#include "PortCatalog.h"
#include "SerialComm.h"

// The options of the commands that open a serial port, and the port's failures as the
// companion words them.
namespace kvl {
class SignalWatch;
}

namespace kvl::cli {

// --port, --device, --port-name and --settings.
void AddPortOptions(QCommandLineParser& parser);

// The port of the ports file the command names, by --port-name or by a name given to
// --device; none when it names another port or a name the file does not hold.
std::optional<NamedPort> ChosenNamedPort(const QCommandLineParser& parser);

// The protocol of the named router the command opens, for a command given no --protocol;
// nullptr when it names none.
const ProtocolInfo* NamedPortProtocol(const QCommandLineParser& parser);

// The settings text as the serial component reads it: spaces around the commas dropped and
// the parity letter in capitals, so that "9600, n, 8, 1" is "9600,N,8,1".
QString CanonicalSettings(const QString& settings);

// For a --device word with no slash that the ports file does not name: fails as a port that
// cannot be opened when no device of that name is under /dev either, saying both (after
// `side` and a colon, where given, as tap names its sides).
void RefuseUnknownPortName(const QString& name, const PortsFile& file,
                           const QString& side = QString());

// Selects the port and its line settings, as Apply does before it opens the port, and words
// the advice of a failed open for a shell.
void SetUpPort(const QCommandLineParser& parser, SerialComm& comm);

// Opens the port with Ctrl+C and SIGTERM watched (they quit `loop`). A network device server
// is connected to, and an rfc2217 one has its line set, from the event loop: a signal meanwhile
// abandons the open, and one that came before the port is open stops the command all the same,
// so nothing is ever sent after it.
void OpenWatched(SerialComm& comm, QEventLoop& loop, const SignalWatch& watch);

// How a shell user tries an open again, for the serial component's advice.
inline constexpr QStringView kRetryFromShell = u"run the command again";

}  // namespace kvl::cli
