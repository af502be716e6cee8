#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

#include "CrosspointTest.h"
#include "Exchange.h"

namespace kvl {

class SerialComm;

// Runs a crosspoint test on an open port from the event loop: each frame the test asks for,
// the next one as soon as the answer is in (or its time ran out), and no take sooner than the
// minimum interval after the one before. The window and the companion both drive it.
class CrosspointRun : public QObject {
    Q_OBJECT

  public:
    // The plan must have no PlanFault. The port must stay open while the run goes on.
    CrosspointRun(SerialComm& comm, CrosspointPlan plan, QObject* parent = nullptr);
    ~CrosspointRun() override;

    // The least time from one take to the next; 0 lets the answers alone set the pace.
    void setIntervalMs(int ms) { intervalMs_ = std::max(0, ms); }
    int intervalMs() const { return intervalMs_; }

    // Begins, from the event loop.
    void start();
    // The crosspoint in hand is finished, then the sources taken so far are put back, then
    // finished() with test().stopped() true.
    void stop();
    // After a stop: goes on with the next crosspoint not yet tested.
    void resume();
    // Sends nothing more, putting nothing more back (a second Ctrl+C or Stop, for a restore
    // that hangs): finished() at once, and the test tells what is not back.
    void abandon();

    bool running() const { return running_; }
    bool stopping() const { return stopRequested_ || test_.stopped(); }
    bool abandoned() const { return abandoned_; }
    const CrosspointTest& test() const { return test_; }
    // Why the run ended early: the port was lost or refused a frame; empty otherwise.
    const QString& failure() const { return failure_; }

  signals:
    // A frame went out or its answer came: the counts or the position moved.
    void progressed();
    // Done, stopped and put back, abandoned, or ended by the port.
    void finished();

  private:
    void nextStep();
    void send(const CrosspointStep& step);
    // The step in hand is over: a stop asked for meanwhile takes effect, then the next step.
    void stepDone();
    void fail(const QString& description);
    // Sends nothing more and tells so.
    void end();

    SerialComm& comm_;
    CrosspointTest test_;
    Exchange exchange_;
    QTimer pace_;  // holds a take back until the interval has passed
    std::optional<CrosspointStep> waiting_;
    QElapsedTimer sinceTake_;
    int intervalMs_ = 0;
    // Frames sent without an answer to wait for since the event loop last turned.
    static constexpr int kMostSentInARow = 16;
    int sentInARow_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool abandoned_ = false;
    QString failure_;
};

}  // namespace kvl
