/*
 * Walks a range of destinations one query at a time, without a loop: queryNext() sends a query,
 * and the exchange's answer or timeout moves next_ on and calls queryNext() again from the event
 * loop. A poll ends through end(), whether the range is done, stop() was called, the port closed
 * or a query could not go out. answered() and timedOut() raise done_ and next_ together, so done_
 * stays equal to next_ - first_.
 */
#include "Poll.h"

#include <QLocale>

#include "CommandRecord.h"
#include "CrosspointModel.h"
#include "Exchange.h"
#include "LineLog.h"
#include "SerialComm.h"
#include "SerialError.h"
#include "StatusRecord.h"

namespace kvl {

StatusPoll::StatusPoll(SerialComm& comm, CrosspointModel& model, QObject* parent)
    : QObject(parent), model_(model), exchange_(std::make_unique<Exchange>(comm)) {
    // The handlers return when no poll is running, so a signal that arrives after end() changes
    // nothing.
    connect(exchange_.get(), &Exchange::answered, this,
            [this](const ReadFrame& answer, const ByteString&) { answered(answer); });
    connect(exchange_.get(), &Exchange::timedOut, this, [this](const ByteString&) { timedOut(); });
    connect(exchange_.get(), &Exchange::portClosed, this, [this](const QString& description) {
        end(QStringLiteral("Poll stopped: %1 %2").arg(description, progressText()));
    });
}

// Defined here, where Exchange is a complete type: the header just declares it, and unique_ptr
// needs the whole type to delete it.
StatusPoll::~StatusPoll() = default;

QString StatusPoll::Unpollable(ProtocolId protocol) {
    const ProtocolInfo* info = FindProtocol(protocol);
    if (!info) return QStringLiteral("Poll needs a protocol: no protocol box is checked.");
    // Both are needed: an encoder for the Query, and a decoder to read the status that comes back.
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
    // Set before queryNext(), because end() does nothing while running_ is false: a first query
    // that failed would then leave summary_ with the text of an earlier poll.
    running_ = true;
    clock_.start();
    queryNext();
    // A first query that could not go out ended the poll at once, and says why.
    if (!running_) return summary_;
    emit started();
    return {};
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
        // 9999 is shown as "9999 ms", 12345 as "12.3 s".
        const qint64 ms = clock_.elapsed();
        end(QStringLiteral("%1 Took %2.")
                .arg(progressText(), ms < 10000 ? QStringLiteral("%1 ms").arg(ms)
                                                : QStringLiteral("%1 s").arg(QLocale::c().toString(
                                                      static_cast<double>(ms) / 1000.0, 'f', 1))));
        return;
    }
    // Asked before each query, a repeated one included, so a change in the window ends the poll
    // before another frame goes out. With no guard set the check is skipped.
    if (guard_) {
        if (const QString why = guard_(protocol_); !why.isEmpty()) {
            // The two texts go in through one arg() call, which fills both places in a single
            // pass: a "%" sequence inside the reason is not taken for a place marker.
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
    // An answer that carries no destination differs from next_ too, and is treated as a stray one.
    if (answer.destination != next_) {
        // A late answer to an earlier query: it is news, but not this destination's. Ask
        // again once, so that the answers do not run one behind from here on.
        if (answer.destination) model_.setAnswered(*answer.destination);
        // With next_ at 5, an answer for 4 marks 4 as answered and sends the query for 5 again. A
        // second stray answer counts 5 as unanswered and goes on to 6, so a router out of step
        // cannot hold the poll on one destination.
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

// Reached when the wait runs out and also from answered() on a second stray answer. The counters
// move before progressed() goes out, so a slot that reads current() gets the next destination, not
// the one just finished.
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

// The first call wins: running_ is cleared at once, so one poll emits finished() once, and a slot
// on finished() already sees running() as false.
void StatusPoll::end(const QString& summary) {
    if (!running_) return;
    running_ = false;
    summary_ = summary;
    exchange_->cancel();
    emit finished(summary);
}

}  // namespace kvl
