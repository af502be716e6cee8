// The Tap window over real lines: a controller on one pseudo-terminal pair, a router on
// another, the window between them, and the main window's own port on a third.
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "LineLog.h"
#include "LineLogWindow.h"
#include "PortList.h"
#include "SerialComm.h"
#include "Tap.h"
#include "TapModel.h"
#include "TapWindow.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

class TapWindowTest : public LineTest {
  protected:
    void SetUp() override {
        for (auto* line : {&controller, &router2}) {
            *line = std::make_unique<PtyPair>();
            (*line)->setWhileWaiting([] { QCoreApplication::processEvents(); });
        }
        LineTest::SetUp();
    }
    void TearDown() override {
        LineTest::TearDown();  // the window and its tap close before the lines go
        controller.reset();
        router2.reset();
    }
    // Port 2 is the controller's line, port 3 the router's; port 1 stays the main window's.
    QString deviceFor(int port) override {
        if (port == 2 && controller) return QString::fromStdString(controller->devicePath());
        if (port == 3 && router2) return QString::fromStdString(router2->devicePath());
        return LineTest::deviceFor(port);
    }

    TapWindow& tap() { return window->tapWindow(); }
    template <typename T>
    T* inTap(const QString& name) {
        T* widget = tap().findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << "no control " << name.toStdString();
        return widget;
    }
    QComboBox* portBox(int side) {
        return inTap<QComboBox>(QStringLiteral("cmbTapPort%1").arg(side));
    }
    // Points a side at a port of the list by its number.
    void choosePort(int side, int number) {
        QComboBox* box = portBox(side);
        const int index = box->findData(QString::number(number), kPortKeyRole);
        ASSERT_GE(index, 0) << "port " << number << " is not in the list";
        box->setCurrentIndex(index);
    }
    QTableView* table() { return inTap<QTableView>(QStringLiteral("tblTap")); }
    QString cell(int row, int column) {
        return table()->model()->index(row, column).data().toString();
    }
    QString stateLine() { return inTap<QLabel>(QStringLiteral("lblTapState"))->text(); }
    void clickTap(const char* name) {
        QPushButton* b = inTap<QPushButton>(QLatin1String(name));
        ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void startBridge() {
        window->showTap();
        choosePort(0, 2);
        choosePort(1, 3);
        inTap<QRadioButton>(QStringLiteral("optBridge"))->setChecked(true);
        clickTap("cmdTapStart");
        ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Running; }, 5000))
            << stateLine().toStdString();
    }
    void waitForRows(int rows) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return table()->model()->rowCount() >= rows; }, 5000))
            << table()->model()->rowCount() << " rows";
    }
    // Leaves a picture of the window where KVL_TAP_PICTURES names a folder, to look at.
    void picture(const char* name) {
        const QString folder = qEnvironmentVariable("KVL_TAP_PICTURES");
        if (folder.isEmpty()) return;
        QApplication::processEvents();
        tap().grab().save(folder + QLatin1Char('/') + QLatin1String(name) + ".png");
        // Under a window manager, the whole screen: the Tap window beside the main window.
        if (QScreen* screen = window->screen();
            screen && QGuiApplication::platformName() == "xcb") {
            screen->grabWindow(0).save(folder + QLatin1Char('/') + QLatin1String(name) +
                                       "-screen.png");
        }
    }

    std::unique_ptr<PtyPair> controller;
    std::unique_ptr<PtyPair> router2;
};

TEST_F(TapWindowTest, CtrlTOpensTheTapBesideTheMainWindowOnTheScreen) {
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_T, Qt::ControlModifier);
    // A shortcut presses the button visibly: the click comes a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().isVisible(); }, 3000)) << "Ctrl+T opens it";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tap()));
    EXPECT_TRUE(window->screen()->availableGeometry().contains(tap().frameGeometry()))
        << "the smallest it can be: " << tap().minimumSizeHint().width() << " by "
        << tap().minimumSizeHint().height();
    EXPECT_EQ(find<QToolButton>("cmdTap")->toolTip(),
              "Tap: listen in between a control system and a router (Ctrl+T)");
    // Idle: the designed defaults, nothing running.
    EXPECT_EQ(inTap<QLineEdit>("txtSideName0")->text(), "Controller");
    EXPECT_EQ(inTap<QLineEdit>("txtSideName1")->text(), "Router");
    EXPECT_TRUE(inTap<QRadioButton>("optListen")->isChecked());
    EXPECT_EQ(inTap<QComboBox>("cmbTapProtocol")->currentText(), "As checked: Leitch");
    EXPECT_EQ(portBox(0)->currentText(), "2") << "not the main window's port 1";
    EXPECT_EQ(portBox(1)->currentText(), "3") << "two ports by default";
    EXPECT_EQ(portBox(0)->itemText(portBox(0)->count() - 1), PortList::kOtherCaption)
        << "the same list as Comm Port, Port… included";
    EXPECT_TRUE(inTap<QPushButton>("cmdTapStart")->isEnabled());
    EXPECT_FALSE(inTap<QPushButton>("cmdTapStop")->isEnabled());
    // The protocol list follows the box checked in the main window.
    chooseProtocol(ProtocolId::ProBell);
    EXPECT_EQ(inTap<QComboBox>("cmbTapProtocol")->currentText(), "As checked: Pro-Bell");
    picture("tap-idle");
}

// The whole path an operator takes: a bridge between the controller's and the router's
// lines, bytes both ways, rows with their sides and reply times, while the main window goes
// on sending on its own port.
TEST_F(TapWindowTest, ABridgePassesBytesBothWaysAndItsRowsShowSidesAndReplyTimes) {
    openPort();  // the main window's own port, on port 1
    startBridge();
    EXPECT_FALSE(inTap<QPushButton>("cmdTapStart")->isEnabled());
    EXPECT_TRUE(inTap<QPushButton>("cmdTapStop")->isEnabled());
    EXPECT_FALSE(portBox(0)->isEnabled()) << "the sides stay as they were opened";
    EXPECT_TRUE(stateLine().startsWith("Bridging Controller on port 2 ("))
        << stateLine().toStdString();

    // A Leitch take from the controller, split across two writes, reaches the router whole.
    controller->write("@ X:012/");
    QTest::qWait(5);
    controller->write("0,0\r");
    ASSERT_EQ(router2->read(12), "@ X:012/0,0\r");
    QTest::qWait(60);  // the answer comes after the join gap: an entry of its own
    router2->write("@ S:012/0,0\r");
    ASSERT_EQ(controller->read(12), "@ S:012/0,0\r");
    QTest::qWait(60);
    // Binary bytes pass unchanged both ways.
    const ByteString binary = Bytes({0x00, 0x0D, 0x10, 0xFF});
    router2->write(binary);
    ASSERT_EQ(controller->read(binary.size()), binary);
    QTest::qWait(60);
    const ByteString reversed(binary.rbegin(), binary.rend());
    controller->write(reversed);
    ASSERT_EQ(router2->read(reversed.size()), reversed);
    // However the chunks joined into rows on a busy machine, each side's rows hold its bytes
    // in order, and the take, split across two writes, is read once.
    const QString controllerSide = QString::fromUtf8("Controller \u2192");
    const QString routerSide = QString::fromUtf8("\u2190 Router");
    auto rowsOf = [&](const QString& side) {
        QList<int> rows;
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            if (cell(row, TapModel::Side) == side) rows << row;
        }
        return rows;
    };
    auto hexOf = [&](const QList<int>& rows) {
        QStringList hex;
        for (int row : rows) hex << cell(row, TapModel::Hex);
        return hex.join(' ');
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return hexOf(rowsOf(controllerSide)).size() + hexOf(rowsOf(routerSide)).size() >=
                   2 * (16 * 3 - 1);
        },
        5000));
    const QList<int> fromController = rowsOf(controllerSide);
    const QList<int> fromRouter = rowsOf(routerSide);
    EXPECT_EQ(hexOf(fromController), "40 20 58 3A 30 31 32 2F 30 2C 30 0D FF 10 0D 00");
    EXPECT_EQ(hexOf(fromRouter), "40 20 53 3A 30 31 32 2F 30 2C 30 0D 00 0D 10 FF");
    int takes = 0;
    for (int row : fromController) {
        if (cell(row, TapModel::Meaning).startsWith("take")) ++takes;
    }
    EXPECT_EQ(takes, 1) << "a frame split across writes is read once";
    EXPECT_EQ(cell(fromController.first(), TapModel::Reply), "") << "nothing came before it";
    const int answer = fromRouter.first();
    EXPECT_FALSE(cell(answer, TapModel::Meaning).isEmpty());
    EXPECT_TRUE(
        QRegularExpression("^\\d+\\.\\d{3} ms$").match(cell(answer, TapModel::Reply)).hasMatch())
        << "the router's answer is timed against the take: "
        << cell(answer, TapModel::Reply).toStdString();
    EXPECT_NE(
        table()->model()->index(fromController.first(), TapModel::Side).data(Qt::ForegroundRole),
        table()->model()->index(answer, TapModel::Side).data(Qt::ForegroundRole))
        << "each side its colour";
    const int rows = table()->model()->rowCount();

    // The counts follow, each direction read and passed on in full.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return inTap<QLabel>("lblTapCounts0")->text() == "16 read, 16 passed on"; }, 2000))
        << inTap<QLabel>("lblTapCounts0")->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return inTap<QLabel>("lblTapCounts1")->text() == "16 read, 16 passed on"; }, 2000))
        << inTap<QLabel>("lblTapCounts1")->text().toStdString();
    picture("tap-running");

    // The main window still sends on its own port while the tap runs, and its frame is no
    // row of the tap.
    click("cmdTake");
    EXPECT_EQ(router->read(12), "@ X:012/0,0\r");
    QTest::qWait(150);
    EXPECT_EQ(table()->model()->rowCount(), rows);

    // One side's rows, then both.
    auto* shown = inTap<QComboBox>("cmbTapShown");
    EXPECT_EQ(shown->itemText(2), "Router only");
    shown->setCurrentIndex(2);
    ASSERT_EQ(table()->model()->rowCount(), fromRouter.size());
    for (int row = 0; row < table()->model()->rowCount(); ++row) {
        EXPECT_EQ(cell(row, TapModel::Side), routerSide) << row;
    }
    shown->setCurrentIndex(0);
    EXPECT_EQ(table()->model()->rowCount(), rows);

    // Copy gives the rows as the tap's text captures have them, side by name.
    table()->selectAll();
    clickTap("cmdTapCopy");
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.count('\n'), rows);
    EXPECT_TRUE(copied.contains("Controller  | 40 20 58")) << copied.toStdString();
    EXPECT_TRUE(copied.contains("Router  | 40 20 53")) << copied.toStdString();
    EXPECT_TRUE(copied.contains(" ms\n")) << "with the reply time: " << copied.toStdString();

    clickTap("cmdTapStop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Stopped; }, 5000));
    EXPECT_TRUE(inTap<QPushButton>("cmdTapStart")->isEnabled());
    EXPECT_TRUE(portBox(0)->isEnabled());
    EXPECT_EQ(stateLine(), "Stopped.") << "every byte read went out: nothing more to say";
    EXPECT_EQ(table()->model()->rowCount(), rows) << "the rows stay after a stop";
}

// A side that cannot be opened is named, with the cause, in the window: no dialog, no tap
// left half open, the window ready for another Start.
TEST_F(TapWindowTest, ASideThatCannotOpenIsNamedWithItsCauseInTheWindow) {
    ModalCatcher catcher;
    window->showTap();
    choosePort(0, 2);
    choosePort(1, 4);  // no such device
    clickTap("cmdTapStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateLine().startsWith("Router: "); }, 3000))
        << stateLine().toStdString();
    EXPECT_TRUE(stateLine().contains("/dev/kvl-test-no-such-port-4")) << stateLine().toStdString();
    EXPECT_EQ(catcher.count, 0) << "no modal dialog: " << catcher.text.toStdString();
    EXPECT_EQ(tap().tap().state(), TapState::Stopped);
    EXPECT_TRUE(inTap<QPushButton>("cmdTapStart")->isEnabled());
    EXPECT_TRUE(portBox(1)->isEnabled());
    EXPECT_EQ(tap().focusWidget(), portBox(1)) << "the port to change has the focus";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusLine().startsWith("Tap stopped. Router: "); }, 2000))
        << "the main window's status line tells it too: " << statusLine().toStdString();
    picture("tap-failed");
    // The controller's port was let go: the main window can open it.
    QFile controllerPort(QString::fromStdString(controller->devicePath()));
    SerialComm other;
    other.setDevice(QString::fromStdString(controller->devicePath()));
    EXPECT_NO_THROW(other.setIsOpen(true)) << "the tap left the controller's port open";

    // Both sides on one port is the operator's slip, said as such.
    other.setIsOpen(false);
    choosePort(1, 2);
    clickTap("cmdTapStart");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tap().tap().state() == TapState::Stopped && stateLine().startsWith("Router: ");
        },
        3000));
    EXPECT_TRUE(stateLine().contains("two ports")) << stateLine().toStdString();

    // A port taken by the main window is refused for the tap, naming the side.
    openPort();
    choosePort(0, 1);
    choosePort(1, 3);
    clickTap("cmdTapStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateLine().startsWith("Controller: "); }, 3000))
        << stateLine().toStdString();
    EXPECT_TRUE(window->comm().isOpen()) << "the main window's port stays open";
}

// One program opens a port once: a tap side on the main window's open port, or the main
// window's Apply on a port the tap holds, is refused naming the window that has it, not
// "another program" the operator would look for in vain.
TEST_F(TapWindowTest, APortTheOtherWindowHoldsIsNamedAsThatWindowsPort) {
    openPort();
    window->showTap();
    choosePort(0, 2);
    choosePort(1, 1);
    clickTap("cmdTapStart");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tap().tap().state() == TapState::Stopped && stateLine().startsWith("Router: ");
        },
        3000))
        << stateLine().toStdString();
    EXPECT_TRUE(stateLine().contains(QString::fromStdString(router->devicePath())))
        << stateLine().toStdString();
    EXPECT_TRUE(stateLine().contains("the main window's open port")) << stateLine().toStdString();
    EXPECT_FALSE(stateLine().contains("another program")) << stateLine().toStdString();
    EXPECT_TRUE(window->comm().isOpen()) << "the main window's port stays open";

    // The same device by another name (a link to it, as /dev/serial/by-id has) is the same port.
    QTemporaryDir dir;
    const QString link = dir.filePath("by-id-router");
    ASSERT_TRUE(QFile::link(QString::fromStdString(router->devicePath()), link));
    tap().portList(1).remember(link);
    tap().portList(1).refresh();
    portBox(1)->setCurrentIndex(portBox(1)->findData(link, kPortKeyRole));
    ASSERT_GE(portBox(1)->currentIndex(), 0);
    clickTap("cmdTapStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Stopped; }, 3000));
    EXPECT_TRUE(stateLine().contains("the main window's open port")) << stateLine().toStdString();

    // The other way: the tap holds port 3, and the main window's Apply on it says so.
    choosePort(1, 3);
    clickTap("cmdTapStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Running; }, 5000))
        << stateLine().toStdString();
    list("cmbPort")->setCurrentIndex(list("cmbPort")->findData(QStringLiteral("3"), kPortKeyRole));
    const QString error = apply();
    EXPECT_TRUE(error.contains(QString::fromStdString(router2->devicePath())))
        << error.toStdString();
    EXPECT_TRUE(error.contains("the Tap window's Router side")) << error.toStdString();
    EXPECT_FALSE(error.contains("another program")) << error.toStdString();
    EXPECT_EQ(tap().tap().state(), TapState::Running) << "the tap goes on";
}

// Tab leaves the timeline once it has rows, rather than walking its cells (the arrows do that).
TEST_F(TapWindowTest, TabLeavesTheTimelinesRows) {
    startBridge();
    controller->write("@ X:012/0,0\r");
    ASSERT_EQ(router2->read(12), "@ X:012/0,0\r");
    waitForRows(1);
    QApplication::setActiveWindow(&tap());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tap()));
    table()->setFocus(Qt::TabFocusReason);
    table()->setCurrentIndex(table()->model()->index(0, 0));
    QTest::keyClick(table(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table()) << "Tab walks the cells";
    EXPECT_TRUE(tap().isAncestorOf(QApplication::focusWidget()));
}

// One file, one writer: a Save or a Record onto the file a recording grows (the Line Log's or
// the tap's) would truncate it and leave two writers at their own places in it, a capture
// that opens nowhere. It is refused naming the recording; the recording goes on whole.
TEST_F(TapWindowTest, NoSaveOrRecordWritesOverAFileARecordingGrows) {
    openPort();
    QTemporaryDir dir;
    const QString lineFile = dir.filePath("line.pcapng");
    const QString tapFile = dir.filePath("tap.txt");
    LineLogWindow& log = window->lineLogWindow();
    ASSERT_EQ(log.recordTo(lineFile), "");
    const qint64 header = QFileInfo(lineFile).size();
    click("cmdTake");
    ASSERT_EQ(router->read(12), "@ X:012/0,0\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(lineFile).size() > header; }, 3000));
    const qint64 recorded = QFileInfo(lineFile).size();

    struct Case {
        const char* what;
        std::function<QString()> attempt;
        const char* recorder;
    };
    const Case cases[] = {
        {"the tap's Record", [&] { return tap().recordTo(lineFile); }, "the Line Log"},
        {"the tap's Save", [&] { return tap().saveTo(lineFile); }, "the Line Log"},
        {"the log's own Save", [&] { return log.saveTo(lineFile); }, "the Line Log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString why = c.attempt();
        EXPECT_TRUE(why.contains(lineFile)) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("%1 is recording to").arg(c.recorder)))
            << why.toStdString();
        EXPECT_GE(QFileInfo(lineFile).size(), recorded) << "the recording was cut short";
    }
    EXPECT_TRUE(log.isRecording());
    // Its own file, by another name: a link to it.
    const QString link = dir.filePath("link.pcapng");
    ASSERT_TRUE(QFile::link(lineFile, link));
    EXPECT_TRUE(tap().saveTo(link).contains("the Line Log is recording to"));
    picture("tap-save-over-recording");

    ASSERT_EQ(tap().recordTo(tapFile), "");
    EXPECT_TRUE(log.saveTo(tapFile).contains("the Tap window is recording to"));
    EXPECT_TRUE(log.recordTo(tapFile).contains("the Tap window is recording to"));
    EXPECT_TRUE(tap().tap().isRecording());
    tap().stopRecording();
    EXPECT_EQ(log.recordTo(tapFile), "") << "a recording stopped holds its file no more";

    QFile capture(lineFile);
    ASSERT_TRUE(capture.open(QIODevice::ReadOnly));
    EXPECT_EQ(capture.read(4), QByteArray("\x0A\x0D\x0D\x0A", 4)) << "no longer a capture";
}

// A side unplugged while the tap runs stops it; the window says which side, and the rows read
// before stay.
TEST_F(TapWindowTest, ASideUnpluggedStopsTheTapAndTheWindowNamesIt) {
    startBridge();
    controller->write("@ X:012/0,0\r");
    ASSERT_EQ(router2->read(12), "@ X:012/0,0\r");
    waitForRows(1);
    router2->closeRouterEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Stopped; }, 5000));
    EXPECT_TRUE(stateLine().startsWith("Router: ")) << stateLine().toStdString();
    EXPECT_TRUE(stateLine().contains(QString::fromStdString(router2->devicePath())))
        << stateLine().toStdString();
    EXPECT_EQ(table()->model()->rowCount(), 1);
    EXPECT_TRUE(inTap<QPushButton>("cmdTapStart")->isEnabled());
}

// Start returns at once while a network side connects: the window stays live, says it is
// opening, and the bridge runs once the device server answers.
TEST_F(TapWindowTest, StartReturnsAtOnceWhileANetworkSideConnects) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
    window->showTap();
    // As "Port…" does with a typed address: remembered, then chosen from the list.
    tap().portList(0).remember(address);
    tap().portList(0).refresh();
    QComboBox* box = portBox(0);
    const int index = box->findData(address, kPortKeyRole);
    ASSERT_GE(index, 0) << "the typed address is in the side's list";
    box->setCurrentIndex(index);
    choosePort(1, 3);
    inTap<QRadioButton>(QStringLiteral("optBridge"))->setChecked(true);
    clickTap("cmdTapStart");
    EXPECT_EQ(tap().tap().state(), TapState::Opening) << "Start returned before the link opened";
    EXPECT_TRUE(stateLine().startsWith("Opening Controller on ")) << stateLine().toStdString();
    EXPECT_TRUE(inTap<QPushButton>("cmdTapStop")->isEnabled()) << "Stop cancels the opening";
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* link = server.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Running; }, 5000))
        << stateLine().toStdString();
    link->write("@ X:012/0,0\r");
    link->flush();
    EXPECT_EQ(router2->read(12), "@ X:012/0,0\r");
    router2->write("@ S:012/0,0\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->bytesAvailable() >= 12; }, 3000));
    EXPECT_EQ(link->readAll(), "@ S:012/0,0\r");
}

// Save and Record write the tap's timeline as the Line Log's do; Which protocol? reads what
// the tap holds.
TEST_F(TapWindowTest, SaveRecordAndWhichProtocolWorkOnTheTimeline) {
    QTemporaryDir folder;
    const QString recorded = folder.filePath("tap.pcapng");
    const QString saved = folder.filePath("tap.txt");
    window->showTap();
    ASSERT_EQ(tap().recordTo(recorded), "");
    EXPECT_TRUE(stateLine().contains("Recording")) << stateLine().toStdString();
    startBridge();
    for (int i = 0; i < 3; ++i) {
        controller->write("@ X:012/0,0\r");
        ASSERT_EQ(router2->read(12), "@ X:012/0,0\r");
        QTest::qWait(40);
        router2->write("@ S:012/0,0\r");
        ASSERT_EQ(controller->read(12), "@ S:012/0,0\r");
        QTest::qWait(40);
    }
    waitForRows(6);
    clickTap("cmdTapWhichProtocol");
    EXPECT_TRUE(stateLine().contains("Which protocol: Leitch reads 100.0 %"))
        << stateLine().toStdString();
    clickTap("cmdTapStop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Stopped; }, 5000));
    tap().stopRecording();
    EXPECT_GT(QFileInfo(recorded).size(), 0);

    ASSERT_EQ(tap().saveTo(saved), "");
    EXPECT_TRUE(stateLine().contains("Saved 6 entries")) << stateLine().toStdString();
    QFile text(saved);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << "a heading, then a line an entry";
    EXPECT_TRUE(lines[0].startsWith("# Tap (bridge)")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("Controller  | 40 20 58")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("Router  | 40 20 53")) << lines[2].toStdString();
}

// The timeline keeps its bound as the Line Log does and says what it dropped.
TEST_F(TapWindowTest, AFullTimelineDropsTheOldestAndSaysSo) {
    startBridge();
    tap().tap().log().setPayloadBudget(64);
    for (int i = 0; i < 8; ++i) {
        controller->write("@ X:012/0,0\r");
        ASSERT_EQ(router2->read(12), "@ X:012/0,0\r");
        QTest::qWait(30);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateLine().contains("were dropped"); }, 3000))
        << stateLine().toStdString();
    QTest::qWait(2 * TapModel::kAnnounceEveryUs / 1000);  // the last announcement
    EXPECT_LE(table()->model()->rowCount(), 5);
    for (int row = 0; row < table()->model()->rowCount(); ++row) {
        EXPECT_EQ(cell(row, TapModel::Hex), "40 20 58 3A 30 31 32 2F 30 2C 30 0D") << row;
    }
}

// The window's place, its side names and its mode come back with the next run.
TEST_F(TapWindowTest, ItsPlaceNamesAndModeAreKeptBetweenRuns) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath("kvlrtr.conf"), QSettings::IniFormat);
    window->showTap();
    tap().move(tap().x() + 20, tap().y() + 10);
    const QPoint place = tap().pos();
    inTap<QLineEdit>("txtSideName0")->setText("Panel A");
    inTap<QRadioButton>("optBridge")->setChecked(true);
    window->saveTapState(settings);

    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); }, nullptr,
                                      [this] { return presentPorts; });
    window->show();
    window->restoreTapState(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().isVisible(); }, 2000)) << "open again";
    EXPECT_EQ(tap().pos(), place);
    EXPECT_EQ(inTap<QLineEdit>("txtSideName0")->text(), "Panel A");
    EXPECT_TRUE(inTap<QRadioButton>("optBridge")->isChecked());
    EXPECT_EQ(inTap<QComboBox>("cmbTapShown")->itemText(1), "Panel A only");
}

// The Tap window's port lists and Comm Port keep one list of the ports typed: a port typed in
// one shows in the others, and none pushes out what another remembered.
TEST_F(TapWindowTest, PortsTypedInOneListShowInTheOthersAndNoneIsLost) {
    window->showTap();  // its lists read the recent ports now
    const QString inMain = QStringLiteral("tcp://127.0.0.1:4101");
    const QString inTap = QStringLiteral("tcp://127.0.0.1:4102");
    window->portList().remember(inMain);
    tap().portList(1).remember(inTap);
    for (PortList* list : {&window->portList(), &tap().portList(0), &tap().portList(1)}) {
        list->refresh();
    }
    for (QComboBox* box : {list("cmbPort"), portBox(0), portBox(1)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_GE(box->findData(inMain, kPortKeyRole), 0);
        EXPECT_GE(box->findData(inTap, kPortKeyRole), 0);
    }
}

// Stop while a side still connects cancels the start: both ports are let go and the window is
// ready for another Start. A device server that never answers the line settings keeps an
// rfc2217 side opening.
TEST_F(TapWindowTest, StopWhileASideConnectsCancelsTheStart) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.serverPort());
    window->showTap();
    tap().portList(1).remember(address);
    tap().portList(1).refresh();
    portBox(1)->setCurrentIndex(portBox(1)->findData(address, kPortKeyRole));
    choosePort(0, 2);
    clickTap("cmdTapStart");
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTest::qWait(100);
    ASSERT_EQ(tap().tap().state(), TapState::Opening) << stateLine().toStdString();
    clickTap("cmdTapStop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap().tap().state() == TapState::Stopped; }, 3000));
    EXPECT_TRUE(inTap<QPushButton>("cmdTapStart")->isEnabled());
    SerialComm controllerPort;
    controllerPort.setDevice(QString::fromStdString(controller->devicePath()));
    EXPECT_NO_THROW(controllerPort.setIsOpen(true)) << "the controller's port was let go";
}

// A line busy both ways brings an entry a chunk: the rows come four times a second of line
// time, not ten, whatever the entries.
TEST(TapModelTest, RowsOfABusyLineComeFourTimesASecond) {
    Tap tap;
    TapModel model(tap);
    int announcements = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++announcements; });
    const LineDevice device{QStringLiteral("/dev/ttyS0"), QStringLiteral("115200,N,8,1")};
    std::int64_t timeUs = WallClockMicroseconds();
    for (int i = 0; i < 1000; ++i) {  // an entry a millisecond for a second
        tap.log().recordReceived(device, ByteString(16, 'R'), timeUs += 1000);
        tap.log().flush();
    }
    QTest::qWait(2 * TapModel::kAnnounceEveryUs / 1000);
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_LE(announcements, 5) << "1000 entries over 1 s of line time";
}

}  // namespace
}  // namespace kvl::test
