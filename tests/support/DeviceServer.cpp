/*
 * Runs small TCP servers on the loopback address for tests of network serial links. One thread
 * takes a single client, hands each read to a script and sends back the pieces the script returns;
 * the test's thread learns of this through atomic flags and a byte log under a mutex. The COM-port
 * script is such a script: it feeds the reads to a Telnet reader, whose callbacks queue the
 * replies, then returns the queue as the answer. A separate listener keeps its backlog full and
 * finds clients that are still trying to connect in the system's TCP table.
 */
#include "DeviceServer.h"

#include <QFile>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "Telnet.h"

namespace kvl::test {

namespace {

// A listening socket on 127.0.0.1 at a port the system picks, with `backlog`.
int Listen(int backlog, quint16& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick one; getsockname then
    // reads back the number it chose.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    ::bind(fd, reinterpret_cast<sockaddr*>(&where), size);
    ::listen(fd, backlog);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    port = ntohs(where.sin_port);
    return fd;
}

QString Address(const char* scheme, quint16 port) {
    return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
}

}  // namespace

ScriptedServer::ScriptedServer(Script script, int pauseMs)
    : script_(std::move(script)), pauseMs_(pauseMs) {
    // Listening comes before the thread starts, so the port is known and a client can connect as
    // soon as the constructor returns.
    listener_ = Listen(1, port_);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
    // The thread looks at the flag between polls of 20 ms and pause steps of 10 ms, so the join
    // waits for it to notice. The listener is closed after the join because the thread may still
    // be polling it.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

QString ScriptedServer::address(const char* scheme) const {
    return Address(scheme, port_);
}

QByteArray ScriptedServer::heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
}

bool ScriptedServer::pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !stop_;
}

void ScriptedServer::serve() {
    int client = -1;
    while (!stop_ && client < 0) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Stopped before a client came: connected_ and ended_ both stay false.
    if (client < 0) return;
    connected_ = true;
    // True while the link stays up.
    auto answer = [&](const Answer& what) {
        for (const QByteArray& piece : what.pieces) {
            if (pauseMs_ > 0 && !pause(pauseMs_)) return false;
            // MSG_NOSIGNAL turns a write to a link the client has closed into an error return;
            // without it SIGPIPE would end the whole test program.
            if (::send(client, piece.constData(), static_cast<size_t>(piece.size()), MSG_NOSIGNAL) <
                0) {
                return false;
            }
        }
        return !what.close;
    };
    // The first call hears nothing, so a script can greet the client or close the link before the
    // client has sent a byte.
    bool up = answer(script_({}));
    while (up && !stop_) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        const QByteArray chunk(buffer, static_cast<qsizetype>(n));
        {
            // The lock covers the append alone, so a script may itself call heard(). The bytes are
            // logged before the answer goes out: a client that has its reply finds its request in
            // the log.
            std::lock_guard<std::mutex> lock(mutex_);
            heard_ += chunk;
        }
        up = answer(script_(chunk));
    }
    ::close(client);
    ended_ = true;
}

ScriptedServer::Script ComPortScript::script() {
    // The reader is shared because std::function copies its callable, and each copy must go on
    // from the same parse state when a command is split between reads. The callbacks hold `this`,
    // so the ComPortScript must outlive the server that runs its script.
    auto reader = std::make_shared<telnet::Reader>(
        [this, replies = replies_](char verb, unsigned char option) {
            using namespace telnet;
            const bool comPort = option == kOptionComPort;
            if (verb == kWill) {
                replies->append(Command(comPort && refuseOption ? kDont : kDo, option));
            } else if (verb == kDo) {
                const bool ours = option == kOptionBinary || option == kOptionSuppressGoAhead;
                replies->append(Command(ours ? kWill : kWont, option));
            }
        },
        [this, replies = replies_](const QByteArray& payload) {
            if (payload.size() < 2 || payload[0] != telnet::kOptionComPort) return;
            const auto command = static_cast<unsigned char>(payload[1]);
            // The response repeats the option, adds 100 to the command and carries the value:
            // command 1 with 00 00 25 80 (9600) is answered 44 101 00 00 25 80, inside the
            // subnegotiation's framing.
            const QByteArray value = answer ? answer(command, payload.mid(2)) : payload.mid(2);
            QByteArray response;
            response.append(static_cast<char>(telnet::kOptionComPort))
                .append(static_cast<char>(command + 100))
                .append(value);
            replies->append(telnet::Subnegotiation(response));
        });
    return [this, reader](const QByteArray& heard) {
        if (heard.isEmpty()) return ScriptedServer::Answer(greeting);
        // The data bytes it returns are dropped; the reader is called for its callbacks, which
        // fill the queue copied out below.
        reader->read(heard);
        ScriptedServer::Answer out;
        out.pieces = *replies_;
        replies_->clear();
        return out;
    };
}

// A new reader starts outside any command, so pass the stream from its beginning: FF FB 01 41 FF
// FF gives 41 FF.
QByteArray TelnetData(const QByteArray& heard) {
    telnet::Reader reader([](char, unsigned char) {}, [](const QByteArray&) {});
    return reader.read(heard);
}

UnansweredPort::UnansweredPort() {
    listener_ = Listen(0, port_);
    // A backlog of 0 still takes one connection; once it holds that one, the system drops
    // every further SYN and the client waits as for a host that is not there.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port_);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&where), sizeof where);
}

UnansweredPort::~UnansweredPort() {
    ::close(filler_);
    ::close(listener_);
}

QString UnansweredPort::address(const char* scheme) const {
    return Address(scheme, port_);
}

bool UnansweredPort::called() const {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    // "sl local remote st …": a socket whose remote end is this port, in SYN_SENT (02).
    const QByteArray remote =
        QByteArray("0100007F:") + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The filler connection has the same remote end but is established, so the state tells a
        // waiting client from it. The size check passes over the blank last line.
        if (fields.size() > 3 && fields[2] == remote && fields[3] == "02") return true;
    }
    return false;
}

}  // namespace kvl::test
