// The crosspoint view: the router's state at a glance from what the window sends, what the
// router answers and what the simulated router holds, and Poll, which reads a range of
// destinations' status one Query at a time.
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <unistd.h>

#include "CommandRecord.h"
#include "CrosspointModel.h"
#include "CrosspointRun.h"
#include "CrosspointTestPanel.h"
#include "CrosspointWindow.h"
#include "LineLog.h"
#include "Pesa.h"
#include "Poll.h"
#include "SerialComm.h"
#include "SimulatedLine.h"
#include "Tap.h"
#include "TapWindow.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

// A Pesa router on the far end of a pseudo-terminal, answering from the event loop: each
// status query gets the status of its destination (source destination + level on each of the
// four levels), but the destinations in `silent` get no answer.
class PesaResponder {
  public:
    PesaResponder(PtyPair& line, std::set<int> silent)
        : line_(line),
          silent_(std::move(silent)),
          notifier_(line.routerEnd(), QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { hear(); });
    }
    static std::vector<int> SourcesOf(int destination) {
        return {destination + 1, destination + 2, destination + 3, destination + 4};
    }
    int queries = 0;

  private:
    void hear() {
        char chunk[512];
        const ssize_t n = ::read(line_.routerEnd(), chunk, sizeof chunk);
        if (n <= 0) return;
        held_.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = held_.find("\r\n")) != std::string::npos;) {
            const std::string line = held_.substr(0, end);
            held_.erase(0, end + 2);
            if (line.size() < 4 || line[0] != 'Y') continue;
            ++queries;
            const int destination = std::stoi(line.substr(1, 3));
            if (silent_.count(destination) == 0) {
                line_.write(PesaStatusAnswer(destination, SourcesOf(destination)));
            }
        }
    }

    PtyPair& line_;
    std::set<int> silent_;
    QSocketNotifier notifier_;
    std::string held_;
};

class CrosspointViewTest : public LineTest {
  protected:
    CrosspointModel& model() { return window->crosspoints(); }
    CrosspointWindow& view() { return window->crosspointWindow(); }
    const CrosspointState::Crosspoint& at(int destination, int level) {
        return model().state().crosspoint(destination, level);
    }
    QString cell(int destination, int level, int role = Qt::DisplayRole) {
        return model().data(model().index(model().rowOf(destination), level - 1), role).toString();
    }
    // Selects the source, destination and levels, then presses Take.
    void take(int source, int destination, const char* levels) {
        list("cmbSRC")->setCurrentIndex(source - 1);
        list("cmbDES")->setCurrentIndex(destination - 1);
        setLevels(levels);
        click("cmdTake");
    }
    // Polls the destinations with Poll's button and waits for the poll to end.
    QString pollAndWait(int first, int last, int waitMs = 500) {
        view().setRange(first, last);
        view().findChild<QSpinBox*>("spnPollWait")->setValue(waitMs);
        QSignalSpy finished(&view().poll(), &StatusPoll::finished);
        QPushButton* poll = view().findChild<QPushButton*>("cmdPoll");
        EXPECT_TRUE(poll->isEnabled()) << poll->toolTip().toStdString();
        QTest::mouseClick(poll, Qt::LeftButton);
        EXPECT_TRUE(view().poll().running() || finished.count() > 0);
        EXPECT_TRUE(finished.count() > 0 || finished.wait(20000)) << "the poll never ended";
        return finished.isEmpty() ? QString() : finished.first().first().toString();
    }
};

TEST_F(CrosspointViewTest, CtrlMOpensTheViewBesideTheMainWindow) {
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QRect mainPlace = window->geometry();
    QTest::keyClick(window->windowHandle(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().isVisible(); }, 3000)) << "Ctrl+M opens it";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    EXPECT_TRUE(view().isWindow());
    EXPECT_EQ(window->geometry(), mainPlace) << "the main window keeps its layout";
    const QRect screen = window->screen()->availableGeometry();
    const QRect place = view().frameGeometry();
    EXPECT_TRUE(screen.contains(place))
        << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " on "
        << screen.width() << "x" << screen.height();
    // Every destination, eight levels.
    EXPECT_EQ(view().view()->model()->rowCount(), 1024);
    EXPECT_EQ(view().view()->model()->columnCount(), 8);
    EXPECT_EQ(find<QToolButton>("cmdCrosspoints")->text(), "Crosspoints");
}

// A take over a real line shows as sent by this program, marked for a moment; a status answer
// the router sends after a Query shows as reported by the router.
TEST_F(CrosspointViewTest, TakesSentAndAnswersReceivedShowWithWhereTheyCameFrom) {
    openPort();
    chooseProtocol(ProtocolId::Pesa4);
    model().setMarkMs(300);
    take(5, 12, "11000000");
    EXPECT_EQ(router->read(20).substr(0, 10), "H012005005");
    EXPECT_EQ(cell(12, 1), "5");
    EXPECT_EQ(cell(12, 2), "5");
    EXPECT_EQ(cell(12, 3), "") << "a level not taken stays unknown";
    EXPECT_EQ(at(12, 1).knowledge, Knowledge::Sent);
    EXPECT_TRUE(cell(12, 1, Qt::ToolTipRole)
                    .startsWith("Destination 12, level 1: source 5, sent by this program at "))
        << cell(12, 1, Qt::ToolTipRole).toStdString();
    EXPECT_EQ(model().data(model().index(11, 0), Qt::BackgroundRole).value<QColor>(),
              CrosspointModel::ChangedColour());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().marked(12, 1); }, 3000));
    EXPECT_EQ(model().data(model().index(11, 0), Qt::BackgroundRole).value<QColor>(),
              CrosspointModel::KnowledgeColour(Knowledge::Sent))
        << "the mark ends; the quiet colour of its origin stays";

    click("cmdQuery");
    router->read(8);
    routerSends(PesaStatusAnswer(12, {5, 7, 0, 9}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(12, 2).knowledge == Knowledge::Router; }, 3000));
    EXPECT_EQ(cell(12, 2), "7");
    EXPECT_EQ(cell(12, 3), "0");
    EXPECT_EQ(cell(12, 4), "9");
    EXPECT_TRUE(cell(12, 4, Qt::ToolTipRole).contains("reported by the router at"));
    // Outside a poll the answer still waits for Get and Decode.
    EXPECT_EQ(window->comm().pendingInputCount(), 19);
}

TEST_F(CrosspointViewTest, TheSimulatedRoutersOwnStateShowsLive) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa6);
    take(7, 3, "10100000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(3, 1).knowledge == Knowledge::Simulated; }, 3000));
    EXPECT_EQ(cell(3, 1), "7");
    EXPECT_EQ(cell(3, 3), "7");
    EXPECT_EQ(cell(3, 2), "");
    EXPECT_TRUE(cell(3, 3, Qt::ToolTipRole).contains("the simulated router's own state"));
    EXPECT_EQ(window->simulatedRouter()->model().source(3, 3), 7);

    // Another protocol: the router starts afresh, and the view says so.
    chooseProtocol(ProtocolId::Leitch);
    EXPECT_EQ(cell(3, 1), "");
    EXPECT_EQ(at(3, 3).knowledge, Knowledge::None);
}

// A take from another program, kvlrtr-cli send on the simulated router's own device while the
// window's port is closed, reaches the router in the window: the view shows its state.
TEST_F(CrosspointViewTest, ATakeFromTheCompanionShowsAsTheSimulatedRoutersState) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Leitch);
    const QString device = window->comm().device();
    window->comm().setIsOpen(false);
    QProcess send;
    send.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    send.start(QStringLiteral(KVLRTR_CLI),
               {"send", "--device", device, "--protocol", "leitch", "--op", "take", "--source",
                "42", "--destination", "17", "--levels", "1,2"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return send.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(send.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(17, 2).knowledge == Knowledge::Simulated; }, 3000));
    EXPECT_EQ(cell(17, 1), "42");
    EXPECT_EQ(cell(17, 2), "42");
    EXPECT_EQ(window->simulatedRouter()->model().source(17, 1), 42);
}

TEST_F(CrosspointViewTest, PollOverTheSimulatedRouterFillsTheViewAndLeavesNothingForGet) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    take(5, 2, "11110000");
    take(9, 4, "00100000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(4, 3).knowledge == Knowledge::Simulated; }, 3000));
    model().clear();  // what the view knows now comes from the poll alone
    // Before any poll the bar counts nothing: "0 of 1" would tell of a poll that never ran.
    EXPECT_EQ(view().findChild<QProgressBar*>("pollProgress")->text(), "");

    const QString summary = pollAndWait(1, 6);
    EXPECT_TRUE(summary.startsWith("Polled 6 of 6 destinations. Took ")) << summary.toStdString();
    for (int destination = 1; destination <= 6; ++destination) {
        for (int level = 1; level <= 4; ++level) {
            EXPECT_EQ(at(destination, level).knowledge, Knowledge::Router)
                << destination << "/" << level;
        }
        EXPECT_EQ(at(destination, 5).knowledge, Knowledge::None) << "a four-level router";
    }
    EXPECT_EQ(cell(2, 4), "5");
    EXPECT_EQ(cell(4, 3), "9");
    EXPECT_EQ(cell(4, 1), "0");
    EXPECT_EQ(at(7, 1).knowledge, Knowledge::None);
    EXPECT_EQ(view().findChild<QProgressBar*>("pollProgress")->value(), 6);
    EXPECT_EQ(view().findChild<QProgressBar*>("pollProgress")->text(), "6 of 6");

    // The answers were the poll's: none waits for Get, and the Line Log has every one.
    QTest::qWait(50);
    EXPECT_EQ(window->comm().pendingInputCount(), 0);
    click("cmdGet");
    EXPECT_EQ(window->received(), "");
    int queries = 0;
    int answers = 0;
    for (const LineEntry& entry : window->lineLog().entries()) {
        if (entry.direction == LineDirection::Sent && entry.command == "Poll") ++queries;
        if (entry.direction == LineDirection::Received) ++answers;
    }
    EXPECT_EQ(queries, 6);
    EXPECT_GE(answers, 1);
    EXPECT_EQ(statusLine(), summary) << "the main window hears how it ended";
}

// A destination that gives no answer within the wait is marked so, and the poll goes on.
TEST_F(CrosspointViewTest, ADestinationWithoutAnswerIsMarkedAndThePollGoesOn) {
    PesaResponder responder(*router, {3});
    openPort();
    chooseProtocol(ProtocolId::Pesa4);
    const QString summary = pollAndWait(1, 5, 150);
    EXPECT_TRUE(
        summary.startsWith("Polled 5 of 5 destinations: 1 without an answer within 150 ms. Took "))
        << summary.toStdString();
    EXPECT_EQ(responder.queries, 5);
    EXPECT_TRUE(model().unanswered(3));
    EXPECT_EQ(model().headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "3  no answer");
    EXPECT_TRUE(
        cell(3, 1, Qt::ToolTipRole).contains("No answer to the poll's query within 150 ms"));
    EXPECT_EQ(at(3, 1).knowledge, Knowledge::None);
    for (int destination : {1, 2, 4, 5}) {
        EXPECT_FALSE(model().unanswered(destination));
        EXPECT_EQ(cell(destination, 4), QString::number(PesaResponder::SourcesOf(destination)[3]));
    }
    EXPECT_EQ(model().headerData(3, Qt::Vertical, Qt::DisplayRole).toString(), "4");
}

TEST_F(CrosspointViewTest, StopEndsThePollAtOnceAndNothingMoreIsSent) {
    std::set<int> silent;
    for (int destination = 4; destination <= 1024; ++destination) silent.insert(destination);
    PesaResponder responder(*router, silent);
    openPort();
    chooseProtocol(ProtocolId::Pesa4);
    view().setRange(1, 1024);
    view().findChild<QSpinBox*>("spnPollWait")->setValue(300);
    QSignalSpy progressed(&view().poll(), &StatusPoll::progressed);
    QSignalSpy finished(&view().poll(), &StatusPoll::finished);
    ASSERT_EQ(view().startPoll(), "");
    QPushButton* stop = view().findChild<QPushButton*>("cmdStopPoll");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(view().findChild<QSpinBox*>("spnFirstDestination")->isEnabled())
        << "the range stays as it is while the poll runs";
    // Destinations 1 to 3 answer at once; destination 4's query waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressed.count() >= 3; }, 5000));
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toString(),
              "Poll stopped at destination 4. Polled 3 of 1024 destinations.");
    EXPECT_FALSE(view().poll().running());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(view().findChild<QPushButton*>("cmdPoll")->isEnabled());
    // Past the wait: no timeout moves on to the next destination.
    QTest::qWait(500);
    EXPECT_EQ(responder.queries, 4);
    EXPECT_FALSE(model().unanswered(4));
    EXPECT_EQ(at(3, 1).knowledge, Knowledge::Router);
}

// A protocol without a status answer cannot be polled: the button says why. A closed port
// cannot either.
TEST_F(CrosspointViewTest, PollIsOfferedOnlyWhereItCanRun) {
    QPushButton* poll = view().findChild<QPushButton*>("cmdPoll");
    chooseProtocol(ProtocolId::Pesa4);
    EXPECT_FALSE(poll->isEnabled());
    EXPECT_EQ(poll->toolTip(), "Poll needs an open port: press Apply in the main window.");
    openPort();
    EXPECT_TRUE(poll->isEnabled());
    chooseProtocol(ProtocolId::Leitch);
    EXPECT_FALSE(poll->isEnabled());
    EXPECT_EQ(poll->toolTip(),
              "Poll reads each destination's status answer; Leitch routers send none. The two "
              "Pesa protocols answer a Query with their status.");
}

// Poll and the crosspoint test would take each other's answers: while the test runs, Poll is
// greyed, its tool tip saying why, and it is offered again once the test is over.
TEST_F(CrosspointViewTest, PollWaitsWhileTheCrosspointTestRuns) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    QPushButton* poll = view().findChild<QPushButton*>("cmdPoll");
    ASSERT_TRUE(poll->isEnabled()) << poll->toolTip().toStdString();
    const QString offered = poll->toolTip();
    auto* panel = view().findChild<CrosspointTestPanel*>("CrosspointTestPanel");
    ASSERT_NE(panel, nullptr);
    panel->setConfirm([](QWidget*, const QString&) { return true; });
    panel->findChild<QLineEdit*>("txtTestDestinations")->setText("1-4");
    panel->findChild<QLineEdit*>("txtTestSources")->setText("1-8");
    panel->findChild<QLineEdit*>("txtTestLevels")->setText("1");
    panel->findChild<QSpinBox*>("spnTestInterval")->setValue(0);
    QTest::mouseClick(panel->findChild<QPushButton*>("cmdTestStart"), Qt::LeftButton);
    ASSERT_TRUE(panel->run() && panel->run()->running());

    EXPECT_FALSE(poll->isEnabled());
    EXPECT_EQ(poll->toolTip(), "The crosspoint test is using the line: Poll waits until it ends");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->run()->running(); }, 20000));
    EXPECT_TRUE(poll->isEnabled());
    EXPECT_EQ(poll->toolTip(), offered);
}

// The poll goes on only while the main window shows the protocol it started on: a query of
// one protocol sent to a router of another would be lost, or worse.
TEST_F(CrosspointViewTest, APollStopsWhenTheProtocolBoxChanges) {
    PesaResponder responder(*router, {});
    openPort();
    chooseProtocol(ProtocolId::Pesa4);
    view().setRange(1, 1024);
    QSignalSpy progressed(&view().poll(), &StatusPoll::progressed);
    QSignalSpy finished(&view().poll(), &StatusPoll::finished);
    ASSERT_EQ(view().startPoll(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressed.count() >= 2; }, 5000));
    chooseProtocol(ProtocolId::Leitch);
    ASSERT_TRUE(finished.count() == 1 || finished.wait(3000));
    EXPECT_TRUE(finished.first().first().toString().contains(
        "the protocol box shows Leitch, not the Pesa (4 Level) the poll started on."))
        << finished.first().first().toString().toStdString();
}

// What the tap reads between a control system and a router shows as seen on the tap: the
// controller's takes, and the router's status answers.
TEST_F(CrosspointViewTest, FramesSeenOnTheTapShowAsSeenOnTheTap) {
    PtyPair controller;
    PtyPair routerSide;
    TapOptions options;
    options.protocol = ProtocolId::Pesa4;
    options.sides[0].device = QString::fromStdString(controller.devicePath());
    options.sides[1].device = QString::fromStdString(routerSide.devicePath());
    Tap& tap = window->tapWindow().tap();
    tap.start(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.state() == TapState::Running; }, 5000));
    const CommandRecord takeRecord =
        CommandRecord::Build(Operation::Take, {true, true}, "0033", "0044", "", "");
    controller.write(BuildFrame(ProtocolId::Pesa4, Operation::Take, takeRecord, {}).frame);
    routerSide.write(PesaStatusAnswer(45, {1, 2, 3, 4}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(45, 4).knowledge == Knowledge::Tap; }, 5000));
    EXPECT_EQ(at(44, 1).knowledge, Knowledge::Tap);
    EXPECT_EQ(cell(44, 2), "33");
    EXPECT_EQ(at(44, 3).knowledge, Knowledge::None) << "a level the take did not name";
    EXPECT_EQ(cell(45, 3), "3");
    EXPECT_TRUE(cell(44, 1, Qt::ToolTipRole).contains("seen on the tap at"));
    tap.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.state() == TapState::Stopped; }, 5000));
}

// The view comes back where it was, showing what it showed, as the Line Log does.
TEST_F(CrosspointViewTest, ItsPlaceRangeAndWaitComeBackWithTheNextStart) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("kvlrtr.conf")), QSettings::IniFormat);
    window->showCrosspoints();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    view().setRange(100, 200);
    view().findChild<QSpinBox*>("spnPollWait")->setValue(250);
    view().resize(view().width() + 40, view().height() - 40);
    QTest::qWait(20);
    const QSize size = view().size();
    window->saveLineLogState(settings);
    settings.sync();

    frmRTR next;
    next.restoreLineLogState(settings);
    CrosspointWindow& again = next.crosspointWindow();
    EXPECT_FALSE(again.isVisible()) << "it shows once the main window has";
    next.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.isVisible(); }, 2000)) << "it was open";
    EXPECT_EQ(again.model().first(), 100);
    EXPECT_EQ(again.model().last(), 200);
    EXPECT_EQ(again.findChild<QSpinBox*>("spnFirstDestination")->value(), 100);
    EXPECT_EQ(again.findChild<QSpinBox*>("spnLastDestination")->value(), 200);
    EXPECT_EQ(again.findChild<QSpinBox*>("spnPollWait")->value(), 250);
    QTest::qWait(20);
    EXPECT_EQ(again.size(), size) << "no larger with each start";

    // A range a hand-edited file left out of bounds is brought within them.
    settings.setValue(QStringLiteral("CrosspointView/first"), 0);
    settings.setValue(QStringLiteral("CrosspointView/last"), 5000);
    frmRTR edited;
    edited.restoreLineLogState(settings);
    EXPECT_EQ(edited.crosspointWindow().model().first(), 1);
    EXPECT_EQ(edited.crosspointWindow().model().last(), 1024);
}

// Keyboard only: Tab leaves the table for the panels beside it (the arrows move in the table),
// so the simulated router's boxes and the crosspoint test's Start are reached without a mouse.
TEST_F(CrosspointViewTest, TabLeavesTheTableForThePanels) {
    window->showCrosspoints();
    QApplication::setActiveWindow(&view());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    QTableView* table = view().view();
    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), table);
    QTest::keyClick(table, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, table) << "Tab stays in the table, moving from cell to cell";
    EXPECT_TRUE(view().panels()->isAncestorOf(next) || next == view().panels())
        << "Tab went to " << (next ? next->objectName().toStdString() : "nothing");
    // The arrows still walk the cells.
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 1);
}

// Closing the view stops its poll: a poll nobody sees would go on taking Get's answers.
TEST_F(CrosspointViewTest, ClosingTheViewStopsItsPoll) {
    PesaResponder responder(*router, {2});
    openPort();
    chooseProtocol(ProtocolId::Pesa4);
    window->showCrosspoints();
    view().setRange(1, 1024);
    QSignalSpy finished(&view().poll(), &StatusPoll::finished);
    ASSERT_EQ(view().startPoll(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return responder.queries >= 2; }, 5000));
    view().close();
    EXPECT_FALSE(view().poll().running());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toString().startsWith("Poll stopped at destination 2."))
        << finished.first().first().toString().toStdString();
    QTest::qWait(700);  // past the wait for destination 2
    EXPECT_EQ(responder.queries, 2);
    routerSends(PesaStatusAnswer(9, {1, 1, 1, 1}));
    EXPECT_EQ(window->comm().pendingInputCount(), 19) << "what comes now waits for Get";
}

}  // namespace
}  // namespace kvl::test
