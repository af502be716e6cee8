#include "SimulatedLine.h"

#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

#include "DeviceLock.h"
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
    // A program closing its pseudo-terminal removes its lock file only after the line is gone,
    // and the kernel hands the freed number straight to the next pair made: a line a running
    // program's lock still names would be refused as in use when the window opens it. Such a
    // pair is held aside while another is made, and then let go.
    constexpr int kPairsHeldAside = 8;
    std::vector<std::pair<int, int>> heldAside;
    const auto letGo = [&heldAside] {
        for (const auto& [master, slave] : heldAside) {
            ::close(master);
            ::close(slave);
        }
    };
    int master = -1;
    int slave = -1;
    char name[256] = {};
    for (;;) {
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            const int error = errno;
            letGo();
            throw SerialError(SerialFault::OpenFailed,
                              QStringLiteral("No pseudo-terminal could be made for the simulated "
                                             "router: %1.")
                                  .arg(QString::fromLocal8Bit(std::strerror(error))));
        }
        const LockFileState lock = CheckLockFile(LockFilePath(QString::fromLocal8Bit(name)));
        if (lock.status != LockFileState::Status::Held ||
            static_cast<int>(heldAside.size()) == kPairsHeldAside) {
            break;
        }
        heldAside.emplace_back(master, slave);
    }
    letGo();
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

QString FaultsAndDelayText(const RouterFaults& faults, int answerDelayMs) {
    QStringList told;
    if (faults.any()) {
        told << QStringLiteral("faults %1 (seed %2)")
                    .arg(QString::fromStdString(faults.text()))
                    .arg(faults.seed);
    }
    if (answerDelayMs) told << QStringLiteral("answers %1 ms late").arg(answerDelayMs);
    return told.join(QStringLiteral("; "));
}

SimulatedRouter::SimulatedRouter(ProtocolId protocolId) : answerTimer_(std::make_unique<QTimer>()) {
    setProtocol(protocolId);
    clock_.start();
    answerTimer_->setSingleShot(true);
    answerTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(answerTimer_.get(), &QTimer::timeout, answerTimer_.get(),
                     [this] { sendDueAnswers(); });
}

SimulatedRouter::~SimulatedRouter() = default;

void SimulatedRouter::setProtocol(ProtocolId protocolId) {
    const RouterFaults faults = model_ ? model_->faults() : RouterFaults{};
    model_ = std::make_unique<RouterModel>(protocolId);
    model_->setFaults(faults);
    const FrameSyntax* format = FramesOf(protocolId);
    reader_ = format ? std::make_unique<FrameReader>(*format) : nullptr;
}

void SimulatedRouter::setFaults(const RouterFaults& faults) {
    model_->setFaults(faults);
}

void SimulatedRouter::setAnswerDelay(int milliseconds) {
    answerDelayMs_ = std::clamp(milliseconds, 0, kLongestAnswerDelayMs);
}

void SimulatedRouter::attach(RouterLine& line, std::function<void(const QString&)> onLost) {
    line_ = &line;
    // Answers still held for the delay go nowhere once the line is gone.
    QObject::connect(&line, &QObject::destroyed, answerTimer_.get(), [this, &line] {
        if (line_ != &line) return;
        line_ = nullptr;
        lateAnswers_.clear();
        answerTimer_->stop();
    });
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
        if (!reply.answer.empty()) answer(reply.answer);
        if (report_) report_(frame, reply);
    }
}

void SimulatedRouter::answer(const ByteString& bytes) {
    if (!line_) return;
    if (answerDelayMs_ == 0 && lateAnswers_.empty()) {
        line_->write(bytes);
        return;
    }
    if (lateAnswers_.size() >= kMostLateAnswers) return;
    lateAnswers_.push_back({clock_.elapsed() + answerDelayMs_, bytes});
    if (!answerTimer_->isActive()) sendDueAnswers();
}

void SimulatedRouter::sendDueAnswers() {
    // The delay may have been shortened meanwhile: a later answer never overtakes an earlier one.
    while (!lateAnswers_.empty() && lateAnswers_.front().dueMs <= clock_.elapsed()) {
        const ByteString bytes = std::move(lateAnswers_.front().bytes);
        lateAnswers_.pop_front();
        if (line_) line_->write(bytes);
    }
    if (!lateAnswers_.empty()) {
        answerTimer_->start(
            static_cast<int>(std::max<qint64>(0, lateAnswers_.front().dueMs - clock_.elapsed())));
    }
}

}  // namespace kvl
