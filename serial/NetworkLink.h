#pragma once

#include <QIODevice>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <optional>

#include "SerialError.h"
#include "Telnet.h"

namespace kvl {

struct LineSettings;

// A serial line reached through a device server on the network.
struct NetworkAddress {
    enum class Kind {
        RawTcp,   // tcp://HOST:PORT: the bytes as they are
        Rfc2217,  // rfc2217://HOST:PORT: Telnet with the COM-port option
    };
    Kind kind = Kind::RawTcp;
    QString host;
    quint16 port = 0;
};

// True when the text names a network device server rather than a device path.
bool IsNetworkAddress(const QString& text);

// Reads "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (HOST a name, an IPv4 address or an IPv6
// address in brackets). On failure returns nothing and sets *why to the reason.
std::optional<NetworkAddress> ParseNetworkAddress(const QString& text, QString* why);

// The line of a network device server, read and written as the serial port is. For rfc2217
// the open negotiates the COM-port option and sets the line settings on the server's serial
// port, checking each reply; data bytes are escaped and unescaped on the way. Opening waits
// for the server, bounded in time; everything after it runs from the event loop.
class NetworkLink : public QIODevice {
    Q_OBJECT

  public:
    explicit NetworkLink(QObject* parent = nullptr);
    ~NetworkLink() override;

    // Connects, and for rfc2217 sets the line. `name` heads the messages ("tcp://host:4001").
    // Throws SerialError naming the address and the cause; the link is closed then.
    void open(const NetworkAddress& address, const LineSettings& settings, const QString& name);
    void close() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForBytesWritten(int msecs) override;
    // Drops every received byte not yet read, and asks an rfc2217 server to drop its own.
    void discardInput();

    // How long the open waits for the connection and for each reply of the server.
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kReplyTimeoutMs = 3000;

  signals:
    // The link ended by itself: the server closed it, or it went silent. `reason` completes
    // "… was closed when …".
    void linkLost(const QString& reason);

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    using QIODevice::open;  // a link opens only with its address, above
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

    void connectSocket(const NetworkAddress& address);
    void negotiateComPort(const LineSettings& settings);
    void waitFor(const std::function<bool()>& done, const QString& what);
    void readSocket();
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
    QByteArray received_;
    Option options_[256];
    // The COM-port settings asked for and the server's answers, by command code.
    QByteArray asked_[5];
    std::optional<QByteArray> answered_[5];
};

}  // namespace kvl
