#pragma once

#include <QString>
#include <QTcpSocket>

#include <functional>
#include <optional>

#include "NetworkLine.h"
#include "SerialError.h"
#include "Telnet.h"

namespace kvl {

// The network transport's link: raw TCP, or Telnet for rfc2217, where the open negotiates the
// COM-port option and sets the line settings on the server's serial port, checking each reply;
// data bytes are escaped and unescaped on the way. Opening waits for the server, bounded in
// time; everything after it runs from the event loop.
class NetworkLink : public NetworkLine {
  public:
    NetworkLink();
    ~NetworkLink() override;

    std::optional<SerialError> open(const NetworkAddress& address, const LineSettings& settings,
                                    const QString& name) override;
    void close() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForBytesWritten(int msecs) override;
    void discardInput() override;

    // How long the open waits for the connection and for each reply of the server.
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kReplyTimeoutMs = 3000;
    // The most one read takes from the socket.
    static constexpr qint64 kReadChunkBytes = 64 * 1024;
    // The most Telnet answers that may wait for a server that does not read them: a few
    // reads' worth.
    static constexpr qint64 kMaxUnsentReplies = 4 * kReadChunkBytes;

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

    // The open, throwing SerialError on failure.
    void establish(const NetworkAddress& address, const LineSettings& settings);
    void connectSocket(const NetworkAddress& address);
    void negotiateComPort(const LineSettings& settings);
    void waitFor(const std::function<bool()>& done, const QString& what);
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
    bool telnet_ = false;
    bool opening_ = false;
    bool lost_ = false;
    QString unreadable_;  // why the server's stream ended the link
    QByteArray received_;
    Option options_[256];
    // The COM-port settings asked for and the server's answers, by command code.
    QByteArray asked_[5];
    std::optional<QByteArray> answered_[5];
};

}  // namespace kvl
