#include "DeviceServerLink.h"

#include "LineSettings.h"

#include <algorithm>
#include <chrono>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace kvl {

namespace {

// COM-port commands (client to server; the server answers with the code plus 100).
constexpr unsigned char kSetBaudRate = 1;
constexpr unsigned char kSetDataSize = 2;
constexpr unsigned char kSetParity = 3;
constexpr unsigned char kSetStopSize = 4;
constexpr unsigned char kSetControl = 5;
constexpr unsigned char kPurgeData = 12;
constexpr unsigned char kServerReply = 100;
constexpr char kNoFlowControl = 1;
constexpr char kPurgeServerReceiveBuffer = 1;

// A link with no answer to keep-alive probes, or with sent bytes unacknowledged, for about
// this long is taken for lost, as an adapter that stopped answering.
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveProbes = 3;
constexpr int kUnacknowledgedMs = 10000;

QByteArray BaudValue(qint32 baud) {
    const auto value = static_cast<quint32>(baud);
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>(value >> shift));
    return bytes;
}

char DataSizeValue(QSerialPort::DataBits bits) {
    return static_cast<char>(bits);  // 5 to 8, as the option numbers them
}

char ParityValue(QSerialPort::Parity parity) {
    switch (parity) {
        case QSerialPort::OddParity:
            return 2;
        case QSerialPort::EvenParity:
            return 3;
        case QSerialPort::MarkParity:
            return 4;
        case QSerialPort::SpaceParity:
            return 5;
        default:
            return 1;
    }
}

char StopSizeValue(QSerialPort::StopBits stopBits) {
    switch (stopBits) {
        case QSerialPort::TwoStop:
            return 2;
        case QSerialPort::OneAndHalfStop:
            return 3;
        default:
            return 1;
    }
}

// A COM-port value as the operator reads it, for a reply that differs from the request.
QString SettingWords(unsigned char command, const QByteArray& value) {
    if (command == kSetBaudRate) {
        if (value.size() != 4) return QStringLiteral("an unreadable baud rate");  // not 4 bytes
        quint32 baud = 0;
        for (const char byte : value) baud = (baud << 8) | static_cast<unsigned char>(byte);
        return QStringLiteral("the baud rate %1").arg(baud);
    }
    const int code = value.isEmpty() ? -1 : static_cast<unsigned char>(value[0]);
    switch (command) {
        case kSetDataSize:
            return QStringLiteral("%1 data bits").arg(code);
        case kSetParity: {
            static const char* const kNames[] = {"no answer", "no", "odd", "even", "mark", "space"};
            return QStringLiteral("%1 parity")
                .arg(code >= 0 && code <= 5 ? QLatin1String(kNames[code])
                                            : QStringLiteral("an unknown (%1)").arg(code));
        }
        default:
            return code == 3 ? QStringLiteral("1.5 stop bits")
                             : QStringLiteral("%1 stop bits").arg(code);
    }
}

QString SettingName(unsigned char command) {
    switch (command) {
        case kSetBaudRate:
            return QStringLiteral("baud rate");
        case kSetDataSize:
            return QStringLiteral("data size");
        case kSetParity:
            return QStringLiteral("parity");
        default:
            return QStringLiteral("stop size");
    }
}

QString StoppedReading(qint64 unsent) {
    return QStringLiteral(
               "the device server stopped reading: %1 bytes for the line were still "
               "waiting to go to it after %2 s")
        .arg(unsent)
        .arg(kUnacknowledgedMs / 1000);
}

// The bytes a device server sent before it ended the link, as words to quote: printable
// Latin-1, line ends and other controls as spaces, cut to a line.
QString Quoted(const QByteArray& bytes) {
    constexpr qsizetype kLongest = 80;
    QString text;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text += (code < 0x20 || code == 0x7F) ? QChar(u' ') : QChar(code);
    }
    text = text.simplified();
    if (text.size() > kLongest) text = text.left(kLongest - 1) + QChar(u'…');
    return text;
}

}  // namespace

DeviceServerLink::DeviceServerLink()
    : reader_([this](char verb, unsigned char code) { handleOption(verb, code); },
              [this](const QByteArray& payload) { handleSubnegotiation(payload); }) {
    // The socket takes from the network only what the reader has room for: a reader slower
    // than the line (a companion writing to a slow pipe) holds the server back through TCP's
    // own flow control, instead of piling up the stream here.
    socket_.setReadBufferSize(kReadChunkBytes);
    connect(&socket_, &QTcpSocket::connected, this, &DeviceServerLink::connected);
    connect(&socket_, &QTcpSocket::readyRead, this, &DeviceServerLink::readSocket);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &DeviceServerLink::socketFailed);
    connect(&socket_, &QTcpSocket::disconnected, this, &DeviceServerLink::socketFailed);
    openDeadline_.setSingleShot(true);
    openDeadline_.setTimerType(Qt::PreciseTimer);
    connect(&openDeadline_, &QTimer::timeout, this, &DeviceServerLink::openTimedOut);
    settling_.setSingleShot(true);
    connect(&settling_, &QTimer::timeout, this, [this] {
        if (stage_ == Stage::Settling) finishOpen(std::nullopt);
    });
}

DeviceServerLink::~DeviceServerLink() {
    closing_ = true;  // no signals about the link from here on
    done_ = nullptr;
    stage_ = Stage::Idle;
    socket_.abort();
}

DeviceServerLink::Option& DeviceServerLink::option(unsigned char code) {
    return options_[code];
}

SerialError DeviceServerLink::failure(SerialFault kind, const QString& cause) const {
    return {kind, QStringLiteral("%1 cannot be opened: %2.").arg(name_, cause)};
}

void DeviceServerLink::startOpen(const NetworkAddress& address, const LineSettings& settings,
                                 const QString& name, OpenDone done) {
    close();
    address_ = address;
    name_ = name;
    settings_ = settings;
    done_ = std::move(done);
    telnet_ = address.kind == NetworkAddress::Kind::Rfc2217;
    lost_ = false;
    unreadable_.clear();
    said_.clear();
    sinceFirstWrite_.invalidate();
    for (Option& o : options_) o = Option{};
    for (auto& answer : answered_) answer.reset();
    stage_ = Stage::Connecting;
    openDeadline_.start(kOpenTimeoutMs);
    socket_.connectToHost(address.host, address.port);
}

void DeviceServerLink::connected() {
    if (stage_ != Stage::Connecting) return;
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(socket_.socketDescriptor());
    auto set = [fd](int level, int name, int value) {
        ::setsockopt(fd, level, name, &value, sizeof value);
    };
    set(IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleS);
    set(IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalS);
    set(IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
    set(IPPROTO_TCP, TCP_USER_TIMEOUT, kUnacknowledgedMs);
#endif
    if (telnet_) {
        askForComPort();
    } else {
        stage_ = Stage::Settling;
        openDeadline_.stop();
        settling_.start(kRefusalWindowMs);
    }
}

void DeviceServerLink::askForComPort() {
    using namespace telnet;
    auto ask = [this](char verb, unsigned char code) {
        Option& o = option(code);
        (verb == kWill ? o.local : o.remote).asked = true;
        socket_.write(Command(verb, code));
    };
    stage_ = Stage::ComPortOption;
    ask(kWill, kOptionComPort);
    ask(kWill, kOptionBinary);
    ask(kDo, kOptionBinary);
    ask(kDo, kOptionSuppressGoAhead);
    readSocket();  // a greeting that came with the connection
}

void DeviceServerLink::advance() {
    if (stage_ == Stage::ComPortOption) {
        const Option& comPort = option(telnet::kOptionComPort);
        if (comPort.refused) {
            finishOpen(failure(SerialFault::SettingsRefused,
                               QStringLiteral("the device server refuses the COM-port option "
                                              "(RFC 2217), so it cannot set the line. Turn the "
                                              "option on in the server, or use tcp:// for a port "
                                              "whose line it sets itself")));
            return;
        }
        if (!comPort.local.on) return;
        asked_[kSetBaudRate] = BaudValue(settings_.baudRate);
        asked_[kSetDataSize] = QByteArray(1, DataSizeValue(settings_.dataBits));
        asked_[kSetParity] = QByteArray(1, ParityValue(settings_.parity));
        asked_[kSetStopSize] = QByteArray(1, StopSizeValue(settings_.stopBits));
        for (unsigned char command = kSetBaudRate; command <= kSetStopSize; ++command) {
            sendSetting(command, asked_[command]);
        }
        // No wait for this reply: a server whose port has no modem lines (a pseudo-terminal)
        // gives none.
        sendSetting(kSetControl, QByteArray(1, kNoFlowControl));
        stage_ = Stage::Settings;
    }
    if (stage_ == Stage::Settings) {
        // In order: the first setting the server changed is the one named.
        for (unsigned char command = kSetBaudRate; command <= kSetStopSize; ++command) {
            if (!answered_[command]) return;
            if (*answered_[command] != asked_[command]) {
                finishOpen(SerialError(
                    SerialFault::SettingsRefused,
                    QStringLiteral("%1 cannot use the settings \"%2\": the device server set %3 "
                                   "instead of %4.")
                        .arg(name_, settings_.text, SettingWords(command, *answered_[command]),
                             SettingWords(command, asked_[command]))));
                return;
            }
        }
        stage_ = Stage::Binary;
    }
    if (stage_ == Stage::Binary) {
        // Whether data goes in binary is settled before the first frame.
        const Option& binary = option(telnet::kOptionBinary);
        if (binary.local.asked || binary.remote.asked) return;
        stage_ = Stage::Settling;
        openDeadline_.stop();
        settling_.start(kRefusalWindowMs);
    }
}

void DeviceServerLink::openTimedOut() {
    QString what;
    switch (stage_) {
        case Stage::Connecting:
            finishOpen(
                failure(SerialFault::OpenFailed, QStringLiteral("%1 did not answer within %2 s")
                                                     .arg(address_.host)
                                                     .arg(kOpenTimeoutMs / 1000)));
            return;
        case Stage::ComPortOption:
            what = QStringLiteral("the COM-port option");
            break;
        case Stage::Settings:
            for (unsigned char command = kSetBaudRate; command <= kSetStopSize; ++command) {
                if (!answered_[command]) {
                    what = QStringLiteral("the %1").arg(SettingName(command));
                    break;
                }
            }
            break;
        case Stage::Binary:
            what = QStringLiteral("binary transmission");
            break;
        default:
            return;
    }
    finishOpen(failure(SerialFault::OpenFailed,
                       QStringLiteral("the device server did not answer about %1 within %2 s")
                           .arg(what)
                           .arg(kOpenTimeoutMs / 1000)));
}

SerialError DeviceServerLink::connectFailure() const {
    const QString host = address_.host;
    switch (socket_.error()) {
        case QAbstractSocket::HostNotFoundError:
            return failure(
                SerialFault::NoSuchDevice,
                QStringLiteral("the host \"%1\" is not known. Check the address").arg(host));
        case QAbstractSocket::ConnectionRefusedError:
            return failure(SerialFault::OpenFailed,
                           QStringLiteral("%1 refused the connection: no device server listens "
                                          "on port %2 there")
                               .arg(host)
                               .arg(address_.port));
        case QAbstractSocket::NetworkError:
            return failure(SerialFault::OpenFailed,
                           QStringLiteral("the network does not reach %1").arg(host));
        default:
            return failure(SerialFault::OpenFailed, socket_.errorString());
    }
}

QString DeviceServerLink::saidWords() const {
    const QString words = Quoted(said_);
    return words.isEmpty() ? QString() : QStringLiteral(" and said: %1").arg(words);
}

void DeviceServerLink::openInterrupted() {
    if (stage_ == Stage::Connecting) {
        finishOpen(connectFailure());
        return;
    }
    readSocket();              // the server's last words
    if (!isOpening()) return;  // they settled the open already
    // Before the server answered any setting, the close was its answer to the connection.
    const bool atOnce = stage_ == Stage::ComPortOption || stage_ == Stage::Settling ||
                        (stage_ == Stage::Settings &&
                         std::none_of(std::begin(answered_), std::end(answered_),
                                      [](const auto& answer) { return answer.has_value(); }));
    QString cause;
    if (atOnce) {
        cause = QStringLiteral("the device server closed the link at once");
    } else if (stage_ == Stage::Settings) {
        cause = QStringLiteral("the device server closed the link while setting the line");
        for (unsigned char command = kSetBaudRate; command <= kSetStopSize; ++command) {
            if (!answered_[command]) {
                cause = QStringLiteral("the device server closed the link while setting the %1")
                            .arg(SettingName(command));
                break;
            }
        }
    } else {
        cause = QStringLiteral(
            "the device server closed the link while setting binary "
            "transmission");
    }
    finishOpen(failure(SerialFault::OpenFailed, cause + saidWords()));
}

void DeviceServerLink::finishOpen(std::optional<SerialError> failure) {
    openDeadline_.stop();
    settling_.stop();
    if (failure) {
        closing_ = true;
        socket_.abort();
        closing_ = false;
        stage_ = Stage::Idle;
        reader_.reset();
        received_.clear();
        arrivals_.clear();
    } else {
        stage_ = Stage::Open;
        QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    const bool opened = !failure;
    const OpenDone done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(failure));
    // Bytes that came with the server's replies wait for the first fetch.
    if (opened && isOpen() && !received_.isEmpty()) emit readyRead();
    // Those that the socket held back while the link opened follow.
    if (opened && isOpen() && socket_.bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &DeviceServerLink::readSocket, Qt::QueuedConnection);
    }
}

int DeviceServerLink::refusalWindowMs() const {
    if (!isOpen() || !sinceFirstWrite_.isValid()) return 0;
    return static_cast<int>(std::max<qint64>(0, kRefusalWindowMs - sinceFirstWrite_.elapsed()));
}

void DeviceServerLink::sendSetting(unsigned char command, const QByteArray& value) {
    QByteArray payload;
    payload.append(static_cast<char>(telnet::kOptionComPort)).append(static_cast<char>(command));
    payload.append(value);
    socket_.write(telnet::Subnegotiation(payload));
}

void DeviceServerLink::readSocket() {
    // While the link opens nothing takes the bytes yet: past a few reads' worth the rest waits
    // in the socket, TCP holding the server back, until the link is open.
    if (isOpening() && received_.size() >= kMaxHeldWhileOpening) return;
    const QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty()) return;
    const QByteArray data =
        telnet_ ? reader_.read(bytes, !option(telnet::kOptionBinary).remote.on) : bytes;
    if (!data.isEmpty()) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        arrivals_.push_back(
            {std::chrono::duration_cast<std::chrono::microseconds>(now).count(), data.size()});
    }
    // Kept to quote, should the server end the link in its first moment.
    constexpr qsizetype kSaidLimit = 256;
    if (isOpening() || refusalWindowMs() > 0) {
        said_.append(data.left(std::max<qsizetype>(0, kSaidLimit - said_.size())));
    }
    received_.append(data);
    if (!data.isEmpty() && isOpen()) emit readyRead();
    if (telnet_) endIfUnreadable();
    if (isOpening()) advance();
}

void DeviceServerLink::endIfUnreadable() {
    QString reason;
    if (!reader_.failure().isEmpty()) {
        reason = QStringLiteral("the device server sent %1").arg(reader_.failure());
    } else if (socket_.flush(), socket_.bytesToWrite() > kMaxUnsentReplies) {
        // Each request asks for an answer; a server that asks without reading them would
        // have them pile up here without end.
        reason = QStringLiteral(
                     "the device server sent Telnet requests without reading the "
                     "answers (%1 KiB of them wait to go out)")
                     .arg(socket_.bytesToWrite() / 1024);
    }
    if (reason.isEmpty() || !unreadable_.isEmpty()) return;
    unreadable_ = reason;
    if (isOpening()) {
        finishOpen(failure(SerialFault::OpenFailed, reason));
        return;
    }
    lost_ = true;
    closing_ = true;  // the abort is this end's, no second report
    socket_.abort();
    closing_ = false;
    reportLost(reason);
}

void DeviceServerLink::handleOption(char verb, unsigned char code) {
    using namespace telnet;
    Option& o = option(code);
    const bool weDo =
        code == kOptionComPort || code == kOptionBinary || code == kOptionSuppressGoAhead;
    // The server does binary and suppresses go-ahead; an echo would send our own frames back.
    const bool theyMay = code == kOptionBinary || code == kOptionSuppressGoAhead;
    if (verb == kDo) {
        agree(o.local, weDo, kWill, kWont, code);
    } else if (verb == kWill) {
        agree(o.remote, theyMay, kDo, kDont, code);
    } else if (verb == kDont) {
        if (release(o.local, kWont, code)) o.refused = true;
    } else if (verb == kWont) {
        release(o.remote, kDont, code);
    }
}

void DeviceServerLink::agree(Side& side, bool supported, char yes, char no, unsigned char code) {
    if (!supported) {
        socket_.write(telnet::Command(no, code));
    } else if (!side.on) {
        side.on = true;
        // An answer to our own request is not answered again.
        if (!side.asked) socket_.write(telnet::Command(yes, code));
    }
    side.asked = false;
}

bool DeviceServerLink::release(Side& side, char no, unsigned char code) {
    if (side.on) socket_.write(telnet::Command(no, code));
    const bool was = side.on || side.asked;
    side = Side{};
    return was;
}

void DeviceServerLink::handleSubnegotiation(const QByteArray& payload) {
    if (payload.size() < 2 || static_cast<unsigned char>(payload[0]) != telnet::kOptionComPort) {
        return;
    }
    const int reply = static_cast<unsigned char>(payload[1]) - kServerReply;
    if (reply >= kSetBaudRate && reply <= kSetStopSize) answered_[reply] = payload.mid(2);
}

void DeviceServerLink::socketFailed() {
    if (closing_) return;
    if (isOpening()) {
        openInterrupted();
        return;
    }
    if (lost_ || !isOpen()) return;
    lost_ = true;
    QString reason;
    // Bytes still waiting to go out when the link timed out or broke: the server took the
    // connection's keep-alives but not the bytes, and the system gave up on them.
    const qint64 unsent = socket_.bytesToWrite();
    switch (socket_.error()) {
        case QAbstractSocket::RemoteHostClosedError:
            // Right after the first frame: the server never took the link.
            reason = refusalWindowMs() > 0
                         ? QStringLiteral("the device server closed the link at once") + saidWords()
                         : QStringLiteral("the device server closed the link");
            break;
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
            reason =
                unsent > 0
                    ? StoppedReading(unsent)
                    : QStringLiteral("the link went silent: the device server stopped answering");
            break;
        default:
            if (unsent > 0) {
                reason = StoppedReading(unsent);
                break;
            }
            reason = socket_.state() == QAbstractSocket::ConnectedState
                         ? QStringLiteral("the link failed: %1").arg(socket_.errorString())
                         : QStringLiteral("the device server closed the link");
            break;
    }
    reportLost(reason);
}

void DeviceServerLink::close() {
    // An open under way is abandoned: no outcome is reported, and no data byte was written.
    openDeadline_.stop();
    settling_.stop();
    done_ = nullptr;
    const bool wasOpen = stage_ == Stage::Open;
    stage_ = Stage::Idle;
    closing_ = true;  // the link's own end is no loss
    if (wasOpen && socket_.state() == QAbstractSocket::ConnectedState) {
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.waitForDisconnected(1000);
    }
    socket_.abort();
    closing_ = false;
    reader_.reset();
    received_.clear();
    arrivals_.clear();
    if (isOpen()) QIODevice::close();
}

qint64 DeviceServerLink::bytesAvailable() const {
    return received_.size() + QIODevice::bytesAvailable();
}

qint64 DeviceServerLink::bytesToWrite() const {
    return socket_.bytesToWrite();
}

bool DeviceServerLink::waitForBytesWritten(int msecs) {
    return socket_.waitForBytesWritten(msecs);
}

void DeviceServerLink::discardInput() {
    readSocket();
    received_.clear();
    arrivals_.clear();
    if (telnet_ && isOpen()) {
        sendSetting(kPurgeData, QByteArray(1, kPurgeServerReceiveBuffer));
    }
}

qint64 DeviceServerLink::nextArrival(std::int64_t* timeUs) const {
    if (arrivals_.empty()) return 0;
    *timeUs = arrivals_.front().timeUs;
    return arrivals_.front().size;
}

qint64 DeviceServerLink::readData(char* data, qint64 maxSize) {
    const qint64 count = std::min<qint64>(maxSize, received_.size());
    std::copy_n(received_.constData(), count, data);
    received_.remove(0, count);
    for (qint64 left = count; left > 0 && !arrivals_.empty();) {
        Arrival& oldest = arrivals_.front();
        const qint64 taken = std::min(left, oldest.size);
        oldest.size -= taken;
        left -= taken;
        if (oldest.size == 0) arrivals_.pop_front();
    }
    return count;
}

qint64 DeviceServerLink::writeData(const char* data, qint64 size) {
    if (!sinceFirstWrite_.isValid()) {
        sinceFirstWrite_.start();
        said_.clear();  // from here on, what the server says is its answer to the frame
    }
    const QByteArray bytes(data, size);
    const QByteArray wire =
        telnet_ ? telnet::Escaped(bytes, !option(telnet::kOptionBinary).local.on) : bytes;
    if (socket_.write(wire) == wire.size()) return size;
    setErrorString(socket_.errorString());  // else the port reports "Unknown error"
    return -1;
}

}  // namespace kvl

// The network transport's one entry point, looked up by name when the module is loaded.
extern "C" Q_DECL_EXPORT kvl::NetworkLine* kvl_create_network_line() {
    return new kvl::DeviceServerLink;
}
