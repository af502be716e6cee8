#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

#include "AnswerWatch.h"
#include "ByteString.h"
#include "Dispatch.h"
#include "FrameReader.h"

namespace kvl {

class SerialComm;

// One frame out on an open port and the router's answer back, waited for from the event loop,
// never blocking: the protocol's frame reader decides when a complete answer frame is in
// (DLE ACK or DLE NAK on Pro-Bell, the status answer to a Query on Pesa), or the time runs
// out. Bytes that came before the frame answer none of it and are dropped; while an exchange
// runs it takes every received byte, so answers do not pile up for anyone else.
// Each start() ends in exactly one of answered, timedOut or portClosed, always from the event
// loop (never inside start()), unless it is cancelled first.
class Exchange : public QObject {
    Q_OBJECT

  public:
    explicit Exchange(SerialComm& comm, QObject* parent = nullptr);
    ~Exchange() override;

    // Sends the frame, recorded in the port's line log under the command and protocol, and
    // waits up to timeoutMs for the protocol's answer. A protocol without answers waits the
    // whole time and ends in timedOut. An exchange still running is cancelled first. Throws
    // SerialError when the port is not open or does not take the frame; nothing is waited
    // for then. With answerDestination, a status answer of another destination is none.
    void start(const ByteString& frame, ProtocolId protocol, int timeoutMs,
               const QString& command = {}, int answerDestination = 0);
    // Stops waiting; no signal follows. Bytes that come later stay with the port.
    void cancel();
    bool running() const { return running_; }
    ProtocolId protocol() const { return protocol_; }

    // The most bytes an exchange keeps of what came back: the port's own bound.
    std::size_t receiveLimit() const;

  signals:
    // The answer frame, exactly its bytes in answer.bytes, and every byte read since the frame
    // went out up to the end of the read that brought the answer.
    void answered(const kvl::ReadFrame& answer, const kvl::ByteString& received);
    // No complete answer within the time: what came meanwhile (junk, a damaged or cut frame),
    // perhaps nothing.
    void timedOut(const kvl::ByteString& received);
    // The port closed, by itself or by its owner, before the answer came.
    void portClosed(const QString& description);

  private:
    void readArrived();
    void closedUnderneath();
    // Ends the running exchange: the timer stops and the port's signals are let go.
    void end();

    SerialComm& comm_;
    QTimer deadline_;
    std::optional<AnswerWatch> watch_;
    ProtocolId protocol_ = ProtocolId::None;
    ByteString received_;
    bool running_ = false;
    QMetaObject::Connection arriving_;
    QMetaObject::Connection lost_;
    QMetaObject::Connection state_;
};

}  // namespace kvl
