/*
 * Turns the port options of a command line into a configured SerialComm, then opens it while
 * signals are watched. SetUpPort accepts exactly one way of choosing a port, looks a name up in
 * the ports file, and hands the device and line settings to the component without opening it.
 * OpenWatched does the opening afterwards, running the caller's event loop when the open does not
 * finish at once. ChosenNamedPort and NamedPortProtocol make the same lookup through GivenName and
 * FindNamed, but stay quiet about an unknown name, which SetUpPort reports.
 */
#include "PortOptions.h"

#include <algorithm>

#include <QEventLoop>
#include <QFileInfo>
#include <QStringList>

#include "Cli.h"
#include "Options.h"
#include "Output.h"
#include "PortCatalog.h"
#include "SignalWatch.h"

namespace kvl::cli {

void AddPortOptions(QCommandLineParser& parser) {
    // Only --settings has a default, so its value is never missing; whether the user typed it has
    // to be asked with isSet, as SetUpPort does.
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
                        "ports file, as --port-name takes it."),
         QStringLiteral("path")},
        {QStringLiteral("port-name"),
         QStringLiteral("A port of the ports file by its name (see kvlrtr-cli ports) instead: "
                        "its device or address, with its line settings unless --settings is "
                        "given and its router's protocol unless --protocol is given."),
         QStringLiteral("name")},
        {QStringLiteral("settings"),
         QStringLiteral("The line settings baud,parity,data bits,stop bits; parity N, O or E in "
                        "either case, spaces around the commas allowed. Default: 9600,N,8,1."),
         QStringLiteral("settings"), QStringLiteral("9600,N,8,1")},
    });
}

// Works piece by piece between commas and checks nothing: " 9600, n ,8,1" becomes "9600,N,8,1",
// while "9600,,8,1" keeps its empty piece and a text with too few pieces keeps its count.
QString CanonicalSettings(const QString& settings) {
    constexpr int kParityPiece = 1;
    QStringList pieces = settings.split(QLatin1Char(','));
    for (int i = 0; i < pieces.size(); ++i) {
        // Spaces only: a tab or a line end stays and is refused with the rest of the text.
        QString& piece = pieces[i];
        while (piece.startsWith(QLatin1Char(' '))) piece.remove(0, 1);
        while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
        // Only the second piece is the parity, so capitals are applied there and the other pieces
        // keep the user's spelling.
        if (i == kParityPiece) piece = piece.toUpper();
    }
    return pieces.join(QLatin1Char(','));
}

namespace {

// The port's name as the command gives it: --port-name, or --device with no slash (a path
// or an address always has one).
std::optional<QString> GivenName(const QCommandLineParser& parser) {
    // optionNames lists just the options typed on the command line. Unlike isSet, it can be
    // searched for an option the parser does not define without Qt printing a warning.
    const QStringList given = parser.optionNames();
    if (given.contains(QStringLiteral("port-name")))
        return parser.value(QStringLiteral("port-name"));
    if (given.contains(QStringLiteral("device"))) {
        const QString device = parser.value(QStringLiteral("device"));
        // An empty --device is not a name; SetUpPort refuses it with a message of its own.
        if (!device.isEmpty() && !device.contains(QLatin1Char('/'))) return device;
    }
    return std::nullopt;
}

// The match is exact, case included, and the first of several ports with one name wins. The result
// is a copy, so it stays valid when the PortsFile goes away, as the temporary in ChosenNamedPort
// does.
std::optional<NamedPort> FindNamed(const PortsFile& file, const QString& name) {
    const auto named = std::find_if(file.ports.begin(), file.ports.end(),
                                    [&](const NamedPort& port) { return port.name == name; });
    if (named == file.ports.end()) return std::nullopt;
    return *named;
}

}  // namespace

// The file is read afresh on each call, and only when the command gives a name, so --port or a
// path never touches it.
std::optional<NamedPort> ChosenNamedPort(const QCommandLineParser& parser) {
    const std::optional<QString> name = GivenName(parser);
    if (!name) return std::nullopt;
    return FindNamed(ReadPortsFile(PortsFilePath()), *name);
}

const ProtocolInfo* NamedPortProtocol(const QCommandLineParser& parser) {
    const std::optional<NamedPort> named = ChosenNamedPort(parser);
    return named ? FindProtocolByName(named->protocol.toStdString()) : nullptr;
}

// Returning normally means the word may still be a device: with --device ttyUSB0 and an existing
// /dev/ttyUSB0, SetUpPort goes on with the bare word. On Windows it returns for every name.
void RefuseUnknownPortName(const QString& name, const PortsFile& file, const QString& side) {
#ifndef Q_OS_WIN
    // Nor a device by its name under /dev: a mistyped name of the ports file, most likely,
    // which "no such device" alone would hide.
    const QString underDev = QStringLiteral("/dev/") + name;
    if (QFileInfo::exists(underDev)) return;
    const QString why =
        QFileInfo::exists(file.path)
            ? QStringLiteral("the ports file %1 names no port %2 (kvlrtr-cli ports lists them)")
                  .arg(file.path, Quoted(name))
            : QStringLiteral("there is no ports file %1 to name it").arg(file.path);
    const QString prefix = side.isEmpty() ? QString() : side + QStringLiteral(": ");
    // All three texts go into one arg call, so a percent sign in the name is not taken for a place
    // marker. The prefix is joined on afterwards and is not substituted either.
    throw CliFailure(kExitPort,
                     prefix + QStringLiteral("%1 cannot be opened: there is no device %2, and %3")
                                  .arg(name, underDev, why));
#else
    Q_UNUSED(name);
    Q_UNUSED(file);
    Q_UNUSED(side);
#endif
}

void SetUpPort(const QCommandLineParser& parser, SerialComm& comm) {
    const bool byNumber = parser.isSet(QStringLiteral("port"));
    const bool byPath = parser.isSet(QStringLiteral("device"));
    const bool byName = parser.isSet(QStringLiteral("port-name"));
    // Counts the options, so that none at all and two together are refused by the same test. The
    // code below relies on UsageError not returning.
    if (int(byNumber) + int(byPath) + int(byName) != 1) {
        UsageError(QStringLiteral("give one of --port N, --device PATH and --port-name NAME"));
    }
    comm.setRetryAdvice(kRetryFromShell.toString());
    QString settings = parser.value(QStringLiteral("settings"));
    if (byNumber) {
        comm.setPortNumber(ReadNumber(parser, QStringLiteral("port"), kFirstPort, kLastPort));
        comm.setLineSettings(CanonicalSettings(settings));
        return;
    }
    QString device = parser.value(QStringLiteral("device"));
    if (byPath && device.isEmpty()) {
        UsageError(QStringLiteral("--device needs the path of a device"));
    }
    if (const std::optional<QString> name = GivenName(parser)) {
        if (name->isEmpty()) UsageError(QStringLiteral("--port-name needs the name of a port"));
        // A name of the ports file stands for its device, and for its line settings unless
        // --settings gives others.
        const PortsFile file = ReadPortsFile(PortsFilePath());
        if (const std::optional<NamedPort> named = FindNamed(file, *name)) {
            device = named->device;
            // isSet tells a typed value from the default. If the file says 19200,E,8,1, that is
            // used when --settings is absent, but a typed 9600,N,8,1 wins although it equals the
            // default.
            if (!parser.isSet(QStringLiteral("settings")) && !named->settings.isEmpty()) {
                settings = named->settings;
            }
        } else {
            // The name may be on a line the file could not read: say which, before the
            // failure that follows.
            for (const QString& problem : ProblemLines(file)) WriteWarning(problem);
            // --port-name must be found in the file, whereas a --device word may still be a device
            // under /dev and gets that second chance below.
            if (byName) {
                UsageError(QStringLiteral("the ports file %1 names no port %2 (kvlrtr-cli ports "
                                          "lists them)")
                               .arg(file.path, Quoted(*name)));
            }
            RefuseUnknownPortName(*name, file);
        }
    }
    comm.setDevice(device);
    // Settings from the ports file pass through the same clean-up as typed ones.
    comm.setLineSettings(CanonicalSettings(settings));
}

namespace {

// Ctrl+C or SIGTERM came before the frame was written.
CliFailure Interrupted(int signalNumber, const QString& why) {
    // Only builds the failure; the caller throws it. The exit code follows from the signal's
    // number.
    return CliFailure(ExitCodeForSignal(signalNumber),
                      QStringLiteral("interrupted before anything was sent: %1").arg(why));
}

}  // namespace

void OpenWatched(SerialComm& comm, QEventLoop& loop, const SignalWatch& watch) {
    const QString stillOpening = QStringLiteral("%1 was still opening").arg(comm.portName());
    // Checked before opening because quitting a QEventLoop that is not yet running has no effect:
    // a signal already caught would not end the exec below.
    if (const int signalNumber = watch.caught()) throw Interrupted(signalNumber, stillOpening);
    comm.startOpening();
    // An open that startOpening completes at once skips the loop and goes straight to the last
    // signal check.
    if (comm.isOpening()) {
        std::optional<SerialError> failure;
        const QMetaObject::Connection done[] = {
            QObject::connect(&comm, &SerialComm::opened, &loop, &QEventLoop::quit),
            QObject::connect(&comm, &SerialComm::openFailed, &loop,
                             [&](const SerialError& error) {
                                 failure = error;
                                 loop.quit();
                             }),
        };
        // Ends in one of three ways: the port opened, the open failed, or the signal watch quit
        // the loop. The checks below tell them apart.
        loop.exec();
        // The lambda holds a reference to the local failure, and the loop belongs to the caller
        // and lives on. A connection left in place could write to a variable that is gone, or quit
        // the loop at a later open.
        for (const QMetaObject::Connection& connection : done) QObject::disconnect(connection);
        if (failure) throw *failure;
    }
    // Reached after an immediate open as well as after the loop, so a signal during either one
    // closes the port before the caller can send.
    if (const int signalNumber = watch.caught()) {
        // Read before setIsOpen(false), which would otherwise make the message say the port was
        // still opening.
        const bool wasOpen = comm.isOpen();
        comm.setIsOpen(false);
        throw Interrupted(
            signalNumber,
            wasOpen ? QStringLiteral("%1 had just opened").arg(comm.portName()) : stillOpening);
    }
}

}  // namespace kvl::cli
