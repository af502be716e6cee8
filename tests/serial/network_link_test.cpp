// Network device servers through the serial component: a real ser2net on loopback with a
// pseudo-terminal behind it in raw and rfc2217 modes, and scripted servers for the replies
// ser2net never gives (a refused option, a wrong baud rate, silence, a chatty greeting).
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "DeviceServer.h"
#include "FaultOf.h"
#include "NetworkAddress.h"
#include "Pty.h"
#include "Ser2Net.h"
#include "SerialComm.h"
#include "Telnet.h"

namespace kvl {
namespace {

using test::ComPortScript;
using test::PtyPair;
using test::ScriptedServer;
using test::Ser2Net;

QByteArray Qt(const ByteString& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

using test::FaultOf;

// The baud rate and the stop bits of a settings text: what a pseudo-terminal keeps.
std::string BaudAndStopBits(const std::string& settings) {
    return settings.substr(0, settings.find(',')) + settings.substr(settings.rfind(','));
}

// An NVision Take (it begins with FF), then bytes a Telnet link must not touch: FF FF, a CR
// followed by NUL, and a lone NUL.
const ByteString kFrame = Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x01, 0x00, 0x01,
                                 0x15, 0xFF, 0xFF, 0x0D, 0x00, 0x00, 0x0D, 0x0A});
const ByteString kAnswer = Bytes({0xFF, 0x72, 0x0D, 0x00, 0xFF, 0xFF, 0xFA, 0xF0, 0x0D});

class Ser2NetTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
        router().setWhileWaiting([] { QCoreApplication::processEvents(); });
    }
    bool rfc2217() const { return GetParam(); }
    QString address() const { return rfc2217() ? server.rfc2217Address() : server.rawAddress(); }
    PtyPair& router() { return rfc2217() ? server.rfc2217Router() : server.rawRouter(); }
    void open(const char* settings = "9600,N,8,1") {
        comm.setDevice(address());
        comm.setLineSettings(QString::fromLatin1(settings));
        comm.setIsOpen(true);
        ASSERT_TRUE(comm.isOpen());
    }
    // Waits until the component holds `count` received bytes.
    bool waitForReceived(qsizetype count) {
        return QTest::qWaitFor([&] { return comm.pendingInputCount() >= count; }, 10000);
    }

    Ser2Net server;
    SerialComm comm;
};

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, Ser2NetTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Rfc2217" : "RawTcp"; });

TEST_P(Ser2NetTest, FramesPassByteExactBothWays) {
    open();
    comm.sendText(kFrame);
    EXPECT_EQ(Qt(router().read(kFrame.size(), 10000)).toHex(' '), Qt(kFrame).toHex(' '));
    EXPECT_EQ(Qt(router().readFor(200)).toHex(' '), "") << "every FF goes out once";

    router().write(kAnswer);
    ASSERT_TRUE(waitForReceived(static_cast<qsizetype>(kAnswer.size())));
    QTest::qWait(100);  // nothing more may follow: a doubled FF would
    EXPECT_EQ(Qt(comm.receivedText()).toHex(' '), Qt(kAnswer).toHex(' '));
}

TEST_P(Ser2NetTest, AStoppedServerClosesThePortAsAnUnpluggedAdapter) {
    open();
    QSignalSpy lost(&comm, &SerialComm::portLost);
    server.stop();
    ASSERT_TRUE(lost.wait(15000) || lost.count() == 1);
    const QString description = lost.at(0).at(0).toString();
    EXPECT_TRUE(description.contains(address())) << description.toStdString();
    EXPECT_TRUE(description.contains("the device server closed the link"))
        << description.toStdString();
    EXPECT_FALSE(comm.isOpen());
    const auto [kind, message] = FaultOf([&] { comm.sendText(kFrame); });
    EXPECT_EQ(kind, SerialFault::NotOpen);
    EXPECT_TRUE(message.contains("closed when the device server closed the link"))
        << message.toStdString();
}

// ser2net puts the pseudo-terminal back to 38400 baud once the client leaves, so the line
// is read while the port is open, with rates other than 38400.
TEST(Ser2NetLine, Rfc2217SetsTheLineOnTheServersPort) {
    Ser2Net server;
    if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
    PtyPair& router = server.rfc2217Router();
    SerialComm comm;
    comm.setDevice(server.rfc2217Address());
    for (const char* settings : {"115200,N,8,2", "57600,N,8,1", "1200,E,7,2"}) {
        SCOPED_TRACE(settings);
        comm.setLineSettings(QString::fromLatin1(settings));
        comm.setIsOpen(true);
        EXPECT_EQ(BaudAndStopBits(router.lineSettings()), BaudAndStopBits(settings));
        comm.sendText(kFrame);  // the line still carries frames after the settings
        router.setWhileWaiting([] { QCoreApplication::processEvents(); });
        EXPECT_EQ(router.read(kFrame.size(), 10000), kFrame);
        comm.setIsOpen(false);
        // ser2net takes the next client once it let go of the device, which puts the line
        // back to 38400 baud.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return router.lineSettings().rfind("38400,", 0) == 0; }, 10000));
    }
}

TEST(NetworkAddresses, MalformedOnesAreRefusedWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"tcp://", "needs a host and a port, such as tcp://192.0.2.10:4001"},
        {"tcp://host", "names no port"},
        {"tcp://host:", "names no port: add the device server's TCP port, such as tcp://host:4001"},
        {"rfc2217://[fe80::1]/", "such as rfc2217://[fe80::1]:4001"},
        {"tcp://:4001", "needs a host and a port"},
        {"rfc2217://host:99999",
         "the port \"99999\" of \"rfc2217://host:99999\" is not a TCP port number 1 to 65535"},
        {"rfc2217://host:0", "is not a TCP port number"},
        {"tcp://host:40x1", "is not a TCP port number"},
        {"rfc2217://[::1:4001", "opens a [ it does not close"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        SerialComm comm;
        comm.setDevice(QString::fromLatin1(text));
        const auto [kind, message] = FaultOf([&] { comm.setIsOpen(true); });
        EXPECT_EQ(kind, SerialFault::Address);
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(text) + " cannot be opened: "))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(reason))) << message.toStdString();
        EXPECT_FALSE(comm.isOpen());
    }
    QString why;
    const auto v6 = ParseNetworkAddress(QStringLiteral("rfc2217://[::1]:2001"), &why);
    ASSERT_TRUE(v6) << why.toStdString();
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 2001);
}

TEST(NetworkAddresses, NothingListeningIsARefusedConnection) {
    for (const char* scheme : {"tcp", "rfc2217"}) {
        const QString address = QStringLiteral("%1://127.0.0.1:%2")
                                    .arg(QLatin1String(scheme))
                                    .arg(test::FreeLoopbackPort());
        SerialComm comm;
        comm.setDevice(address);
        const auto [kind, message] = FaultOf([&] { comm.setIsOpen(true); });
        EXPECT_EQ(kind, SerialFault::OpenFailed);
        EXPECT_EQ(message, QStringLiteral("%1 cannot be opened: 127.0.0.1 refused the connection: "
                                          "no device server listens on port %2 there.")
                               .arg(address, address.section(':', -1)));
    }
}

TEST(ComPortReplies, ARefusalOrAWrongValueIsAnErrorNeverASilentWrongLine) {
    struct Case {
        const char* name;
        bool refuseOption;
        std::function<QByteArray(unsigned char, const QByteArray&)> answer;
        SerialFault kind;
        const char* words;
    };
    const auto nineThousand = [](unsigned char command, const QByteArray& value) {
        return command == 1 ? QByteArray::fromHex("00002580") : value;
    };
    const auto oneStop = [](unsigned char command, const QByteArray& value) {
        return command == 4 ? QByteArray(1, 1) : value;
    };
    const Case cases[] = {
        {"option refused", true, nullptr, SerialFault::SettingsRefused,
         "cannot be opened: the device server refuses the COM-port option (RFC 2217)"},
        {"baud rate", false, nineThousand, SerialFault::SettingsRefused,
         "cannot use the settings \"115200,N,8,2\": the device server set the baud rate 9600 "
         "instead of the baud rate 115200."},
        {"stop bits", false, oneStop, SerialFault::SettingsRefused,
         "the device server set 1 stop bits instead of 2 stop bits."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPortScript script{{}, c.answer, c.refuseOption};
        ScriptedServer server(script.script());
        SerialComm comm;
        comm.setDevice(server.address());
        comm.setLineSettings(QStringLiteral("115200,N,8,2"));
        const auto [kind, message] = FaultOf([&] { comm.setIsOpen(true); });
        EXPECT_EQ(kind, c.kind);
        EXPECT_TRUE(message.startsWith(server.address())) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.words))) << message.toStdString();
        EXPECT_FALSE(comm.isOpen());
    }
}

// One wait bounds the whole open: a server that is silent, one that never takes the
// connection, and one that answers every reply in time for a wait per reply but is too slow
// for them all.
TEST(ComPortReplies, TheWholeOpenIsBoundedByOneWait) {
    ScriptedServer silent([](const QByteArray&) { return QByteArray(); });
    test::UnansweredPort unanswered;
    ComPortScript answering;
    const ScriptedServer::Script eachAnswer = answering.script();
    // The option replies come together, then each setting's reply 1.2 s after the one before.
    ScriptedServer slow(
        [eachAnswer](const QByteArray& heard) {
            ScriptedServer::Answer answer = eachAnswer(heard);
            if (heard.contains(telnet::Command(telnet::kWill, telnet::kOptionComPort))) {
                answer.pieces = {answer.pieces.join()};
            }
            return answer;
        },
        1200);
    const std::pair<QString, QString> cases[] = {
        {silent.address(),
         "the device server did not answer about the COM-port option within 5 s."},
        {unanswered.address(), "127.0.0.1 did not answer within 5 s."},
        {slow.address(), "the device server did not answer about the stop size within 5 s."},
    };
    // Opened side by side, as the event loop lets them: the wait is one for all three.
    std::vector<std::unique_ptr<SerialComm>> comms;
    std::vector<std::optional<SerialError>> failures(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto& comm = comms.emplace_back(std::make_unique<SerialComm>());
        comm->setDevice(cases[i].first);
        QObject::connect(comm.get(), &SerialComm::openFailed,
                         [&failures, i](const SerialError& error) { failures[i] = error; });
        comm->startOpening();
        EXPECT_TRUE(comm->isOpening());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(comms.begin(), comms.end(),
                               [](const auto& comm) { return !comm->isOpening(); });
        },
        30000));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [address, cause] = cases[i];
        SCOPED_TRACE(address.toStdString());
        ASSERT_TRUE(failures[i].has_value());
        EXPECT_EQ(failures[i]->kind(), SerialFault::OpenFailed);
        EXPECT_EQ(failures[i]->description(), address + " cannot be opened: " + cause);
        EXPECT_FALSE(comms[i]->isOpen());
    }
}

// A server greets with options of its own, commands and data; the client declines what it
// does not do (an echo would send the frames back), and the data comes through clean.
TEST(ComPortReplies, TheServersOwnCommandsAreAnsweredAndNeverReachTheLine) {
    using namespace telnet;
    ComPortScript script;
    script.greeting = Command(kWill, kOptionEcho) + Command(kDo, 24) + QByteArray("\xFF\xF1", 2) +
                      QByteArray("\xFF\xFF\x01", 3) + QByteArray("\xFF\xF6", 2);
    ScriptedServer server(script.script());
    SerialComm comm;
    comm.setDevice(server.address());
    comm.setIsOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.pendingInputCount() >= 2; }, 10000));
    EXPECT_EQ(Qt(comm.receivedText()).toHex(' '), "ff 01");
    const QByteArray heard = server.heard();
    EXPECT_TRUE(heard.contains(Command(kDont, kOptionEcho))) << heard.toHex(' ').toStdString();
    EXPECT_TRUE(heard.contains(Command(kWont, 24))) << heard.toHex(' ').toStdString();
    // The COM-port settings went out, the flow-control one too, none waited on.
    EXPECT_TRUE(heard.contains(QByteArray::fromHex("fffa2c0100002580fff0")))
        << heard.toHex(' ').toStdString();
    EXPECT_TRUE(heard.contains(QByteArray::fromHex("fffa2c0501fff0")));
}

// A stray IAC SB from the server would swallow the rest of the stream: the bytes before it
// are delivered, and the link ends naming the cause.
TEST(ComPortReplies, UnreadableTelnetFramingEndsTheLinkWithItsReason) {
    using namespace telnet;
    ComPortScript comPort;
    ScriptedServer::Script negotiate = comPort.script();
    const QByteArray before("0123456789");
    ScriptedServer server([&](const QByteArray& heard) {
        if (!heard.contains("frame")) return negotiate(heard);
        return ScriptedServer::Answer(before + QByteArray("\xFF\xFA", 2) + QByteArray(380, 'x'));
    });
    SerialComm comm;
    comm.setDevice(server.address());
    comm.setIsOpen(true);
    QSignalSpy lost(&comm, &SerialComm::portLost);
    ByteString received;
    QObject::connect(&comm, &SerialComm::bytesArrived, [&] { received += comm.receivedText(); });
    comm.sendText("frame");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() > 0; }, 10000));
    received += comm.receivedText();
    EXPECT_EQ(received, "0123456789");
    const QString description = lost.at(0).at(0).toString();
    EXPECT_TRUE(description.startsWith(server.address() + " was closed: the device server sent "
                                                          "a Telnet subnegotiation (IAC SB) "
                                                          "longer than 64 bytes"))
        << description.toStdString();
    EXPECT_FALSE(comm.isOpen());
}

// A server that floods requests and never reads the answers would have them pile up without
// end: the link ends, naming the cause.
TEST(ComPortReplies, RequestsFromAServerThatDoesNotReadAreBounded) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    ::bind(listener, reinterpret_cast<sockaddr*>(&where), size);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0) return;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        QByteArray requests;
        for (int i = 0; i < 4096; ++i) requests += telnet::Command(telnet::kDo, 99);
        while (!stop) {
            pollfd room{client, POLLOUT, 0};
            if (::poll(&room, 1, 50) <= 0) continue;
            if (::send(client, requests.constData(), requests.size(), MSG_NOSIGNAL) < 0 &&
                errno != EAGAIN) {
                break;
            }
        }
        ::close(client);
    });
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(ntohs(where.sin_port));
    SerialComm comm;
    comm.setDevice(address);
    const auto [kind, message] = FaultOf([&] { comm.setIsOpen(true); });
    stop = true;
    flood.join();
    ::close(listener);
    EXPECT_EQ(kind, SerialFault::OpenFailed);
    EXPECT_TRUE(message.startsWith(address + " cannot be opened: the device server sent Telnet "
                                             "requests without reading the answers"))
        << message.toStdString();
}

// A server that takes the connection but stops reading the line: the frames back up, the
// system gives up on them, and the message says so rather than quoting the socket layer.
TEST(NetworkLine, AServerThatStoppedReadingIsNamedAsSuch) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int smallWindow = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &smallWindow, sizeof smallWindow);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    ::bind(listener, reinterpret_cast<sockaddr*>(&where), size);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0) return;
        const int client = ::accept(listener, nullptr, nullptr);
        while (!stop) ::usleep(10000);  // never reads
        ::close(client);
    });
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(where.sin_port));
    SerialComm comm;
    comm.setDevice(address);
    comm.setIsOpen(true);
    QSignalSpy lost(&comm, &SerialComm::portLost);
    // Frames as fast as the component takes them, until the link is given up.
    const ByteString frame(1000, 'x');
    for (int i = 0; i < 100000 && lost.isEmpty(); ++i) {
        try {
            comm.sendText(frame);
        } catch (const SerialError&) {
            // the backlog is full: wait for it
        }
        QTest::qWait(1);
    }
    stop = true;
    server.join();
    ::close(listener);
    ASSERT_EQ(lost.count(), 1);
    const QString description = lost.at(0).at(0).toString();
    EXPECT_TRUE(description.startsWith(address + " was closed: the device server stopped "
                                                 "reading: "))
        << description.toStdString();
}

}  // namespace
}  // namespace kvl
