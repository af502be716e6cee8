// The crosspoint test in the window, on the window's own simulated router: the one question
// before a live router is switched, the progress, Stop and Resume, the failures first with
// what was expected and what the router said, and the sources put back.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <set>
#include <utility>

#include "CrosspointTestPanel.h"
#include "CrosspointWindow.h"
#include "LineLogWindow.h"
#include "ModalAnswer.h"
#include "Poll.h"
#include "PortList.h"
#include "SerialComm.h"
#include "SimulatedLine.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

class CrosspointTestPanelTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        panel = window->findChild<CrosspointTestPanel*>("CrosspointTestPanel");
        if (!panel) panel = &openPanel();
        panel->setConfirm([this](QWidget*, const QString& question) {
            questions.push_back(question);
            return answer;
        });
    }
    CrosspointTestPanel& openPanel() {
        CrosspointWindow& view = window->crosspointWindow();
        auto* found = view.findChild<CrosspointTestPanel*>("CrosspointTestPanel");
        EXPECT_NE(found, nullptr) << "the crosspoint view hosts the test";
        return *found;
    }
    template <typename T>
    T* part(const char* name) const {
        T* widget = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void plan(const char* destinations, const char* sources, const char* levels) {
        part<QLineEdit>("txtTestDestinations")->setText(destinations);
        part<QLineEdit>("txtTestSources")->setText(sources);
        part<QLineEdit>("txtTestLevels")->setText(levels);
        part<QSpinBox>("spnTestInterval")->setValue(0);
        part<QSpinBox>("spnTestTimeout")->setValue(2000);
    }
    void press(const char* name) { QTest::mouseClick(part<QPushButton>(name), Qt::LeftButton); }
    bool finished() {
        return QTest::qWaitFor([&] { return panel->run() && !panel->run()->running(); }, 20000);
    }
    QString summary() const { return part<QLabel>("lblTestSummary")->text(); }
    QString row(int r) const {
        const CrosspointResultModel& model = panel->results();
        QStringList cells;
        for (int c = 0; c < CrosspointResultModel::ColumnCount; ++c) {
            cells << model.data(model.index(r, c), Qt::DisplayRole).toString();
        }
        return cells.join(QLatin1Char(' ')).trimmed();
    }
    const RouterModel& router() const { return window->simulatedRouter()->model(); }
    // On the Pesa simulated router, destinations 1 to 4 hold sources 31 to 34 on levels 1 to 4,
    // taken from the window: the sources a test must put back.
    void routeSourcesBeforeTheTest() {
        window->openSimulatedRouter();
        chooseProtocol(ProtocolId::Pesa4);
        setLevels("11110000");
        for (int destination = 1; destination <= 4; ++destination) {
            list("cmbSRC")->setCurrentIndex(30 + destination - 1);
            list("cmbDES")->setCurrentIndex(destination - 1);
            click("cmdTake");
            ASSERT_TRUE(holds(destination, 4, 30 + destination));
        }
    }
    // The simulated router holds the source there once the line has brought it the last take.
    bool holds(int destination, int level, int source) {
        return QTest::qWaitFor([&] { return router().source(destination, level) == source; }, 5000);
    }

    // The crosspoint view with the panel shown, saved where the variable names (to look at).
    void shoot(const char* variable) {
        const QByteArray shot = qgetenv(variable);
        if (shot.isEmpty()) return;
        window->crosspointWindow().panels()->setCurrentWidget(panel);
        window->crosspointWindow().show();
        QTest::qWait(100);
        window->crosspointWindow().grab().save(QString::fromLocal8Bit(shot));
    }

    CrosspointTestPanel* panel = nullptr;
    std::vector<QString> questions;
    bool answer = true;
};

TEST_F(CrosspointTestPanelTest, AsksOnceNamingThePortAndTheCountAndSendsNothingWhenDeclined) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1-3", "1-4", "1,2");
    answer = false;
    const std::size_t sentBefore = window->lineLog().entries().size();
    press("cmdTestStart");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(window->comm().portName())) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains("12 crosspoints on 2 levels")) << questions[0].toStdString();
    EXPECT_EQ(panel->run(), nullptr);
    EXPECT_EQ(summary(), "Not started.");
    QTest::qWait(50);
    EXPECT_EQ(window->lineLog().entries().size(), sentBefore);
}

TEST_F(CrosspointTestPanelTest, TheQuestionIsTheOneModalDialogAndCancelIsItsDefault) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1", "1", "1");
    panel->setConfirm({});  // the real dialog
    CrosspointTestPanel fresh(*window);
    auto* start = fresh.findChild<QPushButton*>("cmdTestStart");
    QString shown;
    ModalAnswer<QMessageBox> cancel([&](QMessageBox& box) {
        shown = box.text();
        box.button(QMessageBox::Cancel)->click();
    });
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(shown.contains("switches the live router on")) << shown.toStdString();
    EXPECT_EQ(fresh.run(), nullptr);
}

TEST_F(CrosspointTestPanelTest, FailuresComeFirstWithWhatWasExpectedAndWhatTheRouterSaid) {
    RouterFaults faults;
    ASSERT_EQ(AddFault(faults, "stuck=2:2"), "");
    window->setSimulatedRouterFaults(faults, 0);
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1-3", "1-4", "1,2");
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->run()->test().counts().failed, 4u);
    EXPECT_EQ(panel->results().rowCount(), 24);
    EXPECT_EQ(row(0), "2 2 1 failed 1 0");
    EXPECT_EQ(row(3), "2 2 4 failed 4 0");
    EXPECT_EQ(row(4), "1 1 1 passed");
    EXPECT_EQ(part<QProgressBar>("barTestProgress")->value(), 24);
    EXPECT_TRUE(summary().startsWith("Done: 24 of 24: 20 passed, 4 failed, 0 not verifiable."))
        << summary().toStdString();
    shoot("KVL_PANEL_SHOT");
}

// The test takes its answers off the line: the status line never counts them as waiting for
// Get, during the test or after it.
TEST_F(CrosspointTestPanelTest, TheTestsAnswersNeverShowAsWaitingForGet) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1-6", "1-4", "1");
    QLabel* waiting = window->findChild<QLabel*>("lblWaiting");
    ASSERT_NE(waiting, nullptr);
    bool everShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { everShown |= waiting->isVisible(); });
    watch.start(1);
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    QTest::qWait(300);  // past the count's tenth of a second
    EXPECT_FALSE(everShown) << waiting->text().toStdString();
    EXPECT_FALSE(waiting->isVisible()) << waiting->text().toStdString();
    EXPECT_EQ(window->comm().pendingInputCount(), 0);
}

// A report the disk cuts short (full, or a file size limit) is not saved: the one there before
// stays as it was, and the panel says why, rather than "Saved" over a cut file.
TEST_F(CrosspointTestPanelTest, AReportTheDiskCutsShortIsNotSaved) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::ProBell);
    plan("1-8", "1-8", "1-2");
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    QTemporaryDir dir;
    const QString chosen = dir.filePath("rack.json");
    {
        QFile before(chosen);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("the report before\n");
    }
    panel->setChooseReportFile([&](QWidget*) { return chosen; });
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const rlimit small{512, old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const sighandler_t oldAction = ::signal(SIGXFSZ, SIG_IGN);
        press("cmdTestSave");
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldAction);
    }
    EXPECT_TRUE(summary().startsWith("Not saved: " + chosen + " cannot be written"))
        << summary().toStdString();
    QFile after(chosen);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "the report before\n");
}

TEST_F(CrosspointTestPanelTest, SaveReportWritesTheEntriesInTheFormatOfTheName) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::ProBell);
    plan("7", "1-3", "2");
    EXPECT_FALSE(part<QPushButton>("cmdTestSave")->isEnabled()) << "nothing to save yet";
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    ASSERT_TRUE(part<QPushButton>("cmdTestSave")->isEnabled());
    QTemporaryDir dir;
    QString chosen = dir.filePath("rack.csv");
    panel->setChooseReportFile([&](QWidget*) { return chosen; });
    press("cmdTestSave");
    EXPECT_EQ(summary(), "Saved 3 entries to " + chosen + ".");
    QFile csv(chosen);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(),
              "destination,level,source,result,expected,reported\r\n"
              "7,2,1,passed,,\r\n7,2,2,passed,,\r\n7,2,3,passed,,\r\n");

    // Saved later with another port chosen, the report still names the port tested and how
    // long the test took.
    const QString tested = window->comm().device();
    QTest::qWait(1100);
    window->comm().setIsOpen(false);
    window->comm().setDevice(QStringLiteral("/dev/ttyS7"));
    chosen = dir.filePath("rack.json");
    press("cmdTestSave");
    QFile json(chosen);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray head = json.readLine();
    EXPECT_TRUE(head.contains("\"port\": \"" + tested.toUtf8() + "\"")) << head.toStdString();
    EXPECT_TRUE(head.contains("\"seconds\": 0.")) << head.toStdString();

    chosen = dir.filePath("rack.txt");
    press("cmdTestSave");
    EXPECT_TRUE(summary().startsWith("Not saved: ")) << summary().toStdString();
    EXPECT_FALSE(QFile::exists(chosen));
    chosen = dir.filePath("no-such-folder/rack.json");
    press("cmdTestSave");
    EXPECT_TRUE(summary().contains("cannot be written")) << summary().toStdString();
}

// The report is written whole and renamed over the file chosen: over the file the Line Log
// records to, the recording would go on into a file no longer there. It is refused, naming it.
TEST_F(CrosspointTestPanelTest, TheReportIsNotSavedOverAFileARecordingGrows) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1", "1-2", "1");
    QTemporaryDir dir;
    const QString recording = dir.filePath("rack.csv");  // a text recording, by its name
    ASSERT_EQ(window->lineLogWindow().recordTo(recording), "");
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    panel->setChooseReportFile([&](QWidget*) { return recording; });
    press("cmdTestSave");
    EXPECT_TRUE(summary().startsWith("Not saved: " + recording)) << summary().toStdString();
    EXPECT_TRUE(summary().contains("the Line Log is recording to")) << summary().toStdString();
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().startsWith("destination,level")) << "the report took its place";
    EXPECT_TRUE(window->lineLogWindow().isRecording());
}

TEST_F(CrosspointTestPanelTest, StopPutsTheSourcesBackAndResumeGoesOn) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa6);
    // Destination 2 carries source 30 on levels 1 and 2 before the test.
    list("cmbSRC")->setCurrentIndex(30 - 1);
    list("cmbDES")->setCurrentIndex(2 - 1);
    setLevels("11000000");
    click("cmdTake");
    ASSERT_TRUE(QTest::qWaitFor([&] { return router().source(2, 2) == 30; }, 3000));
    plan("1-3", "1-8", "1,2");
    part<QSpinBox>("spnTestInterval")->setValue(10);
    press("cmdTestStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->run()->test().counts().done() >= 20; }, 10000));
    press("cmdTestStop");
    ASSERT_TRUE(finished());
    EXPECT_TRUE(panel->run()->test().stopped());
    EXPECT_TRUE(holds(2, 1, 30));
    EXPECT_TRUE(holds(2, 2, 30));
    EXPECT_TRUE(summary().contains("The sources taken were put back.")) << summary().toStdString();
    EXPECT_TRUE(part<QPushButton>("cmdTestResume")->isEnabled());
    EXPECT_FALSE(part<QPushButton>("cmdTestStop")->isEnabled());

    press("cmdTestResume");
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->run()->test().counts().passed, 3u * 8u * 2u);
    EXPECT_EQ(panel->results().rowCount(), 48);
    EXPECT_TRUE(holds(2, 2, 30));
    EXPECT_FALSE(part<QPushButton>("cmdTestResume")->isEnabled());
}

// Start and Resume wait while Poll reads the line (each would take the other's answers):
// greyed, their tool tips saying why, and offered again once the poll is over.
TEST_F(CrosspointTestPanelTest, StartAndResumeWaitWhilePollReadsTheLine) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1-4", "1-8", "1");
    press("cmdTestStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->run()->test().counts().done() >= 4; }, 10000));
    press("cmdTestStop");
    ASSERT_TRUE(finished());
    const std::size_t doneAtStop = panel->run()->test().counts().done();

    QPushButton* start = part<QPushButton>("cmdTestStart");
    QPushButton* resume = part<QPushButton>("cmdTestResume");
    ASSERT_TRUE(start->isEnabled());
    ASSERT_TRUE(resume->isEnabled());

    StatusPoll& poll = window->crosspointWindow().poll();
    ASSERT_EQ(poll.start(ProtocolId::Pesa4, 1, 1024), "");
    for (QPushButton* button : {start, resume}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().startsWith("Poll is reading the router on"))
            << button->toolTip().toStdString();
    }
    press("cmdTestResume");
    press("cmdTestStart");
    EXPECT_FALSE(panel->run()->running());
    QTest::qWait(50);
    EXPECT_EQ(panel->run()->test().counts().done(), doneAtStop);
    EXPECT_TRUE(questions.size() == 1u) << "no second question while the poll runs";
    poll.stop();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(resume->isEnabled());
    EXPECT_EQ(resume->toolTip(), "Goes on with the next crosspoint not yet tested");
    // The answer to the poll's last query is no longer awaited, and may still be on its way.
    QTest::qWait(300);

    press("cmdTestResume");
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->run()->test().counts().passed, 32u);
}

// Closing the main window while the test switches a live router puts the sources back first:
// the window stays, saying why, and closes once they are back. Closed again while they go
// back, it leaves at once with the rest as they stand.
TEST_F(CrosspointTestPanelTest, ClosingTheWindowMidTestPutsTheSourcesBackFirst) {
    ASSERT_NO_FATAL_FAILURE(routeSourcesBeforeTheTest());
    const auto startTest = [&] {
        plan("1-4", "1-2", "1-4");
        part<QSpinBox>("spnTestInterval")->setValue(200);
        press("cmdTestStart");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return panel->run()->test().counts().done() >= 2 * 8; }, 15000));
    };
    const auto allBack = [&] {
        for (int destination = 1; destination <= 4; ++destination) {
            for (int level = 1; level <= 4; ++level) {
                if (router().source(destination, level) != 30 + destination) return false;
            }
        }
        return true;
    };

    startTest();
    EXPECT_FALSE(window->close()) << "the window waits for the sources to go back";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(statusLine().startsWith("The crosspoint test puts the sources back"))
        << statusLine().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 20000));
    EXPECT_FALSE(panel->run()->running());
    EXPECT_FALSE(panel->run()->test().abandoned());
    EXPECT_TRUE(allBack());

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    startTest();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->close()) << "closed again, the window leaves the restore";
    EXPECT_FALSE(panel->run()->running());
    EXPECT_TRUE(panel->run()->test().abandoned());
}

// Stop pressed again while the sources go back ("Stop now") leaves the restore at once: nothing
// more is sent, and the counts line names each level not put back and the source it should
// have. What it does not name is back.
TEST_F(CrosspointTestPanelTest, StopNowAbandonsTheRestoreAndNamesWhatIsNotBack) {
    ASSERT_NO_FATAL_FAILURE(routeSourcesBeforeTheTest());
    plan("1-4", "1-2", "1-4");
    part<QSpinBox>("spnTestInterval")->setValue(500);
    press("cmdTestStart");
    // Destinations 1 to 3 tested, each two sources on four levels.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel->run()->test().counts().done() >= 3 * 8; }, 15000));
    QPushButton* stop = part<QPushButton>("cmdTestStop");
    press("cmdTestStop");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(stop->text(), "Stop now");
    EXPECT_TRUE(stop->toolTip().contains("nothing more is sent")) << stop->toolTip().toStdString();
    shoot("KVL_STOPPING_SHOT");
    // Destination 1 back is the restore under way.
    ASSERT_TRUE(holds(1, 1, 31));
    press("cmdTestStop");
    EXPECT_FALSE(panel->run()->running()) << "left at once";
    const CrosspointTest& test = panel->run()->test();
    EXPECT_TRUE(test.abandoned());
    EXPECT_TRUE(summary().startsWith("Abandoned after ")) << summary().toStdString();
    EXPECT_EQ(stop->text(), "Stop");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(part<QPushButton>("cmdTestResume")->isEnabled()) << "an abandoned test is over";

    QTest::qWait(600);  // past the interval: a take still to come would have come
    std::set<std::pair<int, int>> notBack;
    for (const RestoreShortfall& entry : test.restoreShortfalls()) {
        if (entry.kind != RestoreShortfall::Kind::NotPutBack) continue;
        EXPECT_EQ(entry.source, 30 + entry.destination);
        notBack.insert({entry.destination, entry.level});
    }
    for (int destination = 1; destination <= 4; ++destination) {
        for (int level = 1; level <= 4; ++level) {
            SCOPED_TRACE(testing::Message() << destination << ":" << level);
            EXPECT_NE(notBack.count({destination, level}) == 1,
                      router().source(destination, level) == 30 + destination);
        }
    }
    EXPECT_GE(notBack.size(), 8u) << "destinations 2 and 3 at least were still to go back";
    // The first notes are shown, the rest counted: a level each would fill the panel.
    EXPECT_TRUE(summary().contains(
        QStringLiteral("Nothing more was sent; %1 levels are not put back:").arg(notBack.size())))
        << summary().toStdString();
    EXPECT_TRUE(
        summary().contains("\nDestination 2, level 1: not put back, it should have "
                           "source 32."))
        << summary().toStdString();
    EXPECT_TRUE(summary().endsWith(QStringLiteral("\n\u2026 and %1 more; a JSON or JUnit report "
                                                  "keeps them all.")
                                       .arg(test.notes().size() - 4)))
        << summary().toStdString();
    shoot("KVL_ABANDON_SHOT");
}

// The window's restore is confirmed as the companion's is: a crosspoint that sticks after it was
// tested keeps the last source tested, and the counts line says so.
TEST_F(CrosspointTestPanelTest, TheRestoreIsConfirmedAndALevelNotBackIsNamed) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    setLevels("10000000");
    list("cmbSRC")->setCurrentIndex(30 - 1);
    list("cmbDES")->setCurrentIndex(2 - 1);
    click("cmdTake");
    ASSERT_TRUE(holds(2, 1, 30));
    plan("1-3", "1-4", "1");
    part<QSpinBox>("spnTestInterval")->setValue(200);
    press("cmdTestStart");
    // Destination 2 tested, destination 3 under test: its crosspoint sticks on source 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->run()->test().counts().done() >= 8; }, 15000));
    RouterFaults faults;
    ASSERT_EQ(AddFault(faults, "stuck=2:1"), "");
    window->setSimulatedRouterFaults(faults, 0);
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->run()->test().counts().passed, 12u);
    EXPECT_EQ(router().source(2, 1), 4);
    EXPECT_TRUE(panel->run()->test().restoreFailed());
    EXPECT_TRUE(
        summary().startsWith("Done: 12 of 12: 12 passed, 0 failed, 0 not verifiable. Not "
                             "every source taken is back."))
        << summary().toStdString();
    EXPECT_TRUE(summary().contains(
        "\nDestination 2, level 1: put back to source 30, but the router reports source 4."))
        << summary().toStdString();
}

// The test switches the router the Comm Port box shows, as every command does: while the box
// or a line-setting list shows another port or other settings than the port open, Start and
// Resume say so and nothing is asked or sent.
TEST_F(CrosspointTestPanelTest, NothingStartsWhileTheCommPortBoxShowsAnotherPort) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1-2", "1-2", "1");
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    ASSERT_EQ(panel->run()->test().counts().passed, 4u);

    list("cmbPort")->setCurrentIndex(0);  // port 1, not applied
    const std::size_t entriesBefore = window->lineLog().entries().size();
    press("cmdTestStart");
    EXPECT_EQ(questions.size(), 1u) << "asked again: " << questions.back().toStdString();
    EXPECT_TRUE(summary().contains("Comm Port shows port 1")) << summary().toStdString();
    EXPECT_TRUE(summary().contains("press Apply to switch")) << summary().toStdString();
    EXPECT_FALSE(panel->run()->running());

    list("cmbPort")->setCurrentIndex(list("cmbPort")->findData("Simulated router", kPortKeyRole));
    list("cmbRate")->setCurrentIndex(8);  // 38400, not applied
    press("cmdTestStart");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(summary().contains("The line settings show 38400,N,8,1"))
        << summary().toStdString();
    QTest::qWait(50);
    const std::deque<LineEntry>& entries = window->lineLog().entries();
    for (std::size_t i = entriesBefore; i < entries.size(); ++i) {
        EXPECT_NE(entries[i].direction, LineDirection::Sent)
            << "a frame went out: " << entries[i].command.toStdString();
    }
}

// The simulated router under test keeps the protocol it is tested in: a protocol box checked
// while the test runs (a slip, or the next router's) reaches it once the test is over, not
// between a take and its check, where it would fail every crosspoint after.
TEST_F(CrosspointTestPanelTest, TheSimulatedRouterKeepsItsProtocolWhileTheTestRuns) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1-2", "1-6", "1");
    part<QSpinBox>("spnTestInterval")->setValue(50);
    press("cmdTestStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->run()->test().counts().done() >= 2; }, 5000));
    ASSERT_TRUE(panel->run()->running());
    chooseProtocol(ProtocolId::Leitch);
    EXPECT_EQ(window->simulatedRouter()->protocolId(), ProtocolId::Pesa4);
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->run()->test().counts().passed, 12u) << summary().toStdString();
    EXPECT_EQ(panel->run()->test().counts().failed, 0u) << summary().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->simulatedRouter()->protocolId() == ProtocolId::Leitch; }, 2000))
        << "the box checked during the test reaches the router once it is over";
}

// Tab leaves the entries once they have rows, rather than walking their cells.
TEST_F(CrosspointTestPanelTest, TabLeavesTheEntries) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1", "1-3", "1");
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    CrosspointWindow& view = window->crosspointWindow();
    view.panels()->setCurrentWidget(panel);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTableView* entries = part<QTableView>("tblTestResults");
    ASSERT_EQ(entries->model()->rowCount(), 3);
    entries->setFocus(Qt::TabFocusReason);
    entries->setCurrentIndex(entries->model()->index(0, 0));
    QTest::keyClick(entries, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), entries) << "Tab walks the cells";
}

// Apply while the test switches the router would close its line between a take and its check,
// and leave the sources taken, none put back: the Error box says so and the port stays open.
TEST_F(CrosspointTestPanelTest, ApplyLeavesTheLineToTheTestAndSaysWhy) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    plan("1-2", "1-8", "1");
    part<QSpinBox>("spnTestInterval")->setValue(50);
    press("cmdTestStart");
    ASSERT_TRUE(panel->run() && panel->run()->running());
    {
        ModalCatcher error;
        click("cmdPort");
        EXPECT_EQ(error.count, 1);
        EXPECT_EQ(error.title, "Error");
        EXPECT_TRUE(error.text.contains("the crosspoint test is switching the router"))
            << error.text.toStdString();
    }
    EXPECT_TRUE(window->comm().isOpen());
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->run()->test().counts().passed, 16u) << summary().toStdString();
    EXPECT_TRUE(panel->run()->failure().isEmpty()) << panel->run()->failure().toStdString();
}

TEST_F(CrosspointTestPanelTest, AClosedPortOrABadRangeSaysWhyAndSendsNothing) {
    chooseProtocol(ProtocolId::Pesa4);
    EXPECT_FALSE(part<QPushButton>("cmdTestStart")->isEnabled());
    window->openSimulatedRouter();
    EXPECT_TRUE(part<QPushButton>("cmdTestStart")->isEnabled());
    plan("1-3", "9-2", "1");
    press("cmdTestStart");
    EXPECT_TRUE(summary().contains("Sources: \"9-2\" runs backwards")) << summary().toStdString();
    plan("1", "1", "5");
    press("cmdTestStart");
    EXPECT_TRUE(summary().contains("has levels 1 to 4; level 5")) << summary().toStdString();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(panel->run(), nullptr);
}

TEST_F(CrosspointTestPanelTest, WithoutAnAnswerTheTakesAreNotVerifiable) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Leitch);
    plan("4", "1-5", "1");
    press("cmdTestStart");
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->run()->test().counts().notVerifiable, 5u);
    EXPECT_EQ(row(0), "4 1 1 not verifiable");
    EXPECT_TRUE(holds(4, 1, 5));
    EXPECT_TRUE(questions[0].contains("Nothing puts the sources back"))
        << questions[0].toStdString();
}

// While the test switches the router, the main window sends nothing of its own: a Take, a
// Lock or an Auto Take step between a take and its check would fail a sound crosspoint, and
// leave the router other than the test puts it back to. Each says why on the status line.
TEST_F(CrosspointTestPanelTest, TheMainWindowSendsNothingWhileTheTestSwitchesTheRouter) {
    window->openSimulatedRouter();
    chooseProtocol(ProtocolId::Pesa4);
    // The main window's choices: source 30 to destination 9, which the test leaves alone.
    list("cmbSRC")->setCurrentIndex(30 - 1);
    list("cmbDES")->setCurrentIndex(9 - 1);
    plan("1-2", "1-8", "1");
    part<QSpinBox>("spnTestInterval")->setValue(100);
    press("cmdTestStart");
    ASSERT_TRUE(panel->run() && panel->run()->running());
    const std::size_t entriesAtStart = window->lineLog().entries().size();

    for (const char* command : {"cmdTake", "cmdLock", "cmdUnlock", "cmdQuery", "Command1"}) {
        SCOPED_TRACE(command);
        click(command);
        EXPECT_TRUE(
            statusLine().contains("not sent. The crosspoint test is switching the router "
                                  "on "))
            << statusLine().toStdString();
        EXPECT_TRUE(statusLine().contains(window->comm().portName())) << statusLine().toStdString();
    }
    // Bytes typed in the Line Log's "Send bytes" line, as Enter sends them.
    auto* typed = window->lineLogWindow().findChild<QLineEdit*>(QStringLiteral("txtSendBytes"));
    ASSERT_NE(typed, nullptr);
    typed->setText(QStringLiteral("10 06"));
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_TRUE(statusLine().startsWith("Bytes not sent. The crosspoint test"))
        << statusLine().toStdString();
    check("chkAuto")->setChecked(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !check("chkAuto")->isChecked(); }, 3000))
        << "Auto Take stops at its first tick";
    EXPECT_TRUE(statusLine().startsWith("Auto Take stopped. The crosspoint test is switching"))
        << statusLine().toStdString();
    ASSERT_TRUE(finished());

    const std::deque<LineEntry>& entries = window->lineLog().entries();
    for (std::size_t i = entriesAtStart; i < entries.size(); ++i) {
        const LineEntry& entry = entries[i];
        if (entry.direction != LineDirection::Sent) continue;
        EXPECT_TRUE(entry.command == "Take" || entry.command == "Query")
            << "sent during the test: " << entry.command.toStdString();
        EXPECT_FALSE(entry.bytes.starts_with("Y009")) << "the main window's Query went out";
    }
    for (int level = 1; level <= 4; ++level) EXPECT_EQ(router().source(9, level), 0) << level;
    EXPECT_FALSE(router().locked(9));
    EXPECT_EQ(panel->run()->test().counts().passed, 16u);

    // Once the test is over, the window's commands go out again.
    click("cmdTake");
    EXPECT_EQ(statusLine(), "");
}

}  // namespace
}  // namespace kvl::test
