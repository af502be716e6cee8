#include "CrosspointRun.h"

#include "SerialComm.h"

namespace kvl {

CrosspointRun::CrosspointRun(SerialComm& comm, CrosspointPlan plan, QObject* parent)
    : QObject(parent), comm_(comm), test_(std::move(plan)), exchange_(comm) {
    pace_.setSingleShot(true);
    pace_.setTimerType(Qt::PreciseTimer);
    connect(&pace_, &QTimer::timeout, this, [this] {
        if (!waiting_) return;
        const CrosspointStep step = *waiting_;
        waiting_.reset();
        send(step);
    });
    connect(&exchange_, &Exchange::answered, this,
            [this](const ReadFrame& answer, const ByteString&) {
                test_.answered(answer);
                stepDone();
            });
    connect(&exchange_, &Exchange::timedOut, this, [this](const ByteString& received) {
        test_.unanswered(received);
        stepDone();
    });
    connect(&exchange_, &Exchange::portClosed, this, &CrosspointRun::fail);
}

CrosspointRun::~CrosspointRun() = default;

void CrosspointRun::start() {
    if (running_ || test_.finished()) return;
    running_ = true;
    QTimer::singleShot(0, this, &CrosspointRun::nextStep);
}

void CrosspointRun::stop() {
    if (!running_ || stopping()) return;
    if (waiting_) {
        // The take held back was never sent.
        pace_.stop();
        waiting_.reset();
        test_.unsent();
        test_.stop();
        emit progressed();
        QTimer::singleShot(0, this, &CrosspointRun::nextStep);
        return;
    }
    stopRequested_ = true;  // the frame on the line finishes first
}

void CrosspointRun::resume() {
    if (running_ || abandoned_ || !failure_.isEmpty() || !test_.stopped()) return;
    test_.resume();
    start();
}

void CrosspointRun::abandon() {
    if (!running_) return;
    abandoned_ = true;
    if (waiting_) test_.unsent();  // held back for the interval, never sent
    test_.abandon();
    end();
}

void CrosspointRun::nextStep() {
    if (!running_) return;
    const CrosspointStep step = test_.next();
    if (step.kind == CrosspointStep::Kind::Done) {
        running_ = false;
        emit finished();
        return;
    }
    if (step.isTake() && sinceTake_.isValid() && sinceTake_.elapsed() < intervalMs_) {
        waiting_ = step;
        pace_.start(static_cast<int>(intervalMs_ - sinceTake_.elapsed()));
        return;
    }
    send(step);
}

void CrosspointRun::send(const CrosspointStep& step) {
    const QString command = QString::fromLatin1(CommandName(step.op));
    try {
        if (step.isTake()) sinceTake_.start();
        if (step.awaitsAnswer) {
            sentInARow_ = 0;
            // A status query is answered by its own destination's status only.
            exchange_.start(step.frame, test_.plan().protocol, test_.plan().answerTimeoutMs,
                            command, step.op == Operation::Query ? step.destination : 0);
            return;
        }
        comm_.sendText(step.frame, command, test_.plan().protocol);
    } catch (const SerialError& error) {
        fail(error.description());
        return;
    }
    test_.sent();
    // Straight on to the next step, but now and then from the event loop, so that a long run of
    // frames without answers lets it turn (and the stack does not grow with the run).
    if (++sentInARow_ < kMostSentInARow) {
        stepDone();
        return;
    }
    sentInARow_ = 0;
    QTimer::singleShot(0, this, &CrosspointRun::stepDone);
}

void CrosspointRun::stepDone() {
    if (!running_) return;
    if (stopRequested_) {
        stopRequested_ = false;
        test_.stop();
    }
    emit progressed();
    nextStep();
}

void CrosspointRun::fail(const QString& description) {
    if (!running_) return;
    failure_ = description;
    end();
}

void CrosspointRun::end() {
    running_ = false;
    exchange_.cancel();
    pace_.stop();
    waiting_.reset();
    emit finished();
}

}  // namespace kvl
