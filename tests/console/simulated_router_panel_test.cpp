// The "Simulated router" settings in the crosspoint view, against the window's own simulated
// router: what is set there changes what the router does on the line at once, a text it cannot
// take is named and changes nothing, and settings made before the router exists are the ones it
// starts with.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "CrosspointModel.h"
#include "CrosspointState.h"
#include "CrosspointWindow.h"
#include "RouterModel.h"
#include "SerialComm.h"
#include "SimulatedLine.h"
#include "SimulatedRouterPanel.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

class SimulatedRouterPanelTest : public WindowTest {
  protected:
    // The panel as the operator reaches it: the crosspoint view (what Ctrl+M opens), then its
    // tab there.
    void SetUp() override {
        WindowTest::SetUp();
        window->showCrosspoints();
        QTabWidget* tabs = window->crosspointWindow().panels();
        ASSERT_TRUE(window->crosspointWindow().isVisible());
        panel = window->crosspointWindow().findChild<SimulatedRouterPanel*>();
        ASSERT_NE(panel, nullptr);
        tabs->setCurrentWidget(panel);
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Simulated router");
        ASSERT_TRUE(panel->isVisible());
    }

    QLineEdit* crosspoints() const { return panel->findChild<QLineEdit*>("crosspointFaults"); }
    QSpinBox* box(const char* name) const { return panel->findChild<QSpinBox*>(name); }

    // Types the crosspoint faults and presses Enter, as the operator does.
    void typeCrosspointFaults(const QString& text) {
        crosspoints()->selectAll();
        QTest::keyClicks(crosspoints(), text);
        if (text.isEmpty()) QTest::keyClick(crosspoints(), Qt::Key_Delete);
        QTest::keyClick(crosspoints(), Qt::Key_Return);
    }

    // Turns the event loop for `ms` and returns how many bytes wait for Get.
    qsizetype waitingAfter(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QTest::qWait(10);
        return window->comm().pendingInputCount();
    }
    // Turns the event loop until `count` bytes wait for Get (at most 5 s).
    bool waitForBytes(qsizetype count) {
        QElapsedTimer clock;
        clock.start();
        while (window->comm().pendingInputCount() < count && clock.elapsed() < 5000) {
            QSignalSpy arrived(&window->comm(), &SerialComm::bytesArrived);
            arrived.wait(100);
        }
        return window->comm().pendingInputCount() >= count;
    }
    // Take of source 5 to destination 12 on levels 1 to 3.
    void takeFiveToTwelve() {
        list("cmbDES")->setCurrentIndex(11);
        list("cmbSRC")->setCurrentIndex(4);
        setLevels("11100000");
        click("cmdTake");
    }

    SimulatedRouterPanel* panel = nullptr;  // the crosspoint view's
};

TEST_F(SimulatedRouterPanelTest, CrosspointFaultsChangeTheRunningRoutersAnswer) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    EXPECT_EQ(panel->summary(), "No faults: the router answers as a sound router does.");
    QSignalSpy applied(panel, &SimulatedRouterPanel::applied);
    typeCrosspointFaults("stuck=12:2  wrong=12:3:7");
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(panel->summary(), "Faults stuck=12:2 wrong=12:3:7 (seed 1).");
    ASSERT_NE(window->simulatedRouter(), nullptr);
    EXPECT_EQ(window->simulatedRouter()->faults().text(), "stuck=12:2 wrong=12:3:7");

    takeFiveToTwelve();
    click("cmdQuery");
    ASSERT_TRUE(waitForBytes(19));
    click("cmdGet");
    // Level 2 stayed on 0; level 3 took 5 and reports 7.
    EXPECT_EQ(window->received(), "01200005000007000\r\n");
    EXPECT_EQ(window->simulatedRouter()->model().source(12, 2), 0);
    EXPECT_EQ(window->simulatedRouter()->model().source(12, 3), 5);

    // Cleared, the crosspoints take and report again.
    typeCrosspointFaults("");
    EXPECT_EQ(panel->summary(), "No faults: the router answers as a sound router does.");
    click("cmdClear");
    takeFiveToTwelve();
    click("cmdQuery");
    ASSERT_TRUE(waitForBytes(19));
    click("cmdGet");
    EXPECT_EQ(window->received(), "01200005005005000\r\n");
}

// The view shows what the router holds, not what was sent: a stuck crosspoint keeps its
// source there too.
TEST_F(SimulatedRouterPanelTest, TheViewShowsWhatAStuckCrosspointHolds) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    list("cmbDES")->setCurrentIndex(11);
    list("cmbSRC")->setCurrentIndex(6);  // source 7
    setLevels("11000000");
    click("cmdTake");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->simulatedRouter()->model().source(12, 2) == 7; }, 5000));
    typeCrosspointFaults("stuck=12:2");
    takeFiveToTwelve();
    const CrosspointState& state = window->crosspoints().state();
    // What was sent shows first; the router's own state follows once it read the frame.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.crosspoint(12, 2).knowledge == Knowledge::Simulated; }, 5000));
    EXPECT_EQ(state.crosspoint(12, 1).source, 5);
    EXPECT_EQ(state.crosspoint(12, 2).source, 7);
    EXPECT_EQ(state.crosspoint(12, 2).knowledge, Knowledge::Simulated);
    EXPECT_EQ(state.crosspoint(12, 3).source, 5);
}

TEST_F(SimulatedRouterPanelTest, ATextTheRouterCannotTakeIsNamedAndChangesNothing) {
    window->openSimulatedRouter();
    typeCrosspointFaults("stuck=12:2");
    struct Case {
        const char* text;
        const char* summary;
    };
    for (const Case& c : {
             Case{"wrong=5:2",
                  "Not taken: wrong=5:2 needs DEST:LEVEL:SOURCE, such as wrong=12:2:5. The "
                  "router goes on with faults stuck=12:2 (seed 1)."},
             Case{"stuck=3:1 stuck=4:9",
                  "Not taken: stuck=4:9: level 9 is not 1 to 8. The router goes on with faults "
                  "stuck=12:2 (seed 1)."},
             Case{"drop=5",
                  "Not taken: drop=5: set drop and NAK in their own boxes. The router goes on "
                  "with faults stuck=12:2 (seed 1)."},
         }) {
        SCOPED_TRACE(c.text);
        typeCrosspointFaults(c.text);
        EXPECT_EQ(panel->summary(), c.summary);
        EXPECT_EQ(window->simulatedRouter()->faults().text(), "stuck=12:2");
    }
    // A box changed while the text is bad still applies; the crosspoints keep their faults.
    box("dropPercent")->setValue(10);
    EXPECT_EQ(window->simulatedRouter()->faults().text(), "stuck=12:2 drop=10");
    // Commas set faults apart as blanks do.
    typeCrosspointFaults("stuck=12:2,wrong=1:1:3");
    EXPECT_EQ(panel->summary(), "Faults stuck=12:2 wrong=1:1:3 drop=10 (seed 1).");
}

// Faults given to the window's router elsewhere (as a test or a script does) show in the open
// panel, boxes and summary, and are what the router runs with; the panel does not send them back
// changed. A text of the operator's that was not taken stays in its box to be mended.
TEST_F(SimulatedRouterPanelTest, FaultsSetElsewhereShowInTheOpenPanel) {
    window->openSimulatedRouter();
    RouterFaults faults;
    for (const char* fault : {"stuck=2:2", "wrong=7:1:3", "drop=15"}) {
        ASSERT_EQ(AddFault(faults, fault), "") << fault;
    }
    faults.seed = 9;
    QSignalSpy applied(panel, &SimulatedRouterPanel::applied);
    window->setSimulatedRouterFaults(faults, 250);
    EXPECT_EQ(crosspoints()->text(), "stuck=2:2 wrong=7:1:3");
    EXPECT_EQ(box("dropPercent")->value(), 15);
    EXPECT_EQ(box("nakPercent")->value(), 0);
    EXPECT_EQ(box("answerDelay")->value(), 250);
    EXPECT_EQ(box("seed")->value(), 9);
    EXPECT_EQ(panel->summary(),
              "Faults stuck=2:2 wrong=7:1:3 drop=15 (seed 9); answers 250 ms late.");
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(window->simulatedRouter()->faults().text(), "stuck=2:2 wrong=7:1:3 drop=15");

    typeCrosspointFaults("stuck=4:9");
    EXPECT_EQ(crosspoints()->text(), "stuck=4:9");
    EXPECT_TRUE(panel->summary().startsWith("Not taken: stuck=4:9"))
        << panel->summary().toStdString();

    window->setSimulatedRouterFaults({}, 0);
    EXPECT_EQ(crosspoints()->text(), "");
    EXPECT_EQ(box("dropPercent")->value(), 0);
    EXPECT_EQ(box("seed")->value(), 1);
    EXPECT_EQ(panel->summary(), "No faults: the router answers as a sound router does.");
    EXPECT_FALSE(window->simulatedRouter()->faults().any());
}

// Set before the entry is opened, the faults are the new router's from its first frame; the
// boxes change a running router at once.
TEST_F(SimulatedRouterPanelTest, BoxesApplyBeforeAndWhileTheRouterRuns) {
    box("dropPercent")->setValue(100);
    box("seed")->setValue(42);
    EXPECT_EQ(window->simulatedRouter(), nullptr);
    EXPECT_EQ(panel->summary(), "Faults drop=100 (seed 42).");

    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    ASSERT_NE(window->simulatedRouter(), nullptr);
    EXPECT_EQ(window->simulatedRouter()->faults().seed, 42u);
    takeFiveToTwelve();
    click("cmdQuery");
    EXPECT_EQ(waitingAfter(300), 0);  // every frame dropped: no answer
    EXPECT_EQ(window->simulatedRouter()->model().source(12, 1), 0);

    box("dropPercent")->setValue(0);
    click("cmdQuery");
    ASSERT_TRUE(waitForBytes(19));

    // Pro-Bell: NAK for every good frame, nothing switched; then the answers come late.
    chooseProtocol(ProtocolId::ProBell);
    box("nakPercent")->setValue(100);
    click("cmdClear");
    setLevels("10000000");
    click("cmdTake");
    ASSERT_TRUE(waitForBytes(2));
    click("cmdGet");
    EXPECT_EQ(window->received(), Bytes({0x10, 0x15}));
    EXPECT_EQ(window->simulatedRouter()->model().source(12, 1), 0);

    box("nakPercent")->setValue(0);
    box("answerDelay")->setValue(1500);
    EXPECT_EQ(panel->summary(), "Answers 1500 ms late.");
    click("cmdClear");
    click("cmdTake");
    EXPECT_EQ(waitingAfter(300), 0);                                 // well short of the delay
    EXPECT_EQ(window->simulatedRouter()->model().source(12, 1), 5);  // switched at once
    ASSERT_TRUE(waitForBytes(2));
    click("cmdGet");
    EXPECT_EQ(window->received(), Bytes({0x10, 0x06}));
}

// Closing the program with a fault typed but not yet taken, the box still holding the focus:
// the box's last editingFinished comes while the panel is being destroyed, and is not taken.
TEST_F(SimulatedRouterPanelTest, ClosingWithAFaultHalfTypedEndsCleanly) {
    window->openSimulatedRouter();
    QWidget* view = &window->crosspointWindow();
    QApplication::setActiveWindow(view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    crosspoints()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return crosspoints()->hasFocus(); }, 3000));
    QTest::keyClicks(crosspoints(), "stuck=12:2");
    window.reset();
    panel = nullptr;
}

}  // namespace
}  // namespace kvl::test
