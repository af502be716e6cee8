#include "Poll.h"

#include <QLocale>
#include <QTimer>

#include <vector>

#include "CommandRecord.h"
#include "CrosspointModel.h"
#include "LineLog.h"
#include "SerialComm.h"
#include "SerialError.h"
#include "StatusRecord.h"

namespace kvl {

// One query out, its answer or the end of the wait back, from the event loop. While it waits
// it takes every byte the port receives.
class QueryWait : public QObject {
    Q_OBJECT

  public:
    explicit QueryWait(SerialComm& comm) : comm_(comm) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            running_ = false;
            emit timedOut(received_);
        });
        connect(&comm_, &SerialComm::bytesArrived, this, &QueryWait::read);
        connect(&comm_, &SerialComm::stateChanged, this, [this](PortState state) {
            if (!running_ || state == PortState::Open) return;
            cancel();
            emit portClosed(QStringLiteral("%1 closed.").arg(comm_.capitalizedPortName()));
        });
    }

    // Throws SerialError when the frame cannot go out; nothing is awaited then.
    void start(const ByteString& frame, ProtocolId protocol, int timeoutMs,
               const QString& command) {
        cancel();
        comm_.receivedText();  // what came before answers none of this frame
        const FrameSyntax* format = FramesOf(protocol);
        reader_ = format ? std::make_unique<FrameReader>(*format) : nullptr;
        protocol_ = protocol;
        received_.clear();
        comm_.sendText(frame, command, protocol);
        running_ = true;
        timer_.start(timeoutMs);
    }
    void cancel() {
        running_ = false;
        timer_.stop();
    }
    bool running() const { return running_; }

  signals:
    void answered(const kvl::ReadFrame& answer, const kvl::ByteString& received);
    void timedOut(const kvl::ByteString& received);
    void portClosed(const QString& description);

  private:
    void read() {
        if (!running_) return;
        const ByteString bytes = comm_.receivedText();
        received_ += bytes;
        if (!reader_) return;
        frames_.clear();
        reader_->feed(bytes, frames_);
        for (const ReadFrame& frame : frames_) {
            if (frame.clean() && frame.op && IsAnswerOf(protocol_, *frame.op)) {
                cancel();
                emit answered(frame, received_);
                return;
            }
        }
    }

    SerialComm& comm_;
    QTimer timer_;
    std::unique_ptr<FrameReader> reader_;
    std::vector<ReadFrame> frames_;
    ProtocolId protocol_ = ProtocolId::None;
    ByteString received_;
    bool running_ = false;
};

StatusPoll::StatusPoll(SerialComm& comm, CrosspointModel& model, QObject* parent)
    : QObject(parent), comm_(comm), model_(model), exchange_(std::make_unique<QueryWait>(comm)) {
    connect(exchange_.get(), &QueryWait::answered, this,
            [this](const ReadFrame& answer, const ByteString&) { answered(answer); });
    connect(exchange_.get(), &QueryWait::timedOut, this, [this](const ByteString&) { timedOut(); });
    connect(exchange_.get(), &QueryWait::portClosed, this, [this](const QString& description) {
        end(QStringLiteral("Poll stopped: %1 %2").arg(description, progressText()));
    });
}

StatusPoll::~StatusPoll() = default;

QString StatusPoll::Unpollable(ProtocolId protocol) {
    const ProtocolInfo* info = FindProtocol(protocol);
    if (!info) return QStringLiteral("Poll needs a protocol: no protocol box is checked.");
    if (!HasDecoder(protocol) || FrameCell(protocol, Operation::Query) != CellKind::Encoder) {
        return QStringLiteral(
                   "Poll reads each destination's status answer; %1 routers send none. The "
                   "two Pesa protocols answer a Query with their status.")
            .arg(QString::fromUtf8(info->caption.data(),
                                   static_cast<qsizetype>(info->caption.size())));
    }
    return {};
}

QString StatusPoll::start(ProtocolId protocol, int first, int last, int waitMs) {
    if (running_) return QStringLiteral("A poll is running: press Stop first.");
    if (const QString why = Unpollable(protocol); !why.isEmpty()) return why;
    if (first < 1 || last < first) return QStringLiteral("Poll needs a range of destinations.");
    protocol_ = protocol;
    first_ = first;
    last_ = last;
    next_ = first;
    waitMs_ = waitMs;
    done_ = 0;
    unanswered_ = 0;
    retried_ = false;
    running_ = true;
    clock_.start();
    queryNext();
    // A first query that could not go out ended the poll at once, and says why.
    return running_ ? QString() : summary_;
}

void StatusPoll::stop() {
    if (!running_) return;
    end(QStringLiteral("Poll stopped at destination %1. %2").arg(next_).arg(progressText()));
}

QString StatusPoll::progressText() const {
    const QLocale c = QLocale::c();
    QString text =
        QStringLiteral("Polled %1 of %2 destinations").arg(c.toString(done_), c.toString(total()));
    if (unanswered_ == 0) return text + QLatin1Char('.');
    return text + QStringLiteral(": %1 without an answer within %2 ms.")
                      .arg(c.toString(unanswered_))
                      .arg(waitMs_);
}

void StatusPoll::queryNext() {
    if (next_ > last_) {
        const qint64 ms = clock_.elapsed();
        end(QStringLiteral("%1 Took %2.")
                .arg(progressText(), ms < 10000 ? QStringLiteral("%1 ms").arg(ms)
                                                : QStringLiteral("%1 s").arg(QLocale::c().toString(
                                                      static_cast<double>(ms) / 1000.0, 'f', 1))));
        return;
    }
    if (guard_) {
        if (const QString why = guard_(protocol_); !why.isEmpty()) {
            end(QStringLiteral("Poll stopped at destination %1: %2 %3")
                    .arg(next_)
                    .arg(why, progressText()));
            return;
        }
    }
    const std::string destination = FourDigitForm(next_);
    const CommandRecord record =
        CommandRecord::Build(Operation::Query, {}, destination, destination, "", "");
    const FrameOutcome outcome = BuildFrame(protocol_, Operation::Query, record, {});
    if (outcome.frame.empty()) {
        end(QStringLiteral("Poll stopped at destination %1: %2 %3")
                .arg(next_)
                .arg(QString::fromStdString(outcome.notice), progressText()));
        return;
    }
    try {
        exchange_->start(outcome.frame, protocol_, waitMs_, QStringLiteral("Poll"));
    } catch (const SerialError& error) {
        end(QStringLiteral("Poll stopped at destination %1: %2 %3")
                .arg(next_)
                .arg(error.description(), progressText()));
    }
}

void StatusPoll::answered(const ReadFrame& answer) {
    if (!running_) return;
    model_.applyFrame(protocol_, answer, Knowledge::Router, WallClockMicroseconds());
    if (answer.destination != next_) {
        // A late answer to an earlier query: it is news, but not this destination's. Ask
        // again once, so that the answers do not run one behind from here on.
        if (answer.destination) model_.setAnswered(*answer.destination);
        if (!retried_) {
            retried_ = true;
            queryNext();
            return;
        }
        timedOut();
        return;
    }
    model_.setAnswered(next_);
    ++done_;
    ++next_;
    retried_ = false;
    emit progressed(done_, total());
    queryNext();
}

void StatusPoll::timedOut() {
    if (!running_) return;
    model_.setUnanswered(next_, WallClockMicroseconds(), waitMs_);
    ++unanswered_;
    ++done_;
    ++next_;
    retried_ = false;
    emit progressed(done_, total());
    queryNext();
}

void StatusPoll::end(const QString& summary) {
    if (!running_) return;
    running_ = false;
    summary_ = summary;
    exchange_->cancel();
    emit finished(summary);
}

}  // namespace kvl

#include "Poll.moc"
