// The window on a serial device server: port 1 resolves to a real ser2net's rfc2217 port on
// loopback, with a pseudo-terminal behind it playing the router.
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "DeviceServer.h"
#include "HexDump.h"
#include "Ser2Net.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

class NetworkPortTest : public LineTest {
  protected:
    void SetUp() override {
        if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
        LineTest::SetUp();
        portOneDevice = server.rfc2217Address();
        server.rfc2217Router().setWhileWaiting([] { QCoreApplication::processEvents(); });
    }

    Ser2Net server;
};

TEST_F(NetworkPortTest, ApplySetsTheServersLineTakeAndGetPassEveryByte) {
    PtyPair& line = server.rfc2217Router();
    list("cmbRate")->setCurrentIndex(10);  // 115200
    list("cmbStop")->setCurrentIndex(2);   // 2
    openPort();
    // Read while the port is open: ser2net resets the line once the client leaves.
    EXPECT_EQ(line.lineSettings(), "115200,N,8,2");

    chooseProtocol(ProtocolId::NVision);  // its frames begin with FF
    click("cmdTake");
    const QString sentHex = label("lblTXHex")->text();
    ASSERT_TRUE(sentHex.startsWith("FF  ")) << sentHex.toStdString();
    const auto sentCount = static_cast<std::size_t>(sentHex.split("  ", Qt::SkipEmptyParts).size());
    const ByteString got = line.read(sentCount, 10000);
    EXPECT_EQ(QString::fromStdString(HexDump(got)).simplified(), sentHex.simplified());
    EXPECT_EQ(line.readFor(200), "") << "the FF went out doubled";

    const ByteString answer = {'\xFF', '\xFF', 'A', '\r', '\0'};
    line.write(answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().pendingInputCount() >= 5; }, 10000));
    click("cmdGet");
    EXPECT_EQ(window->received(), answer);
}

TEST_F(NetworkPortTest, AStoppedServerClosesThePortWithTheCause) {
    openPort();
    QSignalSpy lost(&window->comm(), &SerialComm::portLost);
    server.stop();
    ASSERT_TRUE(lost.count() == 1 || lost.wait(15000)) << "the lost link was not noticed";
    window->timePortTick();
    EXPECT_EQ(label("lblPort")->text(), "Closed");
    EXPECT_TRUE(statusLine().contains(server.rfc2217Address() +
                                      ") was closed: the device server closed the link."))
        << statusLine().toStdString();
    EXPECT_FALSE(button("cmdTake")->isEnabled());
}

// Apply on a device server that does not answer returns at once: the window stays live, says
// it is connecting and keeps the commands off; Apply again stops it, and nothing was sent.
TEST_F(LineTest, ApplyAgainWhileConnectingCancelsAndNothingIsSent) {
    for (const bool takesTheConnection : {false, true}) {
        SCOPED_TRACE(takesTheConnection ? "COM-port option unanswered" : "connection unanswered");
        UnansweredPort unanswered;
        ScriptedServer silent([](const QByteArray&) { return QByteArray(); });
        portOneDevice = takesTheConnection ? silent.address() : unanswered.address();
        ModalCatcher catcher;
        QTest::mouseClick(button("cmdPort"), Qt::LeftButton);
        EXPECT_TRUE(window->comm().isOpening());
        EXPECT_EQ(statusLine(), QStringLiteral("Connecting to port 1 (%1) (Apply again to cancel).")
                                    .arg(portOneDevice));
        EXPECT_EQ(label("lblPort")->text(), "Closed");
        for (const char* command : {"cmdTake", "cmdLock", "cmdUnlock", "cmdQuery", "cmdGet"}) {
            EXPECT_FALSE(button(command)->isEnabled()) << command;
        }
        // The event loop turns while the open goes on: the server hears the Telnet requests.
        if (takesTheConnection) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.heard().isEmpty(); }, 10000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return unanswered.called(); }, 10000));
        }
        EXPECT_TRUE(window->comm().isOpening());

        click("cmdPort");
        EXPECT_FALSE(window->comm().isOpening());
        EXPECT_FALSE(window->comm().isOpen());
        EXPECT_TRUE(statusLine().startsWith(
            QStringLiteral("Stopped connecting to port 1 (%1): nothing was sent.")
                .arg(portOneDevice)))
            << statusLine().toStdString();
        EXPECT_EQ(label("lblPort")->text(), "Closed");
        EXPECT_FALSE(button("cmdTake")->isEnabled());
        EXPECT_EQ(catcher.count, 0) << catcher.text.toStdString();
        EXPECT_EQ(TelnetData(silent.heard()).toHex(' '), "");
    }
}

// A device server that closes the link as soon as it took it refused it: Apply fails in the
// Error box, quoting what the server said, as ser2net does for a second client of a busy port.
TEST_F(LineTest, ApplyOnALinkTheServerRefusesIsAnError) {
    const QString said = "the device server closed the link at once and said: Port already in use.";
    ScriptedServer refusing([](const QByteArray& heard) {
        ScriptedServer::Answer answer(heard.isEmpty() ? QByteArray("Port already in use\r\n")
                                                      : QByteArray());
        answer.close = true;
        return answer;
    });
    Ser2Net ser2net;
    std::unique_ptr<SerialComm> holder;
    QStringList addresses = {refusing.address("tcp")};
    if (ser2net.ok()) {
        holder = std::make_unique<SerialComm>();
        holder->setDevice(ser2net.rawAddress());
        holder->setIsOpen(true);
        addresses << ser2net.rawAddress();
    }
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        portOneDevice = address;
        EXPECT_EQ(apply(), address + " cannot be opened: " + said);
        EXPECT_EQ(label("lblPort")->text(), "Closed");
        EXPECT_FALSE(button("cmdTake")->isEnabled());
        EXPECT_FALSE(statusLine().startsWith("Connecting")) << statusLine().toStdString();
    }
}

// A raw TCP port runs at whatever the device server set: Apply's notice and Port Status say
// so rather than name the lists' settings, which never reached the line.
TEST_F(LineTest, ARawTcpPortClaimsNoLineSettings) {
    ScriptedServer server([](const QByteArray&) { return QByteArray(); });
    portOneDevice = server.address("tcp");
    openPort();
    const QString open = QStringLiteral("port 1 (%1) (raw TCP: the device server's own settings)")
                             .arg(portOneDevice);
    EXPECT_EQ(statusLine(), "Opened " + open + ".");
    EXPECT_EQ(label("lblPort")->toolTip(), "Open: " + open);
}

}  // namespace
}  // namespace kvl::test
