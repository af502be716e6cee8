#include "Exchange.h"

#include "SerialComm.h"

namespace kvl {

Exchange::Exchange(SerialComm& comm, QObject* parent) : QObject(parent), comm_(comm) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (!running_) return;
        readArrived();  // bytes already at the port may hold the answer
        if (!running_) return;
        end();
        ByteString received;
        received.swap(received_);
        emit timedOut(received);
    });
}

Exchange::~Exchange() {
    cancel();
}

std::size_t Exchange::receiveLimit() const {
    return comm_.receiveLimit();
}

void Exchange::start(const ByteString& frame, ProtocolId protocol, int timeoutMs,
                     const QString& command, int answerDestination) {
    cancel();
    comm_.receivedText();  // what came before this frame answers none of it
    comm_.sendText(frame, command, protocol);
    protocol_ = protocol;
    watch_.emplace(protocol);
    watch_->expectDestination(answerDestination);
    received_.clear();
    running_ = true;
    arriving_ = connect(&comm_, &SerialComm::bytesArrived, this, &Exchange::readArrived);
    lost_ = connect(&comm_, &SerialComm::portLost, this, [this](const QString& description) {
        if (!running_) return;
        end();
        emit portClosed(description);
    });
    // A port closed by its owner tells no loss; a lost one tells its loss right after the
    // state, and that description is the better one, so the plain close waits a turn.
    state_ = connect(&comm_, &SerialComm::stateChanged, this, [this](PortState state) {
        if (state != PortState::Open && running_) {
            QTimer::singleShot(0, this, &Exchange::closedUnderneath);
        }
    });
    deadline_.start(std::max(0, timeoutMs));
}

void Exchange::cancel() {
    if (running_) end();
    received_.clear();
}

void Exchange::end() {
    running_ = false;
    deadline_.stop();
    disconnect(arriving_);
    disconnect(lost_);
    disconnect(state_);
}

void Exchange::readArrived() {
    if (!running_ || !comm_.isOpen()) return;
    const ByteString chunk = comm_.receivedText();
    if (chunk.empty()) return;
    received_ += chunk;
    if (received_.size() > comm_.receiveLimit()) {
        received_.erase(0, received_.size() - comm_.receiveLimit());
    }
    if (!watch_->see(chunk)) return;
    const ReadFrame answer = *watch_->answer();
    ByteString received;
    received.swap(received_);
    end();
    emit answered(answer, received);
}

void Exchange::closedUnderneath() {
    if (!running_ || comm_.isOpen()) return;
    end();
    emit portClosed(
        QStringLiteral("%1 was closed before the answer came.").arg(comm_.capitalizedPortName()));
}

}  // namespace kvl
