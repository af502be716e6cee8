// send and monitor: the commands that open a serial port, through the window's component.
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "Cli.h"
#include "Glyphs.h"
#include "HexDump.h"
#include "Options.h"
#include "Output.h"
#include "SerialComm.h"
#include "SignalWatch.h"

namespace kvl::cli {

namespace {

constexpr int kLongestWaitSeconds = 86400;
constexpr int kSendTimeoutMs = 5000;

void AddPortOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("port"),
         QStringLiteral("The port number 1 to 72 of the window's port table (on Linux 1 is "
                        "/dev/ttyS0, 33 /dev/ttyUSB0, 65 /dev/ttyACM0; on Windows n is COMn)."),
         QStringLiteral("n")},
        {QStringLiteral("device"),
         QStringLiteral("Any serial device by path instead, a pseudo-terminal included."),
         QStringLiteral("path")},
        {QStringLiteral("settings"),
         QStringLiteral("The line settings baud,parity,data bits,stop bits. Default: "
                        "9600,N,8,1."),
         QStringLiteral("settings"), QStringLiteral("9600,N,8,1")},
    });
}

// Selects the port and its line settings, as Apply does before it opens the port.
void SetUpPort(const QCommandLineParser& parser, SerialComm& comm) {
    const bool byNumber = parser.isSet(QStringLiteral("port"));
    const bool byPath = parser.isSet(QStringLiteral("device"));
    if (byNumber == byPath) UsageError(QStringLiteral("give either --port N or --device PATH"));
    if (byNumber) {
        comm.setPortNumber(ReadNumber(parser, QStringLiteral("port"), kFirstPort, kLastPort));
    } else {
        const QString path = parser.value(QStringLiteral("device"));
        if (path.isEmpty()) UsageError(QStringLiteral("--device needs the path of a device"));
        comm.setDevice(path);
    }
    comm.setLineSettings(parser.value(QStringLiteral("settings")));
}

// "    125 ms  " before each chunk that monitor prints.
std::string Stamp(qint64 ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%7lld ms  ", static_cast<long long>(ms));
    return text;
}

}  // namespace

void AddSendOptions(QCommandLineParser& parser) {
    AddFrameOptions(parser);
    AddPortOptions(parser);
    parser.addOptions({
        {QStringLiteral("read-ms"),
         QStringLiteral("After sending, wait this many milliseconds and print what came back."),
         QStringLiteral("ms")},
        {QStringLiteral("ack"),
         QStringLiteral("Send DLE ACK (10 06) instead of a frame; the frame options are not "
                        "used.")},
    });
}

int RunSend(const QCommandLineParser& parser) {
    const bool ack = parser.isSet(QStringLiteral("ack"));
    std::optional<FrameRequest> request;
    if (!ack) request = ReadFrameRequest(parser);
    std::optional<int> readMs;
    if (parser.isSet(QStringLiteral("read-ms"))) {
        readMs = ReadNumber(parser, QStringLiteral("read-ms"), 0, kLongestWaitSeconds * 1000);
    }
    SerialComm comm;
    SetUpPort(parser, comm);

    ByteString frame = Bytes({0x10, 0x06});
    if (request) {
        const BuiltFrame built = BuildRequestedFrame(*request);
        if (!built.reason.isEmpty()) {
            throw CliFailure(
                kExitNoFrame,
                QStringLiteral("%1 not sent. %2.").arg(CommandName(request->op), built.reason));
        }
        frame = built.frame;
    }

    comm.setIsOpen(true);
    comm.sendText(frame);
    if (!comm.waitUntilSent(kSendTimeoutMs)) {
        throw SerialError(SerialFault::Backlog,
                          QStringLiteral("%1 did not take the frame within %2 ms.")
                              .arg(comm.capitalizedPortName(), QString::number(kSendTimeoutMs)));
    }
    WriteLine("sent: " + HexDump(frame));

    if (readMs) {
        QEventLoop loop;
        QString lost;
        QObject::connect(&comm, &SerialComm::portLost, &loop, [&](const QString& description) {
            lost = description;
            loop.quit();
        });
        const SignalWatch interrupted([&] { loop.quit(); });
        QTimer::singleShot(*readMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const ByteString answer = comm.receivedText();
        WriteLine("received: " + HexDump(answer));
        WriteLine("received text: " + Cp437Utf8(answer));
        if (!lost.isEmpty()) throw SerialError(SerialFault::LineLost, lost);
    }
    comm.setIsOpen(false);
    return kExitOk;
}

void AddMonitorOptions(QCommandLineParser& parser) {
    AddPortOptions(parser);
    parser.addOption({QStringLiteral("seconds"),
                      QStringLiteral("Stop after this many seconds (fractions allowed) instead of "
                                     "at Ctrl+C."),
                      QStringLiteral("s")});
}

int RunMonitor(const QCommandLineParser& parser) {
    std::optional<int> stopMs;
    if (parser.isSet(QStringLiteral("seconds"))) {
        stopMs = ReadSecondsAsMs(parser, QStringLiteral("seconds"), kLongestWaitSeconds);
    }
    SerialComm comm;
    SetUpPort(parser, comm);
    comm.setIsOpen(true);

    QEventLoop loop;
    QString lost;
    QElapsedTimer clock;
    clock.start();
    auto printChunk = [&] {
        const ByteString chunk = comm.receivedText();
        if (chunk.empty()) return;
        WriteLine(Stamp(clock.elapsed()) + HexDump(chunk) + "| " + Cp437Utf8(chunk));
    };
    QObject::connect(&comm, &SerialComm::bytesArrived, &loop, printChunk);
    QObject::connect(&comm, &SerialComm::portLost, &loop, [&](const QString& description) {
        lost = description;
        loop.quit();
    });
    const SignalWatch interrupted([&] { loop.quit(); });
    if (stopMs) QTimer::singleShot(*stopMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);

    const QString until = stopMs ? QStringLiteral("for %1 s").arg(*stopMs / 1000.0)
                                 : QStringLiteral("until interrupted (Ctrl+C)");
    WriteLine(QStringLiteral("Watching %1 at %2 %3.")
                  .arg(comm.portName(), parser.value(QStringLiteral("settings")), until));
    loop.exec();

    printChunk();
    comm.setIsOpen(false);
    if (!lost.isEmpty()) throw SerialError(SerialFault::LineLost, lost);
    return kExitOk;
}

}  // namespace kvl::cli
