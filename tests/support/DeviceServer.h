#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kvl::test {

// A device server on 127.0.0.1, on a thread of its own, that answers as its script says: for
// the replies ser2net never gives (a refused option, a wrong baud rate, silence, slowness, a
// link closed at once). It takes one client.
class ScriptedServer {
  public:
    // What the server does after hearing something: the pieces in order, each after the
    // server's pause, then, with `close`, it ends the link.
    struct Answer {
        Answer() = default;
        Answer(const QByteArray& bytes) {  // NOLINT: a script may answer with bytes alone
            if (!bytes.isEmpty()) pieces << bytes;
        }
        QList<QByteArray> pieces;
        bool close = false;
    };
    // Called once on connection with nothing heard, then with each read.
    using Script = std::function<Answer(const QByteArray& heard)>;

    explicit ScriptedServer(Script script, int pauseMs = 0);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    quint16 port() const { return port_; }
    // "rfc2217://127.0.0.1:PORT", or with the scheme given ("tcp").
    QString address(const char* scheme = "rfc2217") const;
    // Everything the client sent so far.
    QByteArray heard();
    // Whether a client connected, and whether its link has ended.
    bool connected() const { return connected_; }
    bool ended() const { return ended_; }

  private:
    void serve();
    // Waits `ms`, or less once the server is stopping; false then.
    bool pause(int ms);

    Script script_;
    int pauseMs_ = 0;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    QByteArray heard_;
    std::thread thread_;
};

// A COM-port server that agrees to the option and to binary, and answers each setting with
// the value it asked for, or with what `answer` makes of it. Each reply is a piece of its own,
// so a pausing server gives them one at a time.
struct ComPortScript {
    QByteArray greeting;
    std::function<QByteArray(unsigned char command, const QByteArray& value)> answer;
    bool refuseOption = false;

    ScriptedServer::Script script();

    std::shared_ptr<QList<QByteArray>> replies_ = std::make_shared<QList<QByteArray>>();
};

// The data bytes among what a Telnet client sent, without its commands and subnegotiations:
// what would reach the router behind the server.
QByteArray TelnetData(const QByteArray& heard);

// A TCP port on 127.0.0.1 whose listener never accepts and whose backlog is full: a connection
// there is never answered, as to a host that is switched off.
class UnansweredPort {
  public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    quint16 port() const { return port_; }
    QString address(const char* scheme = "tcp") const;
    // Whether a client waits for its connection here (the system shows it sending its SYN).
    bool called() const;

  private:
    int listener_ = -1;
    int filler_ = -1;  // the one connection the backlog takes
    quint16 port_ = 0;
};

}  // namespace kvl::test
