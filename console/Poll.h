#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "ByteString.h"
#include "Dispatch.h"
#include "FrameReader.h"

namespace kvl {

class CrosspointModel;
class Exchange;
class SerialComm;

// Reads the state of a range of destinations from a router whose protocol has a status
// answer (the Pesa protocols): one Query at a time, the next when the answer is in or the
// wait ran out, all from the event loop. Each answer fills the crosspoint model as the
// router's report; a destination that gave none is marked so. While it runs it takes every
// byte the port receives, so its answers do not pile up for Get and Decode.
class StatusPoll : public QObject {
    Q_OBJECT

  public:
    // Why a query must not go out now (the port or the protocol the main window shows is no
    // longer the one the poll started on); empty when it may.
    using Guard = std::function<QString(ProtocolId protocol)>;

    static constexpr int kDefaultWaitMs = 500;

    StatusPoll(SerialComm& comm, CrosspointModel& model, QObject* parent = nullptr);
    ~StatusPoll() override;

    void setGuard(Guard guard) { guard_ = std::move(guard); }

    // Why the protocol cannot be polled; empty when it can.
    static QString Unpollable(ProtocolId protocol);

    // Starts polling destinations first to last; empty when started, else why not.
    QString start(ProtocolId protocol, int first, int last, int waitMs = kDefaultWaitMs);
    // Stops at once: no more queries, the answer awaited is no longer taken.
    void stop();
    bool running() const { return running_; }

    int total() const { return last_ - first_ + 1; }
    int done() const { return done_; }
    int unanswered() const { return unanswered_; }
    int current() const { return next_; }  // the destination being queried
    // "Polled 120 of 1,024 destinations: 3 without an answer within 500 ms."
    QString progressText() const;

  signals:
    // The poll began: it owns the line until finished().
    void started();
    // After each destination.
    void progressed(int done, int total);
    // The poll ended: every destination polled, stopped, or a query that could not go out;
    // `summary` says which, in the operator's words.
    void finished(const QString& summary);

  private:
    void queryNext();
    void answered(const ReadFrame& answer);
    void timedOut();
    void end(const QString& summary);

    CrosspointModel& model_;
    std::unique_ptr<Exchange> exchange_;
    Guard guard_;
    ProtocolId protocol_ = ProtocolId::None;
    int first_ = 1;
    int last_ = 0;
    int next_ = 0;
    int waitMs_ = kDefaultWaitMs;
    int done_ = 0;
    int unanswered_ = 0;
    bool retried_ = false;  // the destination's query went out again after a stray answer
    bool running_ = false;
    QString summary_;  // of the poll that ended last
    QElapsedTimer clock_;
};

}  // namespace kvl
