#include "SerialComm.h"

#include "LineLog.h"
#include "NetworkAddress.h"
#include "NetworkLine.h"
#include "OpenFailure.h"
#include "TextBytes.h"

#include <QEventLoop>
#include <QTimer>

#ifndef Q_OS_WIN
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kvl {

SerialComm::SerialComm(PortResolver resolver, QObject* parent)
    : QObject(parent), resolver_(std::move(resolver)) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialComm::collectIncoming);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialComm::handleError);
}

SerialComm::~SerialComm() = default;

bool SerialComm::isOpen() const {
    return port_.isOpen() || onNetwork();
}

void SerialComm::setIsOpen(bool open) {
    if (open) {
        if (isOpen() || isOpening()) return;
        this->open();
        tellState();
        if (isOpening()) waitForOpening();
    } else if (isOpen() || isOpening()) {
        close();
    }
}

void SerialComm::startOpening() {
    if (!isOpen() && !isOpening()) {
        open();
        tellState();
    }
}

void SerialComm::tellState() {
    const PortState now = state();
    if (now == toldState_) return;
    toldState_ = now;
    emit stateChanged(now);
}

bool SerialComm::isOpening() const {
    return link_ && link_->isOpening();
}

int SerialComm::refusalWindowMs() const {
    return onNetwork() ? link_->refusalWindowMs() : 0;
}

void SerialComm::waitForOpening() {
    QEventLoop loop;
    std::optional<SerialError> failure;
    const auto quit = [&] {
        if (!isOpening()) loop.quit();
    };
    connect(this, &SerialComm::opened, &loop, quit);
    connect(this, &SerialComm::openFailed, &loop, [&](const SerialError& error) {
        failure = error;
        loop.quit();
    });
    // Closed from inside the wait (a handler of the event loop abandoned the open).
    openingAbandoned_ = [&] { loop.quit(); };
    loop.exec();
    openingAbandoned_ = nullptr;
    if (failure) throw *failure;
}

void SerialComm::close() {
    const bool abandoned = isOpening();
    if (port_.isOpen()) port_.close();
    if (link_) link_->close();
    deviceLock_.release();
    tellState();
    if (abandoned && openingAbandoned_) openingAbandoned_();
}

bool SerialComm::onNetwork() const {
    return link_ && link_->isOpen();
}

QIODevice& SerialComm::line() {
    if (onNetwork()) return *link_;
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

QString SerialComm::lineSettingsInUse() const {
    const auto address =
        IsNetworkAddress(device_) ? ParseNetworkAddress(device_, nullptr) : std::nullopt;
    if (address && address->kind == NetworkAddress::Kind::RawTcp) {
        return kRawTcpSettings.toString();
    }
    return settings_.text;
}

QString SerialComm::portWithSettings() const {
    const QString settings = lineSettingsInUse();
    return settings == kRawTcpSettings ? QStringLiteral("%1 (%2)").arg(portName(), settings)
                                       : QStringLiteral("%1 at %2").arg(portName(), settings);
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
    inputHeld_ = false;
    port_.setReadBufferSize(0);
    // As the log names the line for as long as it is open, worded once rather than per read.
    lineDevice_ = {device_, lineSettingsInUse()};
    if (IsNetworkAddress(device_)) {
        openNetworkLink();
        return;
    }
    port_.setPortName(device_);
    port_.setBaudRate(settings_.baudRate);
    port_.setParity(settings_.parity);
    port_.setDataBits(settings_.dataBits);
    port_.setStopBits(settings_.stopBits);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    const QString name = capitalizedPortName();
    // A FIFO or a file is never opened: a FIFO's reader would see this program come and go.
    if (const QString kind = NonDeviceKind(device_); !kind.isEmpty()) {
        throw NotASerialPortFailure(name, kind);
    }
    switch (deviceLock_.acquire(device_)) {
        case DeviceLock::Outcome::HeldElsewhere:
            throw HeldDeviceFailure(name, device_, retryAdvice_);
        case DeviceLock::Outcome::NotATerminal:
            throw NotASerialPortFailure(name, {});
        case DeviceLock::Outcome::Locked:
        case DeviceLock::Outcome::Unchecked:
            break;
    }
    // Qt Serial Port's own lock takes a lock it cannot read as its own kind for a stale one and
    // removes it, whoever holds it: the lock file is checked first, as the programs that write
    // it check it, and only a lock of a process that has ended is cleared.
    for (const QString& path : LockFilePaths(device_)) {
        if (const LockFileState lock = CheckLockFile(path);
            lock.status != LockFileState::Status::Free) {
            deviceLock_.release();
            throw LockFailure(name, lock, retryAdvice_);
        }
    }
    if (!port_.open(receiveOnly_ ? QIODevice::ReadOnly : QIODevice::ReadWrite)) {
        deviceLock_.release();
        const SerialError failure = OpenFailure(name, device_, port_.error(), port_.errorString(),
                                                settings_.text, retryAdvice_);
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
    if (!link_) {
        link_ = CreateNetworkLine(device_);
        connect(link_.get(), &QIODevice::readyRead, this, &SerialComm::collectIncoming);
        link_->setLostHandler([this](const QString& reason) { closeLostLine(reason); });
    }
    link_->startOpen(*address, settings_, device_, [this](std::optional<SerialError> failure) {
        tellState();
        if (failure) {
            emit openFailed(*failure);
        } else {
            emit opened();
        }
    });
}

void SerialComm::sendText(const ByteString& frame, const QString& command, ProtocolId protocol) {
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
    // than the frames (Auto Take at 300 baud) must not pile up a queue without end; one frame
    // longer than the bound (bytes typed by the operator, bounded by the caller) goes when
    // nothing waits before it.
    QIODevice& line = this->line();
    if (line.bytesToWrite() > 0 &&
        line.bytesToWrite() + static_cast<qint64>(frame.size()) > backlogLimit_) {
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
    if (!onNetwork() && port_.bytesToWrite() == 0) {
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

void SerialComm::recordSent(const ByteString& frame, const QString& command, ProtocolId protocol) {
    if (lineLog_) lineLog_->recordSent(lineDevice_, frame, command, protocol);
}

qint64 SerialComm::bytesToWrite() const {
    if (onNetwork()) return link_->bytesToWrite();
    return port_.isOpen() ? port_.bytesToWrite() : 0;
}

bool SerialComm::waitUntilSent(int timeoutMs) {
    QIODevice& line = this->line();
    while (line.isOpen() && line.bytesToWrite() > 0) {
        if (!line.waitForBytesWritten(timeoutMs)) return false;
    }
    return true;
}

void SerialComm::setInputHeld(bool held) {
    if (held == inputHeld_) return;
    inputHeld_ = held;
    // Qt stops reading the device once its buffer holds this much, and starts again on a read.
    port_.setReadBufferSize(held ? 4096 : 0);
    if (!held && port_.isOpen()) collectIncoming();
}

void SerialComm::collectIncoming() {
    if (collecting_) return;  // a fetch from a bytesArrived handler takes what came so far
    if (inputHeld_ && !onNetwork()) return;
    if (!onNetwork()) {
        takeIncoming(line().readAll(), WallClockMicroseconds());
        return;
    }
    // Read by read, each with the time it came: the bytes held while the link opened came
    // before the ones that follow them.
    collecting_ = true;
    std::int64_t timeUs = 0;
    while (const qint64 size = onNetwork() ? link_->nextArrival(&timeUs) : 0) {
        takeIncoming(link_->read(size), timeUs);
    }
    collecting_ = false;
}

void SerialComm::takeIncoming(const QByteArray& data, std::int64_t timeUs) {
    if (data.isEmpty()) return;
    ByteString chunk(data.constData(), static_cast<std::size_t>(data.size()));
    if (lineLog_) lineLog_->recordReceived(lineDevice_, chunk, timeUs);
    if (received_.empty()) firstArrivalUs_ = timeUs;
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

ByteString SerialComm::receivedText(std::int64_t* firstArrivalUs) {
    if (isOpen()) collectIncoming();
    if (firstArrivalUs) *firstArrivalUs = received_.empty() ? 0 : firstArrivalUs_;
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
    if (link_ && link_->isOpen()) link_->discardInput();
    received_.clear();
    dropped_ = 0;
}

void SerialComm::handleError(QSerialPort::SerialPortError error) {
    // A hung-up line shows as a resource error, or as reads that keep failing (a tty that
    // reads end-of-file once its device is gone). Either way the port is no use any more.
    const bool lineLost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (!lineLost || !port_.isOpen()) return;
#ifndef Q_OS_WIN
    // A busy pseudo-terminal can say it is ready and then answer the read or write with "try
    // again", which Qt reports as a resource error too; a line that has not hung up is still
    // there. Qt stops watching for input after such a read; reading its buffer starts it again.
    if (error == QSerialPort::ResourceError) {
        pollfd line{port_.handle(), POLLIN, 0};
        if (::poll(&line, 1, 0) >= 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) {
            port_.clearError();
            QTimer::singleShot(0, this, [this] {
                if (port_.isOpen()) collectIncoming();
            });
            return;
        }
    }
#endif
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
