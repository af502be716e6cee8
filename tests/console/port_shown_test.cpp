// The port the Comm Port box and the line-setting lists show is the port a command goes to:
// while they show another port than the one open, nothing is sent anywhere.
#include <QTest>

#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

// Port 1 is one router's line, port 2 another's.
class PortShownTest : public LineTest {
  protected:
    // The second pair and its path are ready before LineTest::SetUp runs, so a deviceFor(2) call
    // made from there on gets a real path and not an empty string.
    void SetUp() override {
        second = std::make_unique<PtyPair>();
        // The window lives on this thread too, so its events must be processed while the test
        // waits on this pair.
        second->setWhileWaiting([] { QCoreApplication::processEvents(); });
        secondDevice = QString::fromStdString(second->devicePath());
        LineTest::SetUp();
    }
    // Reverse order of SetUp: the fixture goes first, while the far end of port 2 still exists, so
    // the line is not cut under a port that is still open.
    void TearDown() override {
        LineTest::TearDown();
        second.reset();
    }
    QString deviceFor(int port) override {
        return port == 2 ? secondDevice : LineTest::deviceFor(port);
    }
    QString portOne() const { return "port 1 (" + portOneDevice + ")"; }
    QString portTwo() const { return "port 2 (" + secondDevice + ")"; }
    // Neither router received anything.
    void expectNothingSent(const char* what) {
        // Both ends are read because a frame could go wrong either way: to the port still open or
        // to the one merely shown.
        EXPECT_EQ(router->readFor(150), "") << what << " reached the open port";
        EXPECT_EQ(second->readFor(50), "") << what << " reached the port shown";
    }

    std::unique_ptr<PtyPair> second;
    QString secondDevice;
};

TEST_F(PortShownTest, ApplySaysWhatItOpenedAndPortStatusNamesIt) {
    openPort();
    EXPECT_EQ(statusLine(), "Opened " + portOne() + " at 9600,N,8,1.");
    EXPECT_EQ(label("lblPort")->toolTip(), "Open: " + portOne() + " at 9600,N,8,1");

    // The index counts from 0 and entry 8 is 38400. An empty string from apply() means that no
    // error was reported.
    list("cmbRate")->setCurrentIndex(8);
    ASSERT_EQ(apply(), "");
    EXPECT_EQ(statusLine(), "Opened " + portOne() + " at 38400,N,8,1.");
    // Read from the router's end of the line, this proves the new rate took effect and not just
    // that the message says so.
    EXPECT_EQ(router->lineSettings(), "38400,N,8,1");
}

TEST_F(PortShownTest, NoCommandGoesOutWhileAnotherPortIsChosen) {
    openPort();
    list("cmbPort")->setCurrentIndex(1);  // port 2, not applied
    window->timePortTick();
    EXPECT_EQ(label("lblPort")->text(), "Open");
    const QString mismatch = " not sent. Comm Port shows " + portTwo() + ", but " + portOne() +
                             " is open: press Apply to switch.";
    // Pairs each button's object name with the word that opens its refusal, since the names alone
    // (Command1 for Ack) do not give it.
    const struct {
        const char* button;
        const char* command;
    } commands[] = {{"cmdTake", "Take"},
                    {"cmdLock", "Lock"},
                    {"cmdUnlock", "Unlock"},
                    {"cmdQuery", "Query"},
                    {"Command1", "Ack"}};
    chooseProtocol(ProtocolId::Pesa4);  // a protocol with every command
    for (const auto& [button, command] : commands) {
        click(button);
        EXPECT_EQ(statusLine(), command + mismatch);
        expectNothingSent(command);
    }
    // A refused command must not appear in the transmit panel as if it had been sent.
    EXPECT_TRUE(label("lblTX")->text().isEmpty());

    ASSERT_EQ(apply(), "");  // Apply switches: the next Take reaches the port shown
    EXPECT_EQ(statusLine(), "Opened " + portTwo() + " at 9600,N,8,1.");
    click("cmdTake");
    // One byte is enough here: the test asks which port gets the frame, not what the frame holds.
    EXPECT_FALSE(second->read(1).empty()) << "Take did not reach the applied port";
    EXPECT_EQ(router->readFor(100), "");
}

TEST_F(PortShownTest, NoCommandGoesOutWhileTheLineSettingsDiffer) {
    openPort();
    list("cmbRate")->setCurrentIndex(8);  // 38400, not applied
    click("cmdTake");
    EXPECT_EQ(statusLine(), "Take not sent. The line settings show 38400,N,8,1, but " + portOne() +
                                " is open at 9600,N,8,1: press Apply to switch.");
    expectNothingSent("Take");

    list("cmbRate")->setCurrentIndex(5);  // back to what is open: the Take goes out
    click("cmdTake");
    EXPECT_EQ(router->read(12), "@ X:012/0,0\r");

    // An Ack refused says so; the Ack that goes out leaves no "not sent" standing.
    list("cmbRate")->setCurrentIndex(8);
    click("Command1");
    EXPECT_TRUE(statusLine().startsWith("Ack not sent.")) << statusLine().toStdString();
    expectNothingSent("Ack");
    list("cmbRate")->setCurrentIndex(5);
    click("Command1");
    EXPECT_EQ(router->read(2), ByteString("\x10\x06"));
    EXPECT_EQ(statusLine(), "") << "the status line still says the Ack was not sent";
}

TEST_F(PortShownTest, AutoTakeStopsRatherThanSwitchAnotherRouter) {
    openPort();
    list("cmbSRC")->setCurrentIndex(4);
    check("chkAuto")->setChecked(true);
    list("cmbPort")->setCurrentIndex(1);
    // No port tick comes before this one, so the Auto Take tick itself has to notice the mismatch,
    // before it steps the source from 4 to 5.
    window->timeAutoTick();
    EXPECT_FALSE(check("chkAuto")->isChecked());
    EXPECT_EQ(list("cmbSRC")->currentIndex(), 4) << "Auto Take stepped the source";
    EXPECT_EQ(statusLine(), "Auto Take stopped. Comm Port shows " + portTwo() + ", but " +
                                portOne() +
                                " is open: press Apply to switch. Check Auto Take to start it "
                                "again.");
    expectNothingSent("Auto Take");
}

}  // namespace
}  // namespace kvl::test
