#include "PortOptions.h"

#include <algorithm>

#include <QStringList>

#include "Cli.h"
#include "Options.h"
#include "Output.h"
#include "PortCatalog.h"

namespace kvl::cli {

void AddPortOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("port"),
         QStringLiteral("The port number 1 to 72 of the window's port table (on Linux 1 is "
                        "/dev/ttyS0, 33 /dev/ttyUSB0, 65 /dev/ttyACM0; on Windows n is COMn)."),
         QStringLiteral("n")},
        {QStringLiteral("device"),
         QStringLiteral("Any serial device by path instead, a pseudo-terminal included, or a "
                        "serial device server on the network: tcp://HOST:PORT for a raw TCP "
                        "port, rfc2217://HOST:PORT for Telnet with the COM-port option, which "
                        "sets the server's line from --settings; or the name of a port in the "
                        "ports file (see kvlrtr-cli ports), with its line settings unless "
                        "--settings is given."),
         QStringLiteral("path")},
        {QStringLiteral("settings"),
         QStringLiteral("The line settings baud,parity,data bits,stop bits; parity N, O or E in "
                        "either case, spaces around the commas allowed. Default: 9600,N,8,1."),
         QStringLiteral("settings"), QStringLiteral("9600,N,8,1")},
    });
}

QString CanonicalSettings(const QString& settings) {
    constexpr int kParityPiece = 1;
    QStringList pieces = settings.split(QLatin1Char(','));
    for (int i = 0; i < pieces.size(); ++i) {
        // Spaces only: a tab or a line end stays and is refused with the rest of the text.
        QString& piece = pieces[i];
        while (piece.startsWith(QLatin1Char(' '))) piece.remove(0, 1);
        while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
        if (i == kParityPiece) piece = piece.toUpper();
    }
    return pieces.join(QLatin1Char(','));
}

void SetUpPort(const QCommandLineParser& parser, SerialComm& comm) {
    const bool byNumber = parser.isSet(QStringLiteral("port"));
    const bool byPath = parser.isSet(QStringLiteral("device"));
    if (byNumber == byPath) UsageError(QStringLiteral("give either --port N or --device PATH"));
    comm.setRetryAdvice(kRetryFromShell.toString());
    QString settings = parser.value(QStringLiteral("settings"));
    if (byNumber) {
        comm.setPortNumber(ReadNumber(parser, QStringLiteral("port"), kFirstPort, kLastPort));
    } else {
        QString device = parser.value(QStringLiteral("device"));
        if (device.isEmpty()) UsageError(QStringLiteral("--device needs the path of a device"));
        // A name of the ports file stands for its device, and for its line settings unless
        // --settings gives others.
        if (!device.contains(QLatin1Char('/'))) {
            const PortsFile file = ReadPortsFile(PortsFilePath());
            const auto named =
                std::find_if(file.ports.begin(), file.ports.end(),
                             [&](const NamedPort& port) { return port.name == device; });
            if (named != file.ports.end()) {
                device = named->device;
                if (!parser.isSet(QStringLiteral("settings")) && !named->settings.isEmpty()) {
                    settings = named->settings;
                }
            } else {
                // The name may be on a line the file could not read: say which, before the
                // "no such device" that follows.
                for (const QString& problem : ProblemLines(file)) WriteWarning(problem);
            }
        }
        comm.setDevice(device);
    }
    comm.setLineSettings(CanonicalSettings(settings));
}

}  // namespace kvl::cli
