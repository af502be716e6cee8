#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

#include "LineSettings.h"
#include "NetworkLine.h"
#include "SerialError.h"
#include "Telnet.h"

namespace kvl {

// The network transport's link: raw TCP, or Telnet for rfc2217, where the open negotiates the
// COM-port option and sets the line settings on the server's serial port, checking each reply;
// data bytes are escaped and unescaped on the way. Everything, the open included, runs from
// the event loop.
class DeviceServerLink : public NetworkLine {
  public:
    DeviceServerLink();
    ~DeviceServerLink() override;

    void startOpen(const NetworkAddress& address, const LineSettings& settings, const QString& name,
                   OpenDone done) override;
    bool isOpening() const override { return stage_ != Stage::Idle && stage_ != Stage::Open; }
    int refusalWindowMs() const override;
    void close() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForBytesWritten(int msecs) override;
    void discardInput() override;
    qint64 nextArrival(std::int64_t* timeUs) const override;

    // How long the whole open may wait for the server: the connection and every reply.
    static constexpr int kOpenTimeoutMs = 5000;
    // A device server that refuses a client (ser2net's "Port already in use" for a busy port)
    // closes the link as soon as it took it, or once the first bytes come: the open waits this
    // long with the link up before it is done, and a close this soon after the first write is
    // taken for such a refusal too.
    static constexpr int kRefusalWindowMs = 250;
    // The most one read takes from the socket.
    static constexpr qint64 kReadChunkBytes = 64 * 1024;
    // The most Telnet answers that may wait for a server that does not read them: a few
    // reads' worth.
    static constexpr qint64 kMaxUnsentReplies = 4 * kReadChunkBytes;
    // The most line bytes held while the link opens, well within what a fetch keeps.
    static constexpr qint64 kMaxHeldWhileOpening = 4 * kReadChunkBytes;

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    // One direction of a Telnet option: on, or asked for and not yet answered.
    struct Side {
        bool on = false;
        bool asked = false;
    };
    struct Option {
        Side local;            // we do it
        Side remote;           // the server does it
        bool refused = false;  // the server said DONT to our WILL
    };

    // What the open waits for, in order.
    enum class Stage { Idle, Connecting, ComPortOption, Settings, Binary, Settling, Open };

    void connected();
    void askForComPort();
    // Moves the open on as far as the server's replies allow.
    void advance();
    void finishOpen(std::optional<SerialError> failure);
    void openTimedOut();
    // The connection failed, or the server ended the link, before the open was done.
    void openInterrupted();
    SerialError connectFailure() const;
    // What the server said while it could still be refusing the link, as a sentence's end.
    QString saidWords() const;
    void readSocket();
    // Ends the link when the server's Telnet stream cannot be read on, or when it asks for
    // answers faster than it reads them.
    void endIfUnreadable();
    void handleOption(char verb, unsigned char option);
    // The server asks for a side of an option: agree once, or refuse what we do not do.
    void agree(Side& side, bool supported, char yes, char no, unsigned char code);
    // The server turns a side off or refuses it; true when it was on or asked for.
    bool release(Side& side, char no, unsigned char code);
    void handleSubnegotiation(const QByteArray& payload);
    void sendSetting(unsigned char command, const QByteArray& value);
    void socketFailed();
    SerialError failure(SerialFault kind, const QString& cause) const;
    Option& option(unsigned char code);

    QTcpSocket socket_;
    telnet::Reader reader_;
    NetworkAddress address_;
    QString name_;
    LineSettings settings_;
    OpenDone done_;
    Stage stage_ = Stage::Idle;
    QTimer openDeadline_;
    QTimer settling_;
    QElapsedTimer sinceFirstWrite_;  // invalid until the first data bytes go out
    QByteArray said_;                // the data bytes of the server's first moment
    bool telnet_ = false;
    bool closing_ = false;
    bool lost_ = false;
    QString unreadable_;  // why the server's stream ended the link
    QByteArray received_;
    // The reads that make up received_, oldest first: when each came and its size.
    struct Arrival {
        std::int64_t timeUs;
        qint64 size;
    };
    std::deque<Arrival> arrivals_;
    Option options_[256];
    // The COM-port settings asked for and the server's answers, by command code.
    QByteArray asked_[5];
    std::optional<QByteArray> answered_[5];
};

}  // namespace kvl
