// The window against a router on a real serial line: a pseudo-terminal pair whose far end the
// test reads and writes as the router would.
#include <QSignalSpy>
#include <QTest>

#include "HexDump.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

using SerialPathTest = LineTest;

TEST_F(SerialPathTest, LeitchTakeGoesOutByteForByte) {
    openPort();
    EXPECT_EQ(router->lineSettings(), "9600,N,8,1");
    click("cmdTake");
    const ByteString expected =
        Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x30, 0x2C, 0x30, 0x0D});
    EXPECT_EQ(HexDump(router->read(expected.size())), HexDump(expected));
    EXPECT_EQ(label("lblTXHex")->text(), "40  20  58  3A  30  31  32  2F  30  2C  30  D  ");
    EXPECT_EQ(label("lblTX")->text(), QString::fromUtf8("@ X:012/0,0\u266A"));
    EXPECT_TRUE(statusLine().isEmpty());
    EXPECT_EQ(router->readFor(100), "") << "Take must write the frame once";
}

TEST_F(SerialPathTest, ApplyOpensWithTheChosenSettingsAndReopens) {
    openPort();
    list("cmbRate")->setCurrentIndex(8);
    list("cmbParity")->setCurrentIndex(2);
    list("cmbSize")->setCurrentIndex(1);
    list("cmbStop")->setCurrentIndex(2);
    openPort();  // with the port open: closes it, then opens with the new settings
    // A pseudo-terminal always reads back 8 data bits without parity (the kernel forces
    // them), so only the baud rate and the stop bits show on this line.
    EXPECT_EQ(router->lineSettings(), "38400,N,8,2");
    list("cmbRate")->setCurrentIndex(0);
    list("cmbStop")->setCurrentIndex(0);
    openPort();
    EXPECT_EQ(router->lineSettings(), "300,N,8,1");
    list("cmbRate")->setCurrentIndex(10);  // after 38400: 57600, then 115200
    openPort();
    EXPECT_EQ(router->lineSettings(), "115200,N,8,1");
    for (const char* name :
         {"cmdTake", "cmdLock", "cmdUnlock", "cmdQuery", "cmdGet", "cmdClear", "cmdDecode"}) {
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(check("chkAuto")->isEnabled());
}

TEST_F(SerialPathTest, GetShowsWhatTheRouterSentThreeWays) {
    openPort();
    routerSends(Bytes({0x10, 0x02, 0x41, 0x10, 0x03}));
    click("cmdGet");
    EXPECT_EQ(window->received(), Bytes({0x10, 0x02, 0x41, 0x10, 0x03}));
    EXPECT_EQ(label("lblRXHex")->text(), "10  2  41  10  3  ");
    const QString glyphs = QString::fromUtf8("\u25BA\u263BA\u25BA\u2665");
    EXPECT_EQ(label("lblRX")->text(), glyphs);
    EXPECT_EQ(edit("txtRX")->text(), glyphs);

    click("cmdGet");  // nothing new: all four empty
    EXPECT_TRUE(window->received().empty());
    EXPECT_TRUE(label("lblRX")->text().isEmpty());
    EXPECT_TRUE(label("lblRXHex")->text().isEmpty());
    EXPECT_TRUE(edit("txtRX")->text().isEmpty());
}

TEST_F(SerialPathTest, ClearDiscardsWhatWaitsAndKeepsTheLastAnswer) {
    openPort();
    routerSends("OLD");
    click("cmdGet");
    routerSends(Bytes({0x00, 0xFF, 0x7F}));
    click("cmdClear");
    EXPECT_TRUE(label("lblRX")->text().isEmpty());
    EXPECT_TRUE(label("lblRXHex")->text().isEmpty());
    EXPECT_EQ(edit("txtRX")->text(), "OLD");
    EXPECT_EQ(window->received(), "OLD");

    routerSends("NEW");
    click("cmdGet");
    EXPECT_EQ(window->received(), "NEW");
    EXPECT_EQ(label("lblRXHex")->text(), "4E  45  57  ");
}

TEST_F(SerialPathTest, AckWritesDleAckAndLeavesTheTransmitPanel) {
    openPort();
    click("cmdTake");
    router->read(12);
    const QString sentHex = label("lblTXHex")->text();
    click("Command1");
    EXPECT_EQ(HexDump(router->read(2)), "10  6  ");
    EXPECT_EQ(label("lblTXHex")->text(), sentHex);
}

TEST_F(SerialPathTest, ApplyOnAMissingDeviceShowsTheErrorBox) {
    list("cmbPort")->setCurrentIndex(71);
    const QString error = apply();
    EXPECT_TRUE(error.contains("Port 72 (/dev/kvl-test-no-such-port-72)")) << error.toStdString();
    EXPECT_TRUE(error.contains("no such device")) << error.toStdString();
    EXPECT_EQ(label("lblPort")->text(), "Closed");
    EXPECT_FALSE(button("cmdTake")->isEnabled());
    EXPECT_FALSE(check("chkAuto")->isEnabled());
}

// termios has no 1.5 stop bits; the port must not quietly run with 1.
TEST_F(SerialPathTest, OneAndAHalfStopBitsFailWhereThePlatformCannotDoThem) {
    openPort();
    list("cmbRate")->setCurrentIndex(8);
    list("cmbParity")->setCurrentIndex(2);
    list("cmbSize")->setCurrentIndex(0);
    list("cmbStop")->setCurrentIndex(1);
    const QString error = apply();
#ifdef Q_OS_WIN
    EXPECT_EQ(error, "");
#else
    EXPECT_TRUE(error.contains("\"38400,E,6,1.5\"")) << error.toStdString();
    EXPECT_TRUE(error.contains("1.5 stop bits")) << error.toStdString();
    EXPECT_TRUE(error.contains("Port 1 (" + portOneDevice + ")")) << error.toStdString();
    EXPECT_FALSE(window->comm().isOpen());
    EXPECT_EQ(label("lblPort")->text(), "Closed");
#endif
}

TEST_F(SerialPathTest, WritesThatCannotReachTheLineAreReportedNotShown) {
    click("cmdTake");  // first second: Take is enabled but the port is closed
    EXPECT_TRUE(label("lblTX")->text().isEmpty());
    EXPECT_TRUE(statusLine().contains("Take not sent")) << statusLine().toStdString();
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    EXPECT_TRUE(statusLine().contains("Ack not sent")) << statusLine().toStdString();

    EXPECT_TRUE(label("lblTX")->text().isEmpty());
}

// Whatever closes the port, Auto Take stops at the next tick instead of stepping on.
TEST_F(SerialPathTest, ClosingThePortStopsAutoTake) {
    openPort();
    list("cmbSRC")->setCurrentIndex(4);
    check("chkAuto")->setChecked(true);
    window->comm().setIsOpen(false);
    window->timePortTick();
    EXPECT_FALSE(check("chkAuto")->isChecked());
    EXPECT_FALSE(check("chkAuto")->isEnabled());
    window->timeAutoTick();
    EXPECT_EQ(list("cmbSRC")->currentIndex(), 4) << "Auto Take stepped on a closed port";
    EXPECT_EQ(statusLine(), "Auto Take stopped: port 1 (" + portOneDevice +
                                ") is not open. Press Apply to open it, then check Auto Take to "
                                "start it again.");
    EXPECT_TRUE(label("lblTX")->text().isEmpty());
}

TEST_F(SerialPathTest, AutoTakeTakesTheNextSourceEachTick) {
    openPort();
    list("cmbSRC")->setCurrentIndex(63);
    check("chkAuto")->setChecked(true);
    window->timeAutoTick();
    EXPECT_EQ(router->read(12), "@ X:012/0,40\r");  // source 65 is 40 hex on the wire
    window->timeAutoTick();
    EXPECT_EQ(router->read(11), "@ X:012/0,0\r");
}

TEST_F(SerialPathTest, UnpluggingClosesThePortAndApplyReopensIt) {
    openPort();
    QSignalSpy lost(&window->comm(), &SerialComm::portLost);
    router->closeRouterEnd();
    ASSERT_TRUE(lost.wait(3000)) << "the lost line was not noticed";
    // Port Status and the commands follow at once, not at the next tick.
    EXPECT_EQ(label("lblPort")->text(), "Closed");
    EXPECT_FALSE(button("cmdTake")->isEnabled());
    window->timePortTick();
    EXPECT_EQ(label("lblPort")->text(), "Closed");
    EXPECT_TRUE(statusLine().contains("unplugged")) << statusLine().toStdString();
    EXPECT_FALSE(button("cmdTake")->isEnabled());

    router = makeRouter();  // the adapter is back
    openPort();
    click("cmdTake");
    EXPECT_EQ(router->read(12), "@ X:012/0,0\r");
}

// Auto Take running when the adapter is unplugged: it stops, says so, and after the adapter
// is back and Apply is pressed nothing goes out until the operator checks it again.
TEST_F(SerialPathTest, AutoTakeStopsWhenTheLineIsLostAndStaysStoppedAfterApply) {
    openPort();
    list("cmbSRC")->setCurrentIndex(1);
    check("chkAuto")->setChecked(true);
    window->timeAutoTick();
    EXPECT_EQ(router->read(11), "@ X:012/0,2\r");

    QSignalSpy lost(&window->comm(), &SerialComm::portLost);
    router->closeRouterEnd();
    ASSERT_TRUE(lost.wait(3000)) << "the lost line was not noticed";
    EXPECT_FALSE(check("chkAuto")->isChecked());
    EXPECT_TRUE(statusLine().startsWith("Auto Take stopped.")) << statusLine().toStdString();
    EXPECT_TRUE(statusLine().contains("unplugged")) << statusLine().toStdString();
    for (int tick = 0; tick < 3; ++tick) window->timeAutoTick();
    window->timePortTick();
    EXPECT_FALSE(check("chkAuto")->isEnabled());

    router = makeRouter();  // the adapter is back
    openPort();
    for (int tick = 0; tick < 3; ++tick) window->timeAutoTick();
    EXPECT_EQ(router->readFor(300), "") << "Auto Take switched the router unasked";
    EXPECT_EQ(list("cmbSRC")->currentIndex(), 2) << "the source stepped while stopped";
}

TEST_F(SerialPathTest, ApplyStopsARunningAutoTake) {
    openPort();
    check("chkAuto")->setChecked(true);
    EXPECT_EQ(apply(), "");
    EXPECT_FALSE(check("chkAuto")->isChecked());
    EXPECT_EQ(statusLine(), "Opened port 1 (" + portOneDevice +
                                ") at 9600,N,8,1. Auto Take stopped by Apply. Check Auto Take to "
                                "start it again.");
    window->timeAutoTick();
    EXPECT_EQ(router->readFor(200), "");
}

// The Error box names the port that did not open; the status line says Auto Take stopped too.
TEST_F(SerialPathTest, ApplyThatFailsSaysItStoppedAutoTake) {
    openPort();
    check("chkAuto")->setChecked(true);
    list("cmbPort")->setCurrentIndex(1);  // port 2: no such device
    EXPECT_TRUE(apply().contains("/dev/kvl-test-no-such-port-2"));
    EXPECT_FALSE(check("chkAuto")->isChecked());
    EXPECT_EQ(statusLine(), "Auto Take stopped by Apply. Check Auto Take to start it again.");
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

TEST_F(SerialPathTest, ApplyOnAPortInUseSaysSo) {
    SerialComm otherProgram;
    otherProgram.setDevice(portOneDevice);
    otherProgram.setLineSettings("9600,N,8,1");
    otherProgram.setIsOpen(true);
    const QString error = apply();
    EXPECT_TRUE(error.contains("Port 1 (" + portOneDevice + ")")) << error.toStdString();
    EXPECT_TRUE(error.contains("in use by another program")) << error.toStdString();
    EXPECT_EQ(label("lblPort")->text(), "Closed");
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// A router that stops reading while Auto Take keeps taking: the line is slow, not gone. The
// port stays open and the operator is told why frames are held back.
TEST_F(SerialPathTest, ALineThatCannotKeepUpStaysOpen) {
    openPort();
    chooseProtocol(ProtocolId::ProBell);
    setLevels("11111111");  // 88 bytes a take
    check("chkAuto")->setChecked(true);
    for (int tick = 0; tick < 3000 && !statusLine().contains("not keeping up"); ++tick) {
        window->timeAutoTick();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(statusLine().contains("is not keeping up")) << statusLine().toStdString();
    EXPECT_TRUE(statusLine().contains("at 9600 baud")) << statusLine().toStdString();
    EXPECT_TRUE(window->comm().isOpen());
    window->timePortTick();
    EXPECT_EQ(label("lblPort")->text(), "Open");

    check("chkAuto")->setChecked(false);
    router->readFor(300);  // the router catches up; the next Take goes out again
    chooseProtocol(ProtocolId::Leitch);
    setLevels("11100000");
    list("cmbSRC")->setCurrentIndex(0);
    click("cmdTake");
    EXPECT_EQ(router->read(12), "@ X:012/0,0\r");
    EXPECT_TRUE(statusLine().isEmpty()) << statusLine().toStdString();
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// Take used as a trigger for timing a crosspoint switch: the frame is on the line when the
// click returns, before the event loop turns once.
TEST_F(SerialPathTest, ACommandClickPutsTheFrameOnTheLineAtOnce) {
    openPort();
    router->setWhileWaiting({});  // no event loop while the router reads
    const ByteString take = "@ X:012/0,0\r";
    click("cmdTake");
    EXPECT_EQ(router->read(take.size(), 2000), take);
    EXPECT_EQ(label("lblTX")->text(), QString::fromUtf8("@ X:012/0,0\u266A"))
        << "the panel shows the frame in the same click";

    chooseProtocol(ProtocolId::GvgByName);  // every command has a frame
    for (const char* name : {"cmdLock", "cmdUnlock", "cmdQuery"}) {
        QTest::mouseClick(button(name), Qt::LeftButton);
        EXPECT_FALSE(router->read(1, 2000).empty()) << name << " waited for the event loop";
        router->readFor(50);
    }
    EXPECT_FALSE(button("cmdQuery")->isDown());
}

}  // namespace
}  // namespace kvl::test
