#include "SimulatedLine.h"

#include <QSocketNotifier>

#include "Dispatch.h"
#include "SerialComm.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kvl {

namespace {

#ifdef Q_OS_UNIX
// The router holds the master end; the slave end stays open here too, so that the line is
// not hung up each time the program on the other end closes its port.
class PseudoTerminalLine : public RouterLine {
  public:
    PseudoTerminalLine(int master, int slave, QString path)
        : master_(master),
          slave_(slave),
          path_(std::move(path)),
          notifier_(master, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readAll(); });
    }
    ~PseudoTerminalLine() override {
        notifier_.setEnabled(false);
        ::close(master_);
        ::close(slave_);
    }

    QString devicePath() const override { return path_; }

    void write(const ByteString& bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the far end is gone; the router's answer is lost with it
            done += static_cast<std::size_t>(n);
        }
    }

  private:
    void readAll() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                emit received(ByteString(buffer, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            notifier_.setEnabled(false);
            emit lost(QStringLiteral("The pseudo-terminal %1 was closed.").arg(path_));
            return;
        }
    }

    int master_;
    int slave_;
    QString path_;
    QSocketNotifier notifier_;
};
#endif

class SerialLine : public RouterLine {
  public:
    SerialLine(const QString& device, const QString& settings, const QString& retryAdvice) {
        comm_.setRetryAdvice(retryAdvice);
        comm_.setDevice(device);
        comm_.setLineSettings(settings);
        comm_.setIsOpen(true);
        connect(&comm_, &SerialComm::bytesArrived, this,
                [this] { emit received(comm_.receivedText()); });
        connect(&comm_, &SerialComm::portLost, this, &RouterLine::lost);
    }
    ~SerialLine() override { comm_.setIsOpen(false); }

    QString devicePath() const override { return comm_.device(); }
    // Called from inside the line's own signals: a failed write must not throw through Qt.
    void write(const ByteString& bytes) override {
        if (!comm_.isOpen()) return;
        try {
            comm_.sendText(bytes);
        } catch (const SerialError& e) {
            // A slow line that cannot take the answer loses it, as a router drops one it cannot
            // send; any other failure ends the line.
            if (e.kind() != SerialFault::Backlog) emit lost(e.description());
        }
    }

  private:
    SerialComm comm_;
};

}  // namespace

std::unique_ptr<RouterLine> OpenPseudoTerminalLine() {
#ifdef Q_OS_UNIX
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        throw SerialError(SerialFault::OpenFailed,
                          QStringLiteral("No pseudo-terminal could be made for the simulated "
                                         "router: %1.")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Raw, so that no byte of a frame is translated or echoed before the port opens.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return std::make_unique<PseudoTerminalLine>(master, slave, QString::fromLocal8Bit(name));
#else
    throw SerialError(SerialFault::OpenFailed,
                      QStringLiteral("This platform makes no pseudo-terminals for the simulated "
                                     "router; give it a serial device."));
#endif
}

std::unique_ptr<RouterLine> OpenSerialLine(const QString& device, const QString& settings,
                                           const QString& retryAdvice) {
    return std::make_unique<SerialLine>(device, settings, retryAdvice);
}

SimulatedRouter::SimulatedRouter(ProtocolId protocolId) {
    setProtocol(protocolId);
}

SimulatedRouter::~SimulatedRouter() = default;

void SimulatedRouter::setProtocol(ProtocolId protocolId) {
    model_ = std::make_unique<RouterModel>(protocolId);
    const FrameSyntax* format = FramesOf(protocolId);
    reader_ = format ? std::make_unique<FrameReader>(*format) : nullptr;
}

void SimulatedRouter::attach(RouterLine& line, std::function<void(const QString&)> onLost) {
    line_ = &line;
    QObject::connect(&line, &RouterLine::received, &line,
                     [this](const ByteString& bytes) { hear(bytes, false); });
    if (onLost) QObject::connect(&line, &RouterLine::lost, &line, std::move(onLost));
}

void SimulatedRouter::finish() {
    hear({}, true);
}

void SimulatedRouter::hear(const ByteString& bytes, bool atEnd) {
    if (!reader_) return;  // a protocol box without a codec: the router hears nothing
    frames_.clear();
    reader_->feed(bytes, frames_);
    if (atEnd) reader_->finish(frames_);
    for (const ReadFrame& frame : frames_) {
        const RouterReply reply = model_->apply(frame);
        if (!reply.answer.empty() && line_) line_->write(reply.answer);
        if (report_) report_(frame, reply);
    }
}

}  // namespace kvl
