// The window on a serial device server: port 1 resolves to a real ser2net's rfc2217 port on
// loopback, with a pseudo-terminal behind it playing the router.
#include <QSignalSpy>
#include <QTest>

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

}  // namespace
}  // namespace kvl::test
