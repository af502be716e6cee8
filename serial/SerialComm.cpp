#include "SerialComm.h"

#include "LineLog.h"

#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#ifndef Q_OS_WIN
#include <unistd.h>

#include <cerrno>
#endif

namespace kvl {

namespace {

// What may wait to go out before a frame is refused: seconds of traffic at 9600 baud.
constexpr qint64 kMaxQueuedBytes = 4096;

constexpr qint32 kBaudRates[] = {300,   600,   1200,  2400,  4800,  9600,
                                 14400, 19200, 38400, 57600, 115200};

QString Quoted(const QString& text) {
    return QStringLiteral("\"%1\"").arg(text);
}

SerialError InUseFailure(const QString& name) {
    return {SerialFault::InUse,
            QStringLiteral("%1 cannot be opened: it is in use by another program. Close that "
                           "program, then press Apply again.")
                .arg(name)};
}

}  // namespace

std::optional<LineSettings> ParseLineSettings(const QString& text, QString* why) {
    auto fail = [&](const QString& reason) -> std::optional<LineSettings> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const QStringList pieces = text.split(QLatin1Char(','));
    if (pieces.size() != 4) {
        return fail(QStringLiteral("the line settings %1 need four pieces: baud, parity, data "
                                   "bits and stop bits, such as \"9600,N,8,1\"")
                        .arg(Quoted(text)));
    }
    LineSettings settings;
    settings.text = text;

    bool numeric = false;
    settings.baudRate = pieces[0].toInt(&numeric);
    if (!numeric || std::find(std::begin(kBaudRates), std::end(kBaudRates), settings.baudRate) ==
                        std::end(kBaudRates)) {
        return fail(QStringLiteral("the baud rate %1 is not one of 300, 600, 1200, 2400, 4800, "
                                   "9600, 14400, 19200, 38400, 57600 or 115200")
                        .arg(Quoted(pieces[0])));
    }
    if (pieces[1] == QLatin1String("N")) {
        settings.parity = QSerialPort::NoParity;
    } else if (pieces[1] == QLatin1String("O")) {
        settings.parity = QSerialPort::OddParity;
    } else if (pieces[1] == QLatin1String("E")) {
        settings.parity = QSerialPort::EvenParity;
    } else {
        return fail(QStringLiteral("the parity %1 is not N, O or E").arg(Quoted(pieces[1])));
    }
    if (pieces[2] == QLatin1String("6")) {
        settings.dataBits = QSerialPort::Data6;
    } else if (pieces[2] == QLatin1String("7")) {
        settings.dataBits = QSerialPort::Data7;
    } else if (pieces[2] == QLatin1String("8")) {
        settings.dataBits = QSerialPort::Data8;
    } else {
        return fail(QStringLiteral("the byte size %1 is not 6, 7 or 8").arg(Quoted(pieces[2])));
    }
    if (pieces[3] == QLatin1String("1")) {
        settings.stopBits = QSerialPort::OneStop;
    } else if (pieces[3] == QLatin1String("1.5")) {
#ifdef Q_OS_WIN
        settings.stopBits = QSerialPort::OneAndHalfStop;
#else
        // termios offers one or two stop bits only; Qt would quietly send one.
        return fail(
            QStringLiteral("1.5 stop bits cannot be set on this platform, whose serial "
                           "ports offer 1 or 2 stop bits"));
#endif
    } else if (pieces[3] == QLatin1String("2")) {
        settings.stopBits = QSerialPort::TwoStop;
    } else {
        return fail(QStringLiteral("the stop bits %1 are not 1, 1.5 or 2").arg(Quoted(pieces[3])));
    }
    return settings;
}

SerialComm::SerialComm(PortResolver resolver, QObject* parent)
    : QObject(parent), resolver_(std::move(resolver)) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialComm::collectIncoming);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialComm::handleError);
    connect(&link_, &QIODevice::readyRead, this, &SerialComm::collectIncoming);
    connect(&link_, &NetworkLink::linkLost, this, &SerialComm::closeLostLine);
}

SerialComm::~SerialComm() = default;

bool SerialComm::isOpen() const {
    return port_.isOpen() || link_.isOpen();
}

void SerialComm::setIsOpen(bool open) {
    if (open) {
        if (!isOpen()) this->open();
    } else if (isOpen()) {
        close();
    }
}

void SerialComm::close() {
    if (port_.isOpen()) port_.close();
    link_.close();
    deviceLock_.release();
}

QIODevice& SerialComm::line() {
    if (network_) return link_;
    return port_;
}

void SerialComm::setPortNumber(int portNumber) {
    portNumber_ = portNumber;
    device_ =
        (portNumber >= kFirstPort && portNumber <= kLastPort) ? resolver_(portNumber) : QString();
    if (device_.isEmpty()) {
        throw SerialError(SerialFault::NoSuchDevice,
                          QStringLiteral("Port %1 does not exist: ports are numbered %2 to %3.")
                              .arg(portNumber)
                              .arg(kFirstPort)
                              .arg(kLastPort));
    }
}

void SerialComm::setDevice(const QString& path) {
    portNumber_ = 0;
    device_ = path;
}

void SerialComm::setLineSettings(const QString& settings) {
    QString why;
    auto parsed = ParseLineSettings(settings, &why);
    if (!parsed) {
        throw SerialError(SerialFault::Settings,
                          QStringLiteral("%1 cannot use the settings %2: %3.")
                              .arg(capitalizedPortName(), Quoted(settings), why));
    }
    settings_ = *parsed;
}

QString SerialComm::portName() const {
    if (portNumber_ == 0) return device_;
    return QStringLiteral("port %1 (%2)").arg(QString::number(portNumber_), device_);
}

QString SerialComm::capitalizedPortName() const {
    QString name = portName();
    if (name.isEmpty()) return QStringLiteral("The port");
    if (portNumber_ != 0) name[0] = name[0].toUpper();
    return name;
}

void SerialComm::open() {
    if (device_.isEmpty()) {
        throw SerialError(SerialFault::NoSuchDevice,
                          QStringLiteral("No port is selected: choose a port number and press "
                                         "Apply."));
    }
    received_.clear();
    dropped_ = 0;
    lossReason_.clear();
    network_ = IsNetworkAddress(device_);
    if (network_) {
        openNetworkLink();
        return;
    }
    port_.setPortName(device_);
    port_.setBaudRate(settings_.baudRate);
    port_.setParity(settings_.parity);
    port_.setDataBits(settings_.dataBits);
    port_.setStopBits(settings_.stopBits);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    lossReason_.clear();
    if (!deviceLock_.acquire(device_)) throw InUseFailure(capitalizedPortName());
    if (!port_.open(QIODevice::ReadWrite)) {
        deviceLock_.release();
        const SerialError failure = describeOpenFailure();
        port_.clearError();
        throw failure;
    }
}

void SerialComm::openNetworkLink() {
    QString why;
    const auto address = ParseNetworkAddress(device_, &why);
    if (!address) {
        throw SerialError(SerialFault::Address,
                          QStringLiteral("%1 cannot be opened: %2.").arg(device_, why));
    }
    link_.open(*address, settings_, device_);
}

SerialError SerialComm::describeOpenFailure() const {
    const QString name = capitalizedPortName();
    const QSerialPort::SerialPortError error = port_.error();
#ifndef Q_OS_WIN
    const QByteArray path = device_.toLocal8Bit();
    const bool exists = QFileInfo::exists(device_);
    if (!exists || error == QSerialPort::DeviceNotFoundError) {
        return {SerialFault::NoSuchDevice,
                QStringLiteral("%1 cannot be opened: there is no such device. Check the port "
                               "number, and that the adapter is plugged in.")
                    .arg(name)};
    }
    if (error == QSerialPort::PermissionError) {
        if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            return {SerialFault::Permission,
                    QStringLiteral("%1 cannot be opened: permission denied. Add your user to the "
                                   "dialout group (sudo adduser $USER dialout), then log in "
                                   "again.")
                        .arg(name)};
        }
        return InUseFailure(name);
    }
#else
    if (error == QSerialPort::DeviceNotFoundError) {
        return {SerialFault::NoSuchDevice,
                QStringLiteral("%1 cannot be opened: there is no such device. Check the port "
                               "number, and that the adapter is plugged in.")
                    .arg(name)};
    }
    if (error == QSerialPort::PermissionError) {
        return {SerialFault::InUse,
                QStringLiteral("%1 cannot be opened: it is in use by another program, or access "
                               "is denied. Close that program, then press Apply again.")
                    .arg(name)};
    }
#endif
    if (error == QSerialPort::UnsupportedOperationError) {
        return {SerialFault::SettingsRefused,
                QStringLiteral("%1 cannot use the settings %2: %3.")
                    .arg(name, Quoted(settings_.text), port_.errorString())};
    }
    return {SerialFault::OpenFailed,
            QStringLiteral("%1 cannot be opened: %2.").arg(name, port_.errorString())};
}

void SerialComm::sendText(const ByteString& frame, const QString& command,
                          const QString& protocol) {
    if (!isOpen()) {
        if (lossReason_.isEmpty()) {
            throw SerialError(SerialFault::NotOpen,
                              QStringLiteral("%1 is not open.").arg(capitalizedPortName()));
        }
        throw SerialError(SerialFault::NotOpen,
                          QStringLiteral("%1 is not open: it was closed when %2.")
                              .arg(capitalizedPortName(), lossReason_));
    }
    // Queued bytes go out from the event loop as fast as the line takes them. A line slower
    // than the frames (Auto Take at 300 baud) must not pile up a queue without end.
    QIODevice& line = this->line();
    if (line.bytesToWrite() + static_cast<qint64>(frame.size()) > kMaxQueuedBytes) {
        throw SerialError(SerialFault::Backlog,
                          QStringLiteral("%1 is not keeping up: %2 bytes are still waiting to go "
                                         "out at %3 baud.")
                              .arg(capitalizedPortName(), QString::number(line.bytesToWrite()),
                                   QString::number(settings_.baudRate)));
    }
    const char* rest = frame.data();
    qint64 restSize = static_cast<qint64>(frame.size());
#ifndef Q_OS_WIN
    // An operator timing a crosspoint switch presses Take as the trigger: with nothing queued
    // the frame goes to the driver now, not at the next turn of the event loop. Whatever the
    // driver cannot take at once (a full line) queues behind it, in order.
    if (!network_ && port_.bytesToWrite() == 0) {
        const ssize_t direct = ::write(port_.handle(), rest, static_cast<std::size_t>(restSize));
        if (direct > 0) {
            rest += direct;
            restSize -= direct;
        }
        if (restSize == 0) {
            recordSent(frame, command, protocol);
            return;
        }
    }
#endif
    const qint64 written = line.write(rest, restSize);
    if (written != restSize) {
        throw SerialError(SerialFault::WriteRefused,
                          QStringLiteral("%1 refused the bytes: %2.")
                              .arg(capitalizedPortName(), line.errorString()));
    }
    recordSent(frame, command, protocol);
}

void SerialComm::recordSent(const ByteString& frame, const QString& command,
                            const QString& protocol) {
    if (lineLog_) lineLog_->recordSent({device_, settings_.text}, frame, command, protocol);
}

bool SerialComm::waitUntilSent(int timeoutMs) {
    QIODevice& line = this->line();
    while (line.isOpen() && line.bytesToWrite() > 0) {
        if (!line.waitForBytesWritten(timeoutMs)) return false;
    }
    return true;
}

void SerialComm::collectIncoming() {
    const QByteArray data = line().readAll();
    if (data.isEmpty()) return;
    ByteString chunk(data.constData(), static_cast<std::size_t>(data.size()));
    if (lineLog_) lineLog_->recordReceived({device_, settings_.text}, chunk);
    received_.append(chunk);
    // Trimmed in steps of the limit, so that a flood does not move the buffer on every read.
    if (received_.size() > 2 * receiveLimit_) trimReceived();
    emit bytesArrived();
}

void SerialComm::trimReceived() {
    if (received_.size() <= receiveLimit_) return;
    const std::size_t excess = received_.size() - receiveLimit_;
    received_.erase(0, excess);
    dropped_ += excess;
}

ByteString SerialComm::receivedText() {
    if (isOpen()) collectIncoming();
    trimReceived();
    droppedBeforeFetch_ = dropped_;
    dropped_ = 0;
    ByteString text;
    text.swap(received_);
    return text;
}

void SerialComm::setPendingInputCount(int count) {
    if (count != 0) return;
    if (isOpen()) collectIncoming();  // into the line log: they were on the line
    if (port_.isOpen()) port_.clear(QSerialPort::Input);
    if (link_.isOpen()) link_.discardInput();
    received_.clear();
    dropped_ = 0;
}

void SerialComm::handleError(QSerialPort::SerialPortError error) {
    // A hung-up line shows as a resource error, or as reads that keep failing (a tty that
    // reads end-of-file once its device is gone). Either way the port is no use any more.
    const bool lineLost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (!lineLost || !port_.isOpen()) return;
    closeLostLine(QStringLiteral("the device was unplugged or stopped answering"));
}

void SerialComm::closeLostLine(const QString& reason) {
    if (closingLostPort_) return;
    closingLostPort_ = true;
    lossReason_ = reason;
    const QString description =
        QStringLiteral("%1 was closed: %2.").arg(capitalizedPortName(), lossReason_);
    // Close outside Qt's read notification, which still works on its buffer after this.
    QTimer::singleShot(0, this, [this, description] {
        collectIncoming();
        close();
        port_.clearError();
        closingLostPort_ = false;
        emit portLost(description);
    });
}

}  // namespace kvl
