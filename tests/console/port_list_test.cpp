// The port list as the operator uses it: devices found when the list opens, a device or
// address typed under "Port…", and the ports file's ports by name with their settings.
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include "PortList.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

const QString kOther = QString::fromUtf8("Port\u2026");

// Types into the "Port…" dialog when it opens (nothing: it is cancelled).
class PortTyper {
  public:
    explicit PortTyper(QString text)
        : text_(std::move(text)), answer_([this](QInputDialog& dialog) {
              ++shown;
              offered = dialog.textValue();
              if (text_.isEmpty()) {
                  dialog.reject();
              } else {
                  dialog.setTextValue(text_);
                  dialog.accept();
              }
          }) {}
    int shown = 0;
    QString offered;

  private:
    QString text_;
    ModalAnswer<QInputDialog> answer_;
};

class PortListTest : public LineTest {
  protected:
    void SetUp() override {
        QSettings().remove(QStringLiteral("ports"));
        QFile::remove(PortsFilePath());
        LineTest::SetUp();
    }
    void TearDown() override {
        LineTest::TearDown();
        QSettings().remove(QStringLiteral("ports"));
        QFile::remove(PortsFilePath());
    }
    // The operator picks the entry with the mouse, as activated() tells.
    void choose(int index) {
        list("cmbPort")->setCurrentIndex(index);
        emit list("cmbPort")->activated(index);
    }
    void writePortsFile(const QString& text) {
        QDir().mkpath(QFileInfo(PortsFilePath()).path());
        QFile file(PortsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QString routerDevice() const { return QString::fromStdString(router->devicePath()); }
};

TEST_F(PortListTest, AnAdapterPluggedInLaterShowsWhenTheListOpens) {
    QComboBox* ports = list("cmbPort");
    ports->setCurrentIndex(4);
    // Port 33's device (the fixture's stand-in for /dev/ttyUSB0), and one the table misses.
    presentPorts = {{deviceFor(33), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ01-if00-port0",
                     "FTDI", "FT232R USB UART", "A9XYZ01", 0x0403, 0x6001},
                    {"/dev/ttyAMA0", {}, {}, {}, {}, -1, -1}};
    ports->showPopup();
    ports->hidePopup();
    ASSERT_EQ(ports->count(), 75);
    EXPECT_EQ(ports->itemText(32),
              QString::fromUtf8("33 \u00B7 kvl-test-no-such-port-33 \u00B7 FT232R USB UART \u00B7 "
                                "A9XYZ01"));
    EXPECT_TRUE(ports->itemData(32, Qt::ToolTipRole).toString().contains("USB VID:PID: 0403:6001"));
    EXPECT_EQ(ports->itemText(33), "34");
    EXPECT_EQ(ports->itemText(72), "ttyAMA0");
    EXPECT_EQ(ports->itemText(73), kOther);
    EXPECT_EQ(ports->itemText(74), "Simulated router");
    EXPECT_EQ(ports->currentIndex(), 4) << "the chosen port stays chosen";

    presentPorts.clear();  // unplugged again
    ports->showPopup();
    ports->hidePopup();
    EXPECT_EQ(ports->count(), 74);
    EXPECT_EQ(ports->itemText(32), "33");
}

TEST_F(PortListTest, ATypedDeviceOpensAndStaysInTheRecentPorts) {
    // A line the port table does not reach (port 1 is the fixture's router).
    PtyPair outside;
    outside.setWhileWaiting([] { QCoreApplication::processEvents(); });
    const QString device = QString::fromStdString(outside.devicePath());
    const int other = list("cmbPort")->findText(kOther);
    {
        PortTyper typer(device);
        choose(other);
        EXPECT_EQ(typer.shown, 1);
    }
    EXPECT_EQ(list("cmbPort")->currentText(), device);
    openPort();
    click("cmdTake");
    EXPECT_EQ(outside.read(12), "@ X:012/0,0\r");

    // A new window keeps it in the list, just before "Port…", and offers it to type again.
    window.reset();
    WindowTest::SetUp();
    QComboBox* ports = list("cmbPort");
    ASSERT_EQ(ports->count(), 75);
    EXPECT_EQ(ports->itemText(72), device);
    PortTyper cancel({});
    choose(73);
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_EQ(cancel.offered, device);
    EXPECT_EQ(ports->currentIndex(), 0) << "a cancelled Port… leaves the port that was chosen";

    // Typing a device the table reaches chooses its numbered entry.
    PortTyper tableDevice(routerDevice());
    choose(73);
    EXPECT_EQ(ports->currentText(), "1");
}

// kvlrtr --fresh: a typed port is offered again in this run, but the saved recent ports are
// neither read nor written.
TEST_F(PortListTest, ARunThatLeavesTheSettingsAloneKeepsItsRecentPortsToItself) {
    QSettings().setValue(QStringLiteral("ports/recent"), QStringList{"/dev/kvl-saved-before"});
    window.reset();
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); }, nullptr,
                                      [this] { return presentPorts; }, false);
    window->show();
    QComboBox* ports = list("cmbPort");
    EXPECT_EQ(ports->findText("/dev/kvl-saved-before"), -1) << "the saved recent ports were read";

    window->portList().remember(QStringLiteral("/dev/kvl-typed-now"));
    window->portList().refresh();
    EXPECT_GE(ports->findText("/dev/kvl-typed-now"), 0) << "this run forgot what was typed";
    EXPECT_EQ(QSettings().value(QStringLiteral("ports/recent")).toStringList(),
              QStringList{"/dev/kvl-saved-before"})
        << "the saved recent ports were written";
    QSettings().remove(QStringLiteral("ports/recent"));
}

// Reading the devices is the costliest part of filling the list: start-up reads them once,
// a fresh run included, and keeps what it found through the entries added after.
TEST_F(PortListTest, StartUpReadsTheDevicesOnce) {
    int reads = 0;
    frmRTR fresh([](int port) { return QStringLiteral("/dev/kvl-test-no-such-port-%1").arg(port); },
                 nullptr,
                 [&reads] {
                     ++reads;
                     return QList<PresentPort>{{"/dev/ttyAMA0", {}, {}, {}, {}, -1, -1}};
                 },
                 false);
    EXPECT_EQ(reads, 1);
    auto* ports = fresh.findChild<QComboBox*>(QStringLiteral("cmbPort"));
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->itemText(72), "ttyAMA0");
    EXPECT_EQ(ports->itemText(74), "Simulated router");
}

TEST_F(PortListTest, ThePortsFileNamesPortsWithTheirSettingsAndReportsABadLine) {
    writePortsFile(
        QStringLiteral("Router in rack 2 = %1 115200,N,8,2\nrubbish\n").arg(routerDevice()));
    list("cmbPort")->showPopup();
    list("cmbPort")->hidePopup();
    EXPECT_EQ(statusLine(),
              PortsFilePath() + ":2: \"rubbish\" is not NAME = DEVICE [SETTINGS] [PROTOCOL]");
    const int named = list("cmbPort")->findText("Router in rack 2");
    ASSERT_EQ(named, 72);
    choose(named);
    EXPECT_EQ(list("cmbRate")->currentText(), "115200");
    EXPECT_EQ(list("cmbStop")->currentText(), "2");
    openPort();
    EXPECT_EQ(router->lineSettings(), "115200,N,8,2");
}

// A named router brings its protocol: choosing it checks that box alone, as a click on the
// box does, and Apply opens the port at the file's settings; the Take then speaks the
// router's protocol.
TEST_F(PortListTest, ChoosingANamedRouterChecksItsProtocolAndOpensAtItsSettings) {
    writePortsFile(QStringLiteral("Studio A router = %1 38400,N,8,1 pesa-4\n"
                                  "Spare = %1 19200,N,8,2\n")
                       .arg(routerDevice()));
    list("cmbPort")->showPopup();
    list("cmbPort")->hidePopup();
    EXPECT_EQ(window->portList().problems(), "") << "the ports file reads cleanly";
    chooseProtocol(ProtocolId::Leitch);

    choose(list("cmbPort")->findText("Studio A router"));
    const int pesa = BoxNumber(ProtocolId::Pesa4);
    for (int box = 1; box <= kProtocolCount; ++box) {
        EXPECT_EQ(protocolBox(box)->isChecked(), box == pesa) << "box " << box;
    }
    EXPECT_EQ(list("cmbRate")->currentText(), "38400");
    openPort();
    EXPECT_EQ(router->lineSettings(), "38400,N,8,1");
    setLevels("10000000");
    click("cmdTake");
    const FrameOutcome take =
        BuildFrame(ProtocolId::Pesa4, Operation::Take,
                   CommandRecord::Build(Operation::Take, {true}, "0001", "0001", "", ""), {});
    ASSERT_FALSE(take.frame.empty());
    EXPECT_EQ(router->read(take.frame.size()), take.frame);

    // A named port without a protocol leaves the boxes as they are.
    choose(list("cmbPort")->findText("Spare"));
    EXPECT_TRUE(protocolBox(pesa)->isChecked());
    EXPECT_EQ(list("cmbRate")->currentText(), "19200");
}

// A saved recent port with no device (a settings file edited by hand) names no port: the
// window says so in its own words, which tell of "Port…".
// Before any list opens, the first notice of the run names the lines that cannot be read,
// beside what became of the saved settings when there is something to say of them.
TEST_F(PortListTest, ThePortsFileBadLinesAreOnTheStatusLineAtStart) {
    writePortsFile(
        QStringLiteral("Rack 2 = %1\nrubbish\nMore = tcp://router\n").arg(routerDevice()));
    window.reset();
    WindowTest::SetUp();
    const QString problems =
        PortsFilePath() +
        ":2: \"rubbish\" is not NAME = DEVICE [SETTINGS] [PROTOCOL] (and 1 more line of "
        "the ports file that cannot be read)";
    EXPECT_EQ(statusLine(), problems);
    EXPECT_EQ(list("cmbPort")->findText("Rack 2"), 72) << "the good line is used";
    window->showStartNotice(QStringLiteral("Saved settings not used (…)."));
    EXPECT_EQ(statusLine(), "Saved settings not used (…). " + problems);
}

// A FIFO in the place of the ports file would hold the window before it ever shows.
TEST_F(PortListTest, APortsFileThatIsAFifoIsNamedAndNotOpened) {
    QDir().mkpath(QFileInfo(PortsFilePath()).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(PortsFilePath()).constData(), 0600), 0);
    window.reset();
    WindowTest::SetUp();
    EXPECT_EQ(statusLine(),
              PortsFilePath() + " is a FIFO, not a regular file; no ports are read from it");
    EXPECT_EQ(list("cmbPort")->count(), 74) << "the numbered ports, Port… and the simulated router";
}

TEST_F(PortListTest, AnEntryWithNoDeviceIsNoPortSelected) {
    QSettings().setValue(QStringLiteral("ports/recent"), QStringList{QString()});
    window.reset();
    WindowTest::SetUp();
    QComboBox* ports = list("cmbPort");
    ASSERT_EQ(ports->count(), 75);
    choose(72);
    EXPECT_EQ(apply(), "No port is selected: choose a port, or type one under \"" + kOther +
                           "\", and press Apply.");
}

TEST_F(PortListTest, APortsFileRateWrittenWithASignOrALeadingZeroIsTheRateShownAndOpened) {
    writePortsFile(
        QStringLiteral("Signed = %1 +19200,E,7,2\nPadded = %1 038400,O,8,1\n").arg(routerDevice()));
    list("cmbPort")->showPopup();
    list("cmbPort")->hidePopup();
    EXPECT_EQ(window->portList().problems(), "") << "the ports file reads cleanly";

    choose(list("cmbPort")->findText("Signed"));
    EXPECT_EQ(list("cmbRate")->currentText(), "19200");
    EXPECT_EQ(list("cmbParity")->currentData().toString(), "E");
    EXPECT_EQ(list("cmbSize")->currentText(), "7");
    EXPECT_EQ(list("cmbStop")->currentText(), "2");
    openPort();
    // A pseudo-terminal keeps the rate and the stop bits, not the parity or byte size.
    EXPECT_EQ(router->lineSettings(), "19200,N,8,2");

    choose(list("cmbPort")->findText("Padded"));
    EXPECT_EQ(list("cmbRate")->currentText(), "38400");
    EXPECT_EQ(list("cmbParity")->currentData().toString(), "O");
    EXPECT_EQ(list("cmbSize")->currentText(), "8");
    EXPECT_EQ(list("cmbStop")->currentText(), "1");
    openPort();
    EXPECT_EQ(router->lineSettings(), "38400,N,8,1");
}

// The Comm Port box keeps its designed place and size, so the closed box shows the start of
// a long entry; its tool tip holds the whole selection, and the open list every entry whole.
TEST_F(PortListTest, TheCommPortBoxShowsItsWholeSelectionInItsToolTipAndListsEveryEntryWhole) {
    const QString longName = QStringLiteral("Studio A router, rack 14, second floor machine room");
    writePortsFile(QStringLiteral("%1 = tcp://192.0.2.10:2001 38400,N,8,1\n").arg(longName));
    presentPorts = {{deviceFor(33), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ01-if00-port0",
                     "FTDI", "FT232R USB UART", "A9XYZ01", 0x0403, 0x6001}};
    QComboBox* ports = list("cmbPort");
    const QRect designed = ports->geometry();
    ports->showPopup();
    QWidget* popup = ports->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    int longest = 0;
    for (int i = 0; i < ports->count(); ++i) {
        longest =
            std::max(longest, ports->view()->fontMetrics().horizontalAdvance(ports->itemText(i)));
    }
    EXPECT_GE(ports->view()->viewport()->width(), longest);
    ports->hidePopup();
    EXPECT_EQ(ports->geometry(), designed);

    const int named = ports->findText(longName);
    ASSERT_GE(named, 0);
    choose(named);
    EXPECT_TRUE(ports->toolTip().startsWith(longName)) << ports->toolTip().toStdString();
    EXPECT_TRUE(ports->toolTip().contains("tcp://192.0.2.10:2001"))
        << ports->toolTip().toStdString();
    choose(32);
    EXPECT_TRUE(ports->toolTip().startsWith(ports->itemText(32))) << ports->toolTip().toStdString();
    EXPECT_TRUE(ports->toolTip().contains("USB VID:PID: 0403:6001"));
    EXPECT_EQ(ports->geometry(), designed);
}

}  // namespace
}  // namespace kvl::test
