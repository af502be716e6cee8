/*
 * Runs ser2net as a child process with two loopback ports, each wired to its own device. The
 * constructor finds the program, picks two differing ports, writes a configuration file, starts
 * the child and polls the kernel's socket table until both ports listen. Its early returns set
 * failure_, and an empty failure_ is what ok() reports as success. The destructor ends the child
 * before it removes the configuration file and before the pseudo-terminals go.
 */
#include "Ser2Net.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>

namespace kvl::test {

namespace {

// True when /proc/net/tcp shows a socket listening on 127.0.0.1:port. Looking there, rather
// than connecting, leaves ser2net's device closed until the test opens it.
bool Listening(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // 0A is the LISTEN state; a connected socket on the same port shows another one.
    constexpr char kListen[] = " 0A ";
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.contains(local + ' ') && line.contains(kListen)) return true;
    }
    return false;
}

}  // namespace

quint16 FreeLoopbackPort() {
    QTcpServer probe;
    // Port 0 lets the kernel choose. The probe closes on return, which frees the port for ser2net
    // to bind.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

Ser2Net::Ser2Net(const QString& rawDevice) {
    QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    }
    if (program.isEmpty()) {
        failure_ = QStringLiteral("ser2net is not installed (scripts/setup.sh installs it)");
        return;
    }
    rawPort_ = FreeLoopbackPort();
    rfc2217Port_ = FreeLoopbackPort();
    while (rfc2217Port_ == rawPort_) rfc2217Port_ = FreeLoopbackPort();
    configPath_ = QDir::temp().filePath(QStringLiteral("kvl-ser2net-%1-%2.yaml")
                                            .arg(QCoreApplication::applicationPid())
                                            .arg(rawPort_));
    QFile config(configPath_);
    if (!config.open(QIODevice::WriteOnly)) {
        failure_ = QStringLiteral("cannot write %1").arg(configPath_);
        return;
    }
    // Each arg() fills the lowest-numbered marker left, so the values must come in the order raw
    // port, raw device, Telnet port, Telnet device.
    const QString text =
        QStringLiteral(
            "%YAML 1.1\n---\n"
            "connection: &raw\n"
            "  accepter: tcp,127.0.0.1,%1\n"
            "  connector: serialdev,%2,9600n81,local\n"
            "connection: &rfc2217\n"
            "  accepter: telnet(rfc2217),tcp,127.0.0.1,%3\n"
            "  connector: serialdev,%4,9600n81,local\n")
            .arg(rawPort_)
            .arg(rawDevice.isEmpty() ? QString::fromStdString(rawRouter_->devicePath()) : rawDevice)
            .arg(rfc2217Port_)
            .arg(QString::fromStdString(rfc2217Router_->devicePath()));
    config.write(text.toUtf8());
    config.close();

    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -n keeps ser2net in the foreground, so process_ follows the server itself and stop() can end
    // it.
    process_.start(program,
                   {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), configPath_});
    if (!process_.waitForStarted(10000)) {
        failure_ = QStringLiteral("ser2net did not start: %1").arg(process_.errorString());
        return;
    }
    QDeadlineTimer deadline(15000);
    while (!(Listening(rawPort_) && Listening(rfc2217Port_))) {
        if (process_.state() != QProcess::Running || deadline.hasExpired()) {
            failure_ = QStringLiteral("ser2net did not listen on ports %1 and %2: %3")
                           .arg(rawPort_)
                           .arg(rfc2217Port_)
                           .arg(QString::fromLocal8Bit(process_.readAll()));
            stop();
            return;
        }
        // This is the pause between two looks at the table, and it also lets QProcess notice that
        // the child has exited without an event loop running.
        process_.waitForReadyRead(20);
    }
}

Ser2Net::~Ser2Net() {
    stop();
    if (!configPath_.isEmpty()) QFile::remove(configPath_);
}

QString Ser2Net::rawAddress() const {
    return QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort_);
}

QString Ser2Net::rfc2217Address() const {
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfc2217Port_);
}

void Ser2Net::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

}  // namespace kvl::test
