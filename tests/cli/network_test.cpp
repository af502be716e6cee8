// kvlrtr-cli on a serial device server: --device takes tcp:// and rfc2217:// addresses of a
// real ser2net on loopback, and of scripted servers that are slow, silent or refuse the link.
#include <QDateTime>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <QFile>
#include <QTemporaryDir>

#include "ByteString.h"
#include "CliProcess.h"
#include "DeviceServer.h"
#include "HexDump.h"
#include "Ser2Net.h"

namespace kvl::test {
namespace {

TEST(CliNetwork, SendSetsTheLineOverRfc2217AndReadsTheAnswer) {
    Ser2Net server;
    if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
    PtyPair& router = server.rfc2217Router();
    const std::string address = server.rfc2217Address().toStdString();
    CliProcess cli({"send", "--device", address, "--settings", "57600,N,8,2", "--protocol",
                    "nvision", "--read-ms", "3000"});
    const ByteString frame = router.read(12, 10000);
    ASSERT_EQ(frame.size(), 12u);
    EXPECT_EQ(frame[0], '\xFF');
    EXPECT_NE(frame[1], '\xFF') << "the FF went out doubled";
    EXPECT_EQ(router.lineSettings(), "57600,N,8,2");
    router.write(Bytes({0xFF, 0x41}));
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("received: FF  41  \n"), std::string::npos) << result.out;
}

// A stream far larger than the buffers on its way: every byte value, 0xFF (which Telnet
// doubles) among them.
constexpr std::size_t kStreamBytes = std::size_t{16} << 20;

ByteString Pattern(std::size_t size) {
    ByteString bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// The router streams `bytes` onto its line from a thread of its own, as fast as the line
// takes them.
class Streamer {
  public:
    Streamer(int routerEnd, const ByteString& bytes)
        : thread_([this, routerEnd, &bytes] {
              // Without waiting in the write, so that the thread can always be stopped: a pty
              // may block a write past its POLLOUT.
              ::fcntl(routerEnd, F_SETFL, ::fcntl(routerEnd, F_GETFL) | O_NONBLOCK);
              std::size_t done = 0;
              while (!stop_ && done < bytes.size()) {
                  pollfd room{routerEnd, POLLOUT, 0};
                  if (::poll(&room, 1, 100) <= 0) continue;
                  const ssize_t n = ::write(routerEnd, bytes.data() + done,
                                            std::min<std::size_t>(bytes.size() - done, 65536));
                  if (n < 0 && errno != EAGAIN) break;
                  if (n > 0) done += static_cast<std::size_t>(n);
              }
          }) {}
    ~Streamer() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The bytes of monitor's JSON lines, read as they come: a line at a time from where the last
// call stopped.
class JsonBytes {
  public:
    void take(const std::string& out) {
        for (std::size_t end; (end = out.find('\n', parsed_)) != std::string::npos;
             parsed_ = end + 1) {
            const std::string key = "\"bytes\":\"";
            const std::size_t start = out.find(key, parsed_);
            if (start == std::string::npos || start > end) continue;
            for (std::size_t i = start + key.size(); i + 1 < end && out[i] != '"'; i += 3) {
                bytes_.push_back(static_cast<char>(std::stoi(out.substr(i, 2), nullptr, 16)));
            }
        }
    }
    const ByteString& bytes() const { return bytes_; }

  private:
    std::size_t parsed_ = 0;
    ByteString bytes_;
};

// Reads the program's output at a reader's own pace, pausing after every few MiB so that the
// line backs up to the device server, until `enough` holds.
bool ReadSlowly(CliProcess& cli, const std::function<bool(const std::string&)>& enough) {
    std::size_t pausedAt = 0;
    bool done = false;
    while (!done) {
        bool paused = false;
        const bool progressed = cli.waitForOutput(
            [&](const std::string& out) {
                done = enough(out);
                paused = out.size() >= pausedAt + (std::size_t{4} << 20);
                if (paused) pausedAt = out.size();
                return done || paused;
            },
            30000);
        if (!progressed) return false;
        if (paused) ::usleep(200000);
    }
    return true;
}

class CliNetworkStream : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!server_.ok()) GTEST_SKIP() << server_.failure().toStdString();
    }
    bool rfc2217() const { return GetParam(); }
    std::string address() const {
        return (rfc2217() ? server_.rfc2217Address() : server_.rawAddress()).toStdString();
    }
    PtyPair& router() { return rfc2217() ? server_.rfc2217Router() : server_.rawRouter(); }

    Ser2Net server_;
    const ByteString pattern_ = Pattern(kStreamBytes);
};

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, CliNetworkStream, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Rfc2217" : "Raw");
                         });

// A reader slower than the line holds the device server back; nothing is dropped on the way.
TEST_P(CliNetworkStream, MonitorPrintsEveryByteOfAFastStream) {
    CliProcess cli({"monitor", "--device", address(), "--format", "json"});
    ASSERT_TRUE(cli.waitForError("Watching", 10000));
    JsonBytes watched;
    {
        const Streamer streamer(router().routerEnd(), pattern_);
        EXPECT_TRUE(ReadSlowly(cli, [&](const std::string& out) {
            watched.take(out);
            return watched.bytes().size() >= pattern_.size();
        }));
    }
    cli.sendSignal(SIGTERM);
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    watched.take(result.out);
    EXPECT_EQ(watched.bytes().size(), pattern_.size());
    EXPECT_TRUE(watched.bytes() == pattern_) << "the stream came out changed";
}

TEST_P(CliNetworkStream, SendPassesOnEveryByteOfALongRawAnswer) {
    CliProcess cli(
        {"send", "--device", address(), "--ack", "--read-ms", "600000", "--format", "raw"});
    ASSERT_EQ(router().read(2, 10000), Bytes({0x10, 0x06}));
    {
        const Streamer streamer(router().routerEnd(), pattern_);
        EXPECT_TRUE(
            ReadSlowly(cli, [&](const std::string& out) { return out.size() >= pattern_.size(); }));
    }
    cli.sendSignal(SIGINT);
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.size(), pattern_.size());
    EXPECT_TRUE(result.out == pattern_) << "the answer came out changed";
}

// A raw TCP device server whose line is busy from the moment a client connects: it streams
// `bytes` at once, as fast as the client takes them, and keeps the link open.
class BusyLineServer {
  public:
    explicit BusyLineServer(const ByteString& bytes) : bytes_(bytes) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), size);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        port_ = ntohs(where.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BusyLineServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

  private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
        std::size_t done = 0;
        while (!stop_) {
            pollfd room{client, POLLOUT, 0};
            if (done == bytes_.size() || ::poll(&room, 1, 50) <= 0) {
                ::usleep(10000);
                continue;
            }
            const ssize_t n =
                ::send(client, bytes_.data() + done,
                       std::min<std::size_t>(bytes_.size() - done, 65536), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN) break;
            if (n > 0) done += static_cast<std::size_t>(n);
        }
        ::close(client);
    }

    const ByteString& bytes_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The line is streaming before the link is open: what comes while it opens waits in the
// network, not in a buffer that overflows, and the watch prints every byte.
TEST(CliNetwork, MonitorPrintsEveryByteOfALineBusyFromTheFirstMoment) {
    const ByteString pattern = Pattern(kStreamBytes);
    const BusyLineServer server(pattern);
    CliProcess cli({"monitor", "--device", server.address(), "--format", "json"});
    JsonBytes watched;
    EXPECT_TRUE(ReadSlowly(cli, [&](const std::string& out) {
        watched.take(out);
        return watched.bytes().size() >= pattern.size();
    }));
    cli.sendSignal(SIGTERM);
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    watched.take(result.out);
    EXPECT_EQ(watched.bytes().size(), pattern.size());
    EXPECT_TRUE(watched.bytes() == pattern) << "the stream came out changed";
}

// A COM-port device server that sends line bytes with its first answer and lets the settings
// wait: the bytes come while the link is still being negotiated.
class EarlyBytesServer {
  public:
    explicit EarlyBytesServer(std::string early) : early_(std::move(early)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), size);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        port_ = ntohs(where.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EarlyBytesServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // The time (UTC, ISO 8601) just before the settings were answered.
    std::string answeredAt() const { return answeredAt_; }

  private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0) return;
        const int client = ::accept(listener_, nullptr, nullptr);
        // DO COM-PORT, DO and WILL BINARY, WILL SUPPRESS-GO-AHEAD, then the line's bytes.
        const std::string greeting =
            std::string("\xFF\xFD\x2C\xFF\xFD\x00\xFF\xFB\x00\xFF\xFB\x03", 12);
        send(client, greeting + early_);
        // Until the client's system has them all, and a while for the client to read them.
        for (int unsent = 1; unsent > 0 && !stop_;) {
            ::ioctl(client, SIOCOUTQ, &unsent);
            ::usleep(10000);
        }
        ::usleep(300000);
        // The four settings, each answered with the value asked for.
        std::string heard;
        std::vector<std::string> settings;
        while (!stop_ && settings.size() < 4) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            heard.append(buffer, static_cast<std::size_t>(n));
            settings.clear();
            const std::string head("\xFF\xFA\x2C", 3);
            for (std::size_t at = heard.find(head); at != std::string::npos;
                 at = heard.find(head, at + 1)) {
                const std::size_t end = heard.find("\xFF\xF0", at);
                if (end == std::string::npos) break;
                const std::string setting = heard.substr(at + 3, end - at - 3);
                if (!setting.empty() && setting[0] >= 1 && setting[0] <= 4) {
                    settings.push_back(setting);
                }
            }
        }
        answeredAt_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        for (std::string setting : settings) {
            setting[0] = static_cast<char>(setting[0] + 100);
            send(client, std::string("\xFF\xFA\x2C", 3) + setting + "\xFF\xF0");
        }
        while (!stop_) {
            pollfd p{client, POLLIN, 0};
            char buffer[512];
            if (::poll(&p, 1, 50) > 0 && ::read(client, buffer, sizeof buffer) <= 0) break;
        }
        ::close(client);
    }
    static void send(int client, const std::string& bytes) {
        (void)!::write(client, bytes.data(), bytes.size());
    }

    std::string early_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::string answeredAt_;
    std::thread thread_;
};

// The time of the JSON line whose bytes are `hex`.
std::string TimeOfBytes(const std::string& out, const std::string& hex) {
    for (const std::string& line : Lines(out)) {
        if (line.find("\"bytes\":\"" + hex + "\"") == std::string::npos) continue;
        const std::size_t at = line.find("\"time\":\"");
        if (at != std::string::npos) return line.substr(at + 8, line.find('"', at + 8) - at - 8);
    }
    return {};
}

// Bytes that came while the COM-port option was negotiated are printed with the time they
// came, as the capture records them, not with the time the open ended.
TEST(CliNetwork, BytesDuringTheNegotiationKeepTheirOwnTime) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool untilSignal;
    };
    const Case cases[] = {
        {"monitor", {"monitor", "--format", "json"}, true},
        {"send", {"send", "--ack", "--read-ms", "300", "--format", "json"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EarlyBytesServer server("early");
        CliProcess cli(With(c.args, {"--device", server.address()}));
        if (c.untilSignal) {
            EXPECT_TRUE(cli.waitForOutput("\"bytes\":\"65 61 72 6C 79\"", 10000));
            cli.sendSignal(SIGTERM);
        }
        const CliResult result = cli.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string time = TimeOfBytes(result.out, "65 61 72 6C 79");
        ASSERT_FALSE(time.empty()) << result.out;
        EXPECT_LT(time, server.answeredAt()) << "stamped after the open ended";
    }
}

TEST(CliNetwork, AddressFaultsNameTheAddressAndTheCause) {
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    struct Case {
        std::string device;
        int exitCode;
        std::string words;
    };
    const Case cases[] = {
        {"tcp://", 2, "needs a host and a port"},
        {"tcp://host", 2, "names no port"},
        {"rfc2217://host:99999", 2, "is not a TCP port number 1 to 65535"},
        {refused, 4, refused + " cannot be opened: 127.0.0.1 refused the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const CliResult result = RunCli({"send", "--device", c.device});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Polls `done` until it holds or `timeoutMs` passed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A Take for the router behind the server: a frame the server would pass on to the line.
const std::vector<std::string> kTake = {"--protocol", "pesa-4", "--op",          "take",
                                        "--source",   "5",      "--destination", "12",
                                        "--levels",   "1,2,3"};

// Ctrl+C or SIGTERM while the port opens (the connection waited for, the COM-port option
// unanswered, a server that answers slowly) abandons the open: nothing reaches the server's
// line and the status is the signal's.
TEST(CliNetwork, AnInterruptWhileOpeningSendsNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> command;  // the --device address follows
        enum { Connecting, Unanswered, Slow } server;
    };
    const std::vector<std::string> send = With({"send"}, kTake);
    const Case cases[] = {
        {"send, connecting", send, Case::Connecting},
        {"send, COM-port option unanswered", send, Case::Unanswered},
        {"send, slow answers", With(send, {"--read-ms", "100"}), Case::Slow},
        {"monitor, connecting", {"monitor"}, Case::Connecting},
        {"monitor, slow answers", {"monitor"}, Case::Slow},
    };
    for (const Case& c : cases) {
        for (const int signalNumber : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(c.name) + (signalNumber == SIGINT ? ", SIGINT" : ", SIGTERM"));
            std::unique_ptr<UnansweredPort> unanswered;
            std::unique_ptr<ScriptedServer> server;
            ComPortScript script;
            std::string address;
            if (c.server == Case::Connecting) {
                unanswered = std::make_unique<UnansweredPort>();
                address = unanswered->address("rfc2217").toStdString();
            } else {
                server = std::make_unique<ScriptedServer>(
                    c.server == Case::Slow ? script.script()
                                           : [](const QByteArray&) { return QByteArray(); },
                    c.server == Case::Slow ? 400 : 0);
                address = server->address().toStdString();
            }
            CliProcess cli(With(c.command, {"--device", address}));
            // The signal comes once the program is under way: its connection attempt is seen,
            // or the server heard its first Telnet requests.
            ASSERT_TRUE(WaitUntil(
                [&] { return unanswered ? unanswered->called() : !server->heard().isEmpty(); }));
            cli.sendSignal(signalNumber);
            const CliResult result = cli.finish();
            EXPECT_EQ(result.exitCode, 128 + signalNumber) << result.err;
            EXPECT_NE(result.err.find("interrupted before anything was sent"), std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find(address), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
            if (server) {
                EXPECT_EQ(TelnetData(server->heard()).toHex(' '), "")
                    << "bytes went to the router's line";
            }
        }
    }
}

// A server that ends the link as soon as it took it, or right after the first bytes, refused
// it: the open fails (status 4) with what the server said, and nothing is reported sent. ser2net
// answers a second client of a busy port so.
TEST(CliNetwork, ALinkTheServerClosesAtOnceIsAnOpenFailure) {
    const std::string said =
        "the device server closed the link at once and said: Port already "
        "in use";
    const auto closeAtOnce = [](const QByteArray& heard) {
        ScriptedServer::Answer answer(heard.isEmpty() ? QByteArray("Port already in use\r\n")
                                                      : QByteArray());
        answer.close = true;
        return answer;
    };
    const auto closeSilently = [](const QByteArray&) {
        ScriptedServer::Answer answer;
        answer.close = true;
        return answer;
    };
    const auto closeOnFirstBytes = [](const QByteArray& heard) {
        ScriptedServer::Answer answer(heard.isEmpty() ? QByteArray()
                                                      : QByteArray("Port already in use\r\n"));
        answer.close = !heard.isEmpty();
        return answer;
    };
    struct Case {
        const char* name;
        ScriptedServer::Script script;
        std::string words;
        bool monitorToo;  // monitor never writes: a server that waits for bytes keeps it
    };
    const Case cases[] = {
        {"closed at once, with words", closeAtOnce, said, true},
        {"closed at once, silently", closeSilently,
         "cannot be opened: the device server closed the link at once.", true},
        {"closed on the first bytes", closeOnFirstBytes, said, false},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"send", "monitor"}) {
            if (command == "monitor" && !c.monitorToo) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            ScriptedServer server(c.script);
            const std::string address = server.address("tcp").toStdString();
            const CliResult result =
                RunCli(With(command == "send" ? With({"send"}, kTake) : std::vector{command},
                            {"--device", address}));
            EXPECT_EQ(result.exitCode, 4) << result.err;
            EXPECT_EQ(result.err.rfind("kvlrtr-cli: " + address, 0), 0u) << result.err;
            EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
        }
    }
}

TEST(CliNetwork, ABusySer2NetPortRefusesASecondClient) {
    Ser2Net server;
    if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
    for (const QString& qAddress : {server.rawAddress(), server.rfc2217Address()}) {
        const std::string address = qAddress.toStdString();
        SCOPED_TRACE(address);
        CliProcess holder({"monitor", "--device", address});
        ASSERT_TRUE(holder.waitForError("Watching " + address, 10000));
        for (const std::string command : {"send", "monitor"}) {
            SCOPED_TRACE(command);
            const CliResult result =
                RunCli(With(command == "send" ? With({"send"}, kTake) : std::vector{command},
                            {"--device", address}));
            EXPECT_EQ(result.exitCode, 4) << result.err;
            // An RFC 2217 client speaks first (its option negotiation); ser2net closes without
            // reading it, and a close with unread bytes is a reset, which can discard its words
            // before the client reads them. The refusal itself is never lost.
            const std::string refused =
                address + " cannot be opened: the device server closed the link at once";
            const bool wordsMayBeLost = qAddress == server.rfc2217Address();
            EXPECT_NE(result.err.find(wordsMayBeLost ? refused
                                                     : refused + " and said: Port already in use."),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(result.out, "");
        }
        holder.sendSignal(SIGTERM);
        EXPECT_EQ(holder.finish().exitCode, 0);
        PtyPair& router =
            qAddress == server.rawAddress() ? server.rawRouter() : server.rfc2217Router();
        EXPECT_EQ(HexDump(router.readFor(200)), "") << "the Take reached the busy line";
    }
}

// A raw TCP port runs at whatever the device server set: the banner and the capture say so
// rather than name settings that were never applied.
TEST(CliNetwork, ARawTcpPortClaimsNoLineSettings) {
    // A greeting, so that the capture records the line.
    ScriptedServer server([](const QByteArray& heard) {
        return heard.isEmpty() ? QByteArray("S:1\r") : QByteArray();
    });
    QTemporaryDir scratch;
    const QString capture = scratch.filePath("line.pcapng");
    const std::string address = server.address("tcp").toStdString();
    const CliResult result = RunCli({"monitor", "--device", address, "--settings", "38400,E,7,1",
                                     "--seconds", "0.3", "--capture", capture.toStdString()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err,
              "Watching " + address + " (raw TCP: the device server's own settings) for 0.3 s.\n");
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("raw TCP: the device server's own settings"));
    EXPECT_FALSE(bytes.contains("38400,E,7,1"));
}

}  // namespace
}  // namespace kvl::test
