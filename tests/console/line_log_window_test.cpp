// The Line Log window over a real line: rows as frames go out and answers come in.
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "LineCapture.h"
#include "LineLog.h"
#include "LineLogModel.h"
#include "LineLogWindow.h"
#include "SerialComm.h"
#include "SmallDisk.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

class LineLogWindowTest : public LineTest {
  protected:
    // The width a cell needs to show its text whole: the text in the cell's font, the
    // style's margin on either side, and the grid line the table draws inside the column.
    int neededWidth(const QModelIndex& index) const {
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>().resolve(table()->font())
                                                  : table()->font());
        const int margin = table()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        return metrics.horizontalAdvance(index.data().toString()) + 2 * margin +
               (table()->showGrid() ? 1 : 0);
    }
    QTableView* table() const { return find<QTableView>("tblLineLog"); }
    QString cell(int row, int column) const {
        return table()->model()->index(row, column).data().toString();
    }
    // Waits until the log window shows `rows` rows.
    void waitForRows(int rows) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return table()->model()->rowCount() >= rows; }, 5000));
        ASSERT_EQ(table()->model()->rowCount(), rows);
    }
};

TEST_F(LineLogWindowTest, TakeAndItsAnswerAreTwoRowsInOrderWithTheirDirections) {
    openPort();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    LineLogWindow& log = window->lineLogWindow();
    // A shortcut presses the button visibly: the click comes a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.isVisible(); }, 3000)) << "Ctrl+L opens it";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    EXPECT_TRUE(window->screen()->availableGeometry().contains(log.frameGeometry()))
        << "on the screen";

    click("cmdTake");
    ASSERT_EQ(router->read(12), "@ X:012/0,0\r");
    router->write(Bytes({0x10, 0x02, 0x41, 0x10, 0x03}));
    waitForRows(2);

    EXPECT_EQ(cell(0, LineLogModel::Direction), QString::fromUtf8("\u2192 sent"));
    EXPECT_EQ(cell(0, LineLogModel::Hex), "40 20 58 3A 30 31 32 2F 30 2C 30 0D");
    EXPECT_EQ(cell(0, LineLogModel::Glyphs), QString::fromUtf8("@ X:012/0,0\u266A"));
    EXPECT_EQ(cell(0, LineLogModel::Frame), QString::fromUtf8("Take \u00B7 Leitch"));
    EXPECT_EQ(cell(1, LineLogModel::Direction), QString::fromUtf8("\u2190 received"));
    EXPECT_EQ(cell(1, LineLogModel::Hex), "10 02 41 10 03");
    EXPECT_EQ(cell(1, LineLogModel::Frame), "");
    // The frame reader of the selected protocol reads each row.
    EXPECT_TRUE(cell(0, LineLogModel::Meaning).startsWith("take"))
        << cell(0, LineLogModel::Meaning).toStdString();
    EXPECT_FALSE(cell(1, LineLogModel::Meaning).isEmpty());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(cell(0, LineLogModel::Time))
                    .hasMatch())
        << cell(0, LineLogModel::Time).toStdString();

    // Copy gives the rows as a text capture has them.
    table()->selectAll();
    QTest::mouseClick(find<QPushButton>("cmdCopy"), Qt::LeftButton);
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_TRUE(copied[0].contains("  sent      " + portOneDevice + "  | 40 20 58"))
        << copied[0].toStdString();
    EXPECT_TRUE(copied[1].contains("  received  " + portOneDevice + "  | 10 02 41 10 03 |"))
        << copied[1].toStdString();

    // Show sent only, then received only, then both.
    auto* shown = find<QComboBox>("cmbShown");
    shown->setCurrentIndex(1);
    EXPECT_EQ(table()->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, LineLogModel::Frame), QString::fromUtf8("Take \u00B7 Leitch"));
    shown->setCurrentIndex(2);
    EXPECT_EQ(table()->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, LineLogModel::Hex), "10 02 41 10 03");
    shown->setCurrentIndex(0);

    QTest::mouseClick(find<QPushButton>("cmdClearLog"), Qt::LeftButton);
    EXPECT_EQ(table()->model()->rowCount(), 0);
    EXPECT_TRUE(window->comm().isOpen()) << "Clear empties the log, not the line";
}

// A full log drops its oldest entries as each new one comes: the rows the views know of must
// still be the entries they read, and new rows still come at most ten times a second.
TEST(LineLogModelTest, AFullLogKeepsEachRowOnItsEntryAndItsTenASecondAnnouncements) {
    LineLog log;
    log.setPayloadBudget(100'000);
    LineLogModel model(log);
    LineDirectionFilter received;
    received.setSourceModel(&model);
    received.setShown(LineDirectionFilter::ReceivedOnly);
    int announcements = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++announcements; });
    const LineDevice device{QStringLiteral("/dev/ttyS0"), QStringLiteral("9600,N,8,1")};
    // Takes and their answers 1 ms apart, for 0.8 s of line time: well past the budget.
    std::int64_t timeUs = 0;
    for (int i = 0; i < 400; ++i) {
        log.recordSent(device, ByteString(300, 'S'), QStringLiteral("Take"), ProtocolId::Leitch,
                       timeUs += 1000);
        log.recordReceived(device, ByteString(300, 'R'), timeUs += 1000);
        log.flush();
    }
    ASSERT_GT(log.droppedNotice().size(), 0) << "the budget was reached";
    // Settled once the rows are the log's entries, the dropped ones gone from the top.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model.rowCount() == static_cast<int>(log.entries().size()) &&
                   model.index(0, LineLogModel::Hex).data().isValid();
        },
        3000));
    EXPECT_LE(announcements, 10) << "800 entries over 0.8 s of line time";

    int answers = 0;
    for (const LineEntry& entry : log.entries())
        answers += entry.direction == LineDirection::Received;
    EXPECT_EQ(received.rowCount(), answers);
    for (int row = 0; row < received.rowCount(); ++row) {
        EXPECT_EQ(received.index(row, 0).data(LineLogModel::kDirectionRole).toInt(),
                  static_cast<int>(LineDirection::Received))
            << "row " << row;
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        const bool sent =
            log.entries()[static_cast<std::size_t>(row)].direction == LineDirection::Sent;
        EXPECT_EQ(model.index(row, LineLogModel::Hex).data().toString().left(2), sent ? "53" : "52")
            << "row " << row;
    }
}

// A closed Line Log does nothing for the rows a busy line brings (fitting a column asks every
// new row for its texts); shown again, its columns fit the newest rows and it follows the
// newest, as if it had been open all along.
TEST(LineLogWindowHidden, FitsAndFollowsTheNewestRowsAsItShowsAgain) {
    const LineDevice device{QStringLiteral("/dev/ttyS0"), QStringLiteral("9600,N,8,1")};
    LineLog log;
    LineLogWindow window(log);
    window.resize(820, 300);
    window.show();
    std::int64_t timeUs = 1'000'000;
    const auto answer = [&](std::size_t size) {
        log.recordReceived(device, ByteString(size, 'R'), timeUs += LineLogModel::kAnnounceEveryUs);
        log.flush();
    };
    answer(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.view()->model()->rowCount() == 1; }, 3000));
    QHeaderView* header = window.view()->horizontalHeader();
    const int hexWidth = header->sectionSize(LineLogModel::Hex);

    window.hide();
    for (int i = 0; i < 100; ++i) answer(32);  // a hex column wider than the window's
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.view()->model()->rowCount() == 101; }, 3000));
    EXPECT_EQ(header->sectionSize(LineLogModel::Hex), hexWidth) << "nothing fitted while closed";

    window.show();
    QCoreApplication::processEvents();
    EXPECT_GT(header->sectionSize(LineLogModel::Hex), hexWidth) << "the newest rows fit";
    QScrollBar* bar = window.view()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest row shows";
}

// Between announcements a full log drops entries the views still show: their rows turn blank
// (never another entry's), the other rows keep their entries, and the next announcement takes
// the blank rows away with the new ones in.
TEST(LineLogModelTest, ARowWhoseEntryWasDroppedIsBlankUntilTheNextAnnouncement) {
    const LineDevice device{QStringLiteral("/dev/ttyS0"), QStringLiteral("9600,N,8,1")};
    const auto answer = [](char c) { return ByteString(500, c); };
    LineLog log;
    LineLogModel model(log);
    std::int64_t timeUs = 1'000'000;
    for (char c : {'A', 'B', 'C'}) {
        log.recordReceived(device, answer(c), timeUs += LineLogModel::kAnnounceEveryUs);
        log.flush();
    }
    ASSERT_EQ(model.rowCount(), 3);
    log.setPayloadBudget(log.payloadBytes());                 // full: the next entry pushes A out
    log.recordReceived(device, answer('D'), timeUs += 1000);  // too soon to announce
    log.flush();
    ASSERT_EQ(log.droppedEntries(), 1u);

    const auto firstHex = [&](int row) {
        return model.index(row, LineLogModel::Hex).data().toString().left(2);
    };
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.index(0, LineLogModel::Hex).data().isValid()) << "A was dropped";
    EXPECT_EQ(model.entry(0), nullptr);
    EXPECT_EQ(firstHex(1), "42");
    EXPECT_EQ(firstHex(2), "43");
    EXPECT_EQ(model.rowsText({0}), "") << "Copy of a dropped row copies nothing";

    ASSERT_TRUE(QTest::qWaitFor([&] { return firstHex(0) == "42"; }, 3000));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(firstHex(1), "43");
    EXPECT_EQ(firstHex(2), "44");
}

TEST_F(LineLogWindowTest, ASentRowKeepsTheMeaningOfTheProtocolThatBuiltIt) {
    openPort();
    click("cmdTake");
    ASSERT_EQ(router->read(12), "@ X:012/0,0\r");
    router->write(Bytes({0x10, 0x02, 0x41, 0x10, 0x03}));
    window->showLineLog();
    waitForRows(2);
    const QString take = cell(0, LineLogModel::Meaning);
    ASSERT_TRUE(take.startsWith("take")) << take.toStdString();
    const QString answerAsLeitch = cell(1, LineLogModel::Meaning);

    chooseProtocol(ProtocolId::Pesa4);
    EXPECT_EQ(cell(0, LineLogModel::Meaning), take) << "a Leitch Take read as Leitch";
    // An answer keeps the protocol that was checked when it came in.
    EXPECT_EQ(cell(1, LineLogModel::Meaning), answerAsLeitch);
}

// Each entry is read once, as the protocol checked when it came in: repaints read nothing
// again, a box checked later changes only the rows that come after, and a full log that drops
// its oldest entries leaves every other row with its own reading.
TEST(LineLogModelTest, EachRowIsReadOnceAsTheProtocolCheckedWhenItCameIn) {
    const LineDevice device{QStringLiteral("/dev/ttyS0"), QStringLiteral("9600,N,8,1")};
    const ByteString answer = Bytes({0x10, 0x02, 0x41, 0x10, 0x03});
    LineLog log;
    LineLogModel model(log);
    ProtocolId checked = ProtocolId::Leitch;
    int asked = 0;
    model.setProtocolSource([&] {
        ++asked;
        return checked;
    });
    std::int64_t timeUs = 1'000'000;
    const auto receive = [&] {
        log.recordReceived(device, answer, timeUs += LineLogModel::kAnnounceEveryUs);
        log.flush();
    };
    const auto meaning = [&](int row) {
        return model.index(row, LineLogModel::Meaning).data().toString();
    };

    receive();
    ASSERT_EQ(model.rowCount(), 1);
    const QString asLeitch = meaning(0);
    ASSERT_FALSE(asLeitch.isEmpty());
    for (int repaint = 0; repaint < 5; ++repaint) EXPECT_EQ(meaning(0), asLeitch);
    EXPECT_TRUE(model.rowsText({0}).contains(asLeitch)) << "Copy reads the kept meaning";
    EXPECT_EQ(asked, 1) << "the checked protocol is asked once per entry, not per repaint";

    checked = ProtocolId::Pesa4;
    EXPECT_EQ(meaning(0), asLeitch) << "an old row keeps its protocol";
    receive();
    ASSERT_EQ(model.rowCount(), 2);
    const QString asPesa = meaning(1);
    EXPECT_NE(asPesa, asLeitch) << "a new row reads as the box checked now";
    EXPECT_EQ(asked, 2);

    checked = ProtocolId::Leitch;
    receive();
    ASSERT_EQ(model.rowCount(), 3);
    log.setPayloadBudget(log.payloadBytes());  // full: each new entry pushes the oldest out
    checked = ProtocolId::Pesa4;
    receive();
    receive();
    ASSERT_EQ(log.droppedEntries(), 2u);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(meaning(0), asLeitch) << "the third answer, read as Leitch";
    EXPECT_EQ(meaning(1), asPesa);
    EXPECT_EQ(meaning(2), asPesa);
}

TEST_F(LineLogWindowTest, FollowsTheNewestRowUntilTheOperatorScrollsUp) {
    openPort();
    window->showLineLog();
    for (int i = 0; i < 60; ++i) click("Command1");  // Ack: 60 sent rows, no answer needed
    waitForRows(60);
    QScrollBar* bar = table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "60 rows overflow the view";
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);  // the operator reads back
    click("Command1");
    waitForRows(61);
    EXPECT_EQ(bar->value(), 0) << "the view jumped away from what the operator reads";

    table()->scrollToBottom();  // and back at the bottom it follows again
    click("Command1");
    waitForRows(62);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LineLogWindowTest, GeometryAndOpenStateComeBackWithTheNextStart) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("kvlrtr.ini"), QSettings::IniFormat);
    window->showLineLog();
    window->lineLogWindow().setGeometry(40, 50, 700, 300);
    window->saveLineLogState(settings);

    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    window->show();
    window->restoreLineLogState(settings);
    EXPECT_TRUE(window->lineLogWindow().isVisible());
    EXPECT_EQ(window->lineLogWindow().size(), QSize(700, 300));

    window->lineLogWindow().close();  // closed by the operator: stays closed next time
    window->saveLineLogState(settings);
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    window->restoreLineLogState(settings);
    EXPECT_FALSE(window->lineLogWindow().isVisible());
}

TEST_F(LineLogWindowTest, APlaceKeptWhileTheLogStaysShutIsNotLost) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("kvlrtr.ini"), QSettings::IniFormat);
    window->showLineLog();
    window->lineLogWindow().setGeometry(40, 50, 700, 300);
    window->lineLogWindow().close();
    window->saveLineLogState(settings);

    // A run that never opens the Line Log writes back the place it read...
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    window->restoreLineLogState(settings);
    QSettings next(dir.filePath("next.ini"), QSettings::IniFormat);
    window->saveLineLogState(next);
    EXPECT_EQ(LineLogWindow::ReadState(next).geometry, LineLogWindow::ReadState(settings).geometry);
    EXPECT_FALSE(LineLogWindow::ReadState(next).open);

    // ...so the run after it opens the log where the operator left it.
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    window->restoreLineLogState(next);
    window->showLineLog();
    EXPECT_EQ(window->lineLogWindow().size(), QSize(700, 300));
}

TEST_F(LineLogWindowTest, ARecordingThatCannotWriteStopsAndTheStatusLineSaysWhy) {
    openPort();
    LineLogWindow& log = window->lineLogWindow();
    EXPECT_EQ(log.recordTo(QStringLiteral("/dev/full")), "");
    ASSERT_TRUE(log.isRecording());
    click("cmdTake");
    ASSERT_EQ(router->read(12), "@ X:012/0,0\r");
    EXPECT_FALSE(log.isRecording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statusLine().isEmpty(); }, 3000));
    EXPECT_EQ(statusLine(),
              "Recording to /dev/full stopped: No space left on device. The line and the Line "
              "Log go on.");
    EXPECT_EQ(window->lineLog().entries().size(), 1u);
    click("cmdTake");
    EXPECT_EQ(router->read(12), "@ X:012/0,0\r") << "the line goes on";
}

TEST_F(LineLogWindowTest, ADiskThatFillsWhileRecordingIsNamedAndTheFileStaysWhole) {
    openPort();
    LineLogWindow& log = window->lineLogWindow();
    for (const char* name : {"rack.pcapng", "rack.txt"}) {
        SCOPED_TRACE(name);
        SmallDisk disk(16 * 1024);
        if (!disk.ready()) GTEST_SKIP() << disk.whyNot();
        const QString path = QString::fromStdString(disk.file(name));
        ASSERT_EQ(log.recordTo(path), "");
        for (int i = 0; i < 80 && log.isRecording(); ++i) {
            routerSends(std::string(500, static_cast<char>('a' + i % 26)));
            QTest::qWait(30);  // longer than the join gap: each answer is its own row
        }
        ASSERT_FALSE(log.isRecording()) << "the disk never filled";
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusLine().contains(path); }, 3000));
        EXPECT_EQ(statusLine(), "Recording to " + path +
                                    " stopped: No space left on device. The line and the "
                                    "Line Log go on.");
        if (CaptureFormatFor(path) == CaptureFormat::Pcapng) {
            QProcess tshark;
            tshark.start(QStringLiteral("tshark"), {QStringLiteral("-r"), path});
            if (!tshark.waitForStarted()) GTEST_SKIP() << "tshark is not installed";
            ASSERT_TRUE(tshark.waitForFinished(60000));
            const QString complaints = QString::fromUtf8(tshark.readAllStandardError());
            EXPECT_EQ(tshark.exitCode(), 0) << complaints.toStdString();
            EXPECT_FALSE(complaints.contains(QLatin1String("cut short")))
                << complaints.toStdString();
        } else {
            QFile text(path);
            ASSERT_TRUE(text.open(QIODevice::ReadOnly));
            const QByteArray kept = text.readAll();
            ASSERT_FALSE(kept.isEmpty());
            EXPECT_TRUE(kept.endsWith('\n')) << "ends mid-line: " << kept.right(40).toStdString();
        }
    }
}

// Where the log (or the Tap window) opens: beside the main window when the room there is wide
// enough for it, else over it; always whole on the screen.
TEST(LineLogPlaceTest, BesideTheWindowWhenThereIsRoomOtherwiseWhereItHidesLeastOfIt) {
    const QSize wanted(1040, 420);
    const QSize mainSize(581, 760);
    struct Case {
        const char* name;
        QRect screen;
        QPoint mainAt;
        QRect expected;
        int narrowest = 0;  // the window's own least width
    };
    const Case cases[] = {
        {"1600 wide, window at the left: right of it, as wide as the room",
         {0, 0, 1600, 1200},
         {0, 0},
         {589, 0, 1011, 420}},
        {"1600 wide, window at the right: left of it",
         {0, 0, 1600, 1200},
         {1000, 100},
         {0, 100, 992, 420}},
        {"1600 wide, window in the middle: the wider side",
         {0, 0, 1600, 1200},
         {200, 50},
         {789, 50, 811, 420}},
        {"1366 by 768 with a panel: right of it", {0, 28, 1366, 740}, {0, 28}, {589, 28, 777, 420}},
        {"no room either side: above it, kept on the screen",
         {0, 0, 800, 800},
         {100, 500},
         {0, 72, 800, 420}},
        {"a second screen to the right of the first",
         {1600, 0, 1920, 1080},
         {1700, 600},
         {2289, 600, 1040, 420}},
        {"a window that cannot be as narrow as the wider side: where it hides least of it",
         {0, 0, 1600, 1200},
         {200, 50},
         {560, 780, 1040, 420},
         900},
        {"a window as narrow as the room: beside it",
         {0, 0, 1600, 1200},
         {200, 50},
         {789, 50, 811, 420},
         811},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect main(c.mainAt, mainSize);
        const QRect place = PlaceBeside(main, wanted, c.screen, c.narrowest);
        EXPECT_EQ(place, c.expected);
        EXPECT_TRUE(c.screen.contains(place));
    }
}

TEST_F(LineLogWindowTest, OpensOnTheScreenAtTheNewestRow) {
    openPort();
    for (int i = 0; i < 60; ++i) click("Command1");  // logged before the log window is made
    window->showLineLog();
    LineLogWindow& log = window->lineLogWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    waitForRows(60);
    EXPECT_TRUE(window->screen()->availableGeometry().contains(log.frameGeometry()));
    QScrollBar* bar = table()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 3000));
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest row is in view";
}

// Record and Save show a line under the rows, which makes the view shorter: the newest row
// must stay in view, and new rows keep coming into it.
TEST_F(LineLogWindowTest, KeepsFollowingAfterRecordAndSave) {
    QTemporaryDir dir;
    openPort();
    window->showLineLog();
    LineLogWindow& log = window->lineLogWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    for (int i = 0; i < 60; ++i) click("Command1");
    waitForRows(60);
    QScrollBar* bar = table()->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());

    ASSERT_EQ(log.recordTo(dir.filePath("recorded.txt")), "");
    click("Command1");
    waitForRows(61);
    EXPECT_EQ(bar->value(), bar->maximum()) << "after Record";
    log.stopRecording();

    ASSERT_EQ(log.saveTo(dir.filePath("saved.txt")), "");
    click("Command1");
    waitForRows(62);
    EXPECT_EQ(bar->value(), bar->maximum()) << "after Save";
    EXPECT_EQ(table()->indexAt(QPoint(4, table()->viewport()->height() - 4)).row(), 61)
        << "the newest row is the lowest row shown";
}

// A 20-byte frame shows whole in every column; a column the operator sized keeps its width,
// in this run and the next.
TEST_F(LineLogWindowTest, ColumnsFitTheirRowsAndKeepTheWidthsTheOperatorGives) {
    openPort();
    window->showLineLog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->lineLogWindow()));
    chooseProtocol(ProtocolId::GvgByName);
    QTest::keyClicks(edit("txtSRC"), "CAMERA 1");
    QTest::keyClicks(edit("txtDES"), "MONITOR 2");
    click("cmdTake");
    router->read(20);
    router->write(ByteString(20, 'A'));
    waitForRows(2);
    for (int row = 0; row < 2; ++row) {
        for (int column : {LineLogModel::Hex, LineLogModel::Glyphs, LineLogModel::Frame,
                           LineLogModel::Meaning}) {
            const QModelIndex index = table()->model()->index(row, column);
            EXPECT_GE(table()->columnWidth(column), neededWidth(index))
                << "row " << row << " column " << column << ": "
                << index.data().toString().toStdString();
        }
    }

    QHeaderView* header = table()->horizontalHeader();
    header->resizeSection(LineLogModel::Hex, 150);  // as a drag on the header's edge does
    const int meaningWidth = table()->columnWidth(LineLogModel::Meaning);
    router->write(ByteString(30, 'B'));
    waitForRows(3);
    EXPECT_EQ(table()->columnWidth(LineLogModel::Hex), 150) << "the operator's width stays";

    QTemporaryDir dir;
    QSettings settings(dir.filePath("kvlrtr.ini"), QSettings::IniFormat);
    window->saveLineLogState(settings);
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    window->show();
    window->restoreLineLogState(settings);
    window->showLineLog();
    EXPECT_EQ(table()->columnWidth(LineLogModel::Hex), 150);
    EXPECT_GE(table()->columnWidth(LineLogModel::Meaning), meaningWidth);
}

// Rows logged before the log window is first shown fit their columns too.
TEST_F(LineLogWindowTest, RowsLoggedBeforeTheLogOpensFitTheirColumns) {
    openPort();
    setLevels("11111111");
    click("cmdTake");
    router->read(12);
    window->showLineLog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->lineLogWindow()));
    waitForRows(1);
    for (int column : {LineLogModel::Hex, LineLogModel::Frame, LineLogModel::Meaning}) {
        const QModelIndex index = table()->model()->index(0, column);
        EXPECT_GE(table()->columnWidth(column), neededWidth(index))
            << index.data().toString().toStdString();
    }
}

// A text Save holds what every column shows: the command and the meaning too.
TEST_F(LineLogWindowTest, ATextSaveHoldsEveryColumn) {
    QTemporaryDir dir;
    openPort();
    window->showLineLog();
    click("cmdTake");
    ASSERT_EQ(router->read(12), "@ X:012/0,0\r");
    router->write(Bytes({0x10, 0x02, 0x41, 0x10, 0x03}));
    waitForRows(2);
    ASSERT_EQ(window->lineLogWindow().saveTo(dir.filePath("saved.txt")), "");
    QFile file(dir.filePath("saved.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QString sent = QString::fromUtf8(
                             "  sent      %1  | 40 20 58 3A 30 31 32 2F 30 2C 30 0D | "
                             "@ X:012/0,0\u266A | Take \u00B7 Leitch | %2")
                             .arg(portOneDevice, cell(0, LineLogModel::Meaning));
    EXPECT_TRUE(lines[0].endsWith(sent)) << lines[0].toStdString();
    const QString received =
        QStringLiteral("  received  %1  | 10 02 41 10 03 | ").arg(portOneDevice);
    EXPECT_TRUE(lines[1].contains(received)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" |  | ") + cell(1, LineLogModel::Meaning)))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(IsoTime(window->lineLog().entries()[0].timeUs, 6)));
}

// The "Send bytes" line reads hex when its first word is a hex byte, else text with \xNN
// escapes; the first word that is not a byte is named and nothing is read.
TEST(TypedBytes, HexOrTextWithEscapes) {
    struct Case {
        const char* typed;
        ByteString bytes;
        const char* bad;  // the start of the reason; nullptr when read
    };
    const Case cases[] = {
        {"10 02 41", ByteString("\x10\x02\x41", 3), nullptr},
        {"  a 0  FF\t7 ", ByteString("\x0A\x00\xFF\x07", 4), nullptr},
        {"*INFO\\x0D", "*INFO\r", nullptr},
        {"Q\\x00\\x7f\\\\", ByteString("Q\x00\x7F\\", 4), nullptr},
        {"caf\xC3\xA9", "caf\xE9", nullptr},  // Latin-1, a byte per character
        {"", "", nullptr},
        {"10 02 4G", "", "\"4G\" is not a hex byte"},
        {"10 002", "", "\"002\" is not a hex byte"},
        {"STATUS\\x0", "", "\"\\x0\" is not \\xNN or \\\\"},
        {"A\\x4Gb", "", "\"\\x4G\" is not \\xNN or \\\\"},
        {"line\\n", "", "\"\\n\" is not \\xNN or \\\\"},
        {"price \xE2\x82\xAC", "", "\"\xE2\x82\xAC\" is not a byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TypedBytes typed = ParseTypedBytes(QString::fromUtf8(c.typed));
        EXPECT_EQ(typed.bytes, c.bytes);
        if (c.bad) {
            EXPECT_TRUE(typed.bad.startsWith(QString::fromUtf8(c.bad))) << typed.bad.toStdString();
        } else {
            EXPECT_EQ(typed.bad, "");
        }
    }
}

class SendBytesTest : public LineLogWindowTest {
  protected:
    QLineEdit* bytesLine() const {
        return window->lineLogWindow().findChild<QLineEdit*>(QStringLiteral("txtSendBytes"));
    }
    QString logState() const {
        return window->lineLogWindow().findChild<QLabel*>(QStringLiteral("lblLogState"))->text();
    }
    // Types the line as the operator does and presses Enter.
    void typeAndSend(const QString& text) {
        QLineEdit* line = bytesLine();
        ASSERT_NE(line, nullptr);
        line->clear();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }
};

// Typed bytes reach the router exactly, through the port as every command does, and show as
// a sent row "bytes typed"; Up and Down walk back through what was sent.
TEST_F(SendBytesTest, TypedBytesReachTheRouterAsASentRowAndAreKeptForUpAndDown) {
    openPort();
    window->showLineLog();
    ASSERT_NE(bytesLine(), nullptr);
    typeAndSend("10 02 41");
    EXPECT_EQ(router->read(3), ByteString("\x10\x02\x41", 3));
    typeAndSend("*INFO\\x0D");
    EXPECT_EQ(router->read(6), "*INFO\r");
    waitForRows(2);
    EXPECT_EQ(cell(0, LineLogModel::Direction), QString::fromUtf8("\u2192 sent"));
    EXPECT_EQ(cell(0, LineLogModel::Hex), "10 02 41");
    EXPECT_EQ(cell(0, LineLogModel::Frame), "bytes typed");
    EXPECT_EQ(cell(1, LineLogModel::Frame), "bytes typed");
    EXPECT_EQ(bytesLine()->text(), "") << "a line sent is cleared";

    QTest::keyClicks(bytesLine(), "FF");
    QTest::keyClick(bytesLine(), Qt::Key_Up);
    EXPECT_EQ(bytesLine()->text(), "*INFO\\x0D");
    QTest::keyClick(bytesLine(), Qt::Key_Up);
    EXPECT_EQ(bytesLine()->text(), "10 02 41");
    QTest::keyClick(bytesLine(), Qt::Key_Up);
    EXPECT_EQ(bytesLine()->text(), "10 02 41") << "the oldest stays";
    QTest::keyClick(bytesLine(), Qt::Key_Down);
    QTest::keyClick(bytesLine(), Qt::Key_Down);
    EXPECT_EQ(bytesLine()->text(), "FF") << "back down to what was being typed";

    // Sent again from the history, it moves to the newest place.
    QTest::keyClick(bytesLine(), Qt::Key_Up);
    QTest::keyClick(bytesLine(), Qt::Key_Up);
    QTest::keyClick(bytesLine(), Qt::Key_Return);
    EXPECT_EQ(router->read(3), ByteString("\x10\x02\x41", 3));
    EXPECT_EQ(window->lineLogWindow().state().typed, QStringList({"*INFO\\x0D", "10 02 41"}));
}

// Nothing goes out of a closed port, to a port the Comm Port box no longer shows, or of a
// malformed line; each says why, and the line keeps what was typed.
TEST_F(SendBytesTest, NothingIsSentClosedToAnotherPortOrMalformedAndEachSaysWhy) {
    window->showLineLog();
    typeAndSend("10 02 41");
    EXPECT_TRUE(statusLine().startsWith("Bytes not sent. ")) << statusLine().toStdString();
    EXPECT_TRUE(statusLine().endsWith(" is not open. Press Apply to open it."))
        << statusLine().toStdString();
    EXPECT_EQ(logState(), statusLine());
    EXPECT_EQ(bytesLine()->text(), "10 02 41");

    openPort();
    list("cmbPort")->setCurrentIndex(1);  // port 2, not applied
    typeAndSend("10 02 41");
    EXPECT_TRUE(statusLine().startsWith("Bytes not sent. Comm Port shows port 2"))
        << statusLine().toStdString();
    EXPECT_TRUE(statusLine().endsWith(" is open: press Apply to switch."))
        << statusLine().toStdString();
    list("cmbPort")->setCurrentIndex(0);

    typeAndSend("10 02 4G 41");
    EXPECT_EQ(logState(),
              "Bytes not sent: \"4G\" is not a hex byte: write hex bytes as 10 02 "
              "41, or text with \\xNN for a byte.");
    EXPECT_EQ(bytesLine()->text(), "10 02 4G 41");
    EXPECT_TRUE(window->lineLog().entries().empty()) << "nothing was sent";
    EXPECT_EQ(router->readFor(100), "");
}

// The lines sent come back with the next start, with the Line Log's place.
TEST_F(SendBytesTest, TheLinesSentAreRememberedBetweenRuns) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("kvlrtr.ini"), QSettings::IniFormat);
    openPort();
    window->showLineLog();
    typeAndSend("10 02 41");
    typeAndSend("\\x10\\x06");
    EXPECT_EQ(router->read(5), ByteString("\x10\x02\x41\x10\x06", 5));
    window->saveLineLogState(settings);

    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    window->show();
    window->restoreLineLogState(settings);
    window->showLineLog();
    QTest::keyClick(bytesLine(), Qt::Key_Up);
    EXPECT_EQ(bytesLine()->text(), "\\x10\\x06");
    QTest::keyClick(bytesLine(), Qt::Key_Up);
    EXPECT_EQ(bytesLine()->text(), "10 02 41");
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

TEST(LineLogWhichProtocol, NamesTheProtocolOfTheReceivedBytesOrNone) {
    LineLog log;
    LineLogWindow window(log);
    auto* which = window.findChild<QPushButton*>(QStringLiteral("cmdWhichProtocol"));
    auto* state = window.findChild<QLabel*>(QStringLiteral("lblLogState"));
    ASSERT_TRUE(which && state);
    which->click();
    EXPECT_EQ(state->text(), "Which protocol: nothing has been received yet.");

    const LineDevice router{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("9600,N,8,1")};
    const LineDevice other{QStringLiteral("/dev/ttyUSB1"), QStringLiteral("9600,N,8,1")};
    // A Pesa status answer arriving in two pieces on one device, noise on the other, and a
    // sent frame of another protocol, which is not counted.
    log.recordSent(other, "@ X:012/0,0\r", QStringLiteral("Take"), ProtocolId::Leitch, 1000);
    log.recordReceived(router, "0120050050", 2000);
    log.recordReceived(other, "\xFE", 2500);
    log.recordReceived(router, "0500000\r\n", 100000);
    log.recordReceived(router, "Y012><\r\n", 200000);
    log.flush();
    which->click();
    EXPECT_TRUE(state->text().startsWith(
        "Which protocol: Pesa (4 Level) reads 96.4 % of the 28 received bytes cleanly "
        "(2 frames, 0 damaged)"))
        << state->text().toStdString();

    log.clear();
    log.recordReceived(router, std::string(64, '\xFE'), 1000);
    log.flush();
    which->click();
    EXPECT_EQ(state->text(), "Which protocol: none reads the 64 received bytes cleanly.");
}

}  // namespace
}  // namespace kvl::test
