#pragma once

#include <QByteArray>
#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

#include "ByteString.h"
#include "CommandRecord.h"
#include "CrosspointWindow.h"
#include "Dispatch.h"
#include "LineLogWindow.h"
#include "PortCatalog.h"
#include "PortTable.h"
#include "RouterModel.h"
#include "TapWindow.h"
#include "Twips.h"
#include "WindowChoices.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

class QSettings;

namespace kvl {

class CrosspointModel;
class CrosspointTestPanel;
class FlexGrid;
class FrameReader;
class FramePanel;
class NoticeLabel;
class RouterLine;
class LineLog;
class PortList;
class SerialComm;
class SerialError;
class SimulatedRouter;
class StatusPoll;
struct LineEntry;

// The main window: the whole user interface and the owner of all state. The operator's
// choices live in the controls; the handlers read them when a button is pressed.
class frmRTR : public QMainWindow {
    Q_OBJECT

  public:
    // `lister` tells which serial devices are present; the port list shows them.
    // `recentPortsSaved` is off for a run that leaves the saved settings alone: the port list
    // then neither reads nor writes the recent ports typed.
    explicit frmRTR(PortResolver resolver = PortDevice, QWidget* parent = nullptr,
                    PortLister lister = SystemPorts, bool recentPortsSaved = true);
    ~frmRTR() override;

    // The protocol of the lowest checked box; None when no box is checked.
    ProtocolId protocolId() const;
    // The matrix number of the Matrix boxes: the highest checked box wins, 0 when none.
    int matrixNumber() const;
    // The record of one command, built from the controls as they stand.
    CommandRecord buildRecord(Operation op) const;

    // The operator's choices as they stand, and set all at once (a port the list does not
    // have selects port 1); offers() tells whether a list has an entry for a value.
    WindowChoices choices() const;
    bool offers(WindowChoices::List list, const QString& value) const;
    void apply(const WindowChoices& choices);

    const ByteString& received() const { return strReceived; }
    SerialComm& comm() { return *Comm; }
    // Who records to `path` now ("the Line Log", "the Tap window"), `leftOut` aside.
    QString recorderOf(const QString& path, const QWidget* leftOut = nullptr) const;
    // Why a command must not go out: the Comm Port selection or the line settings differ from
    // the port Apply opened, so the frame would reach another router than the one shown. Empty
    // when they agree or the port is closed.
    QString portMismatch() const;
    LineLog& lineLog() { return *lineLog_; }
    // The Line Log window, made the first time it is wanted: most runs never open it, and
    // building its table would cost a tenth of the window's start-up.
    LineLogWindow& lineLogWindow();
    // The Line Log window's place and open state in the settings; until the window is made,
    // what was read is what is written back.
    void restoreLineLogState(QSettings& settings);
    void saveLineLogState(QSettings& settings) const;
    // Shows the Line Log beside this window and brings it to the front.
    void showLineLog();
    // The Tap window, made the first time it is wanted, with its place and open state in the
    // settings as the Line Log's are.
    TapWindow& tapWindow();
    void restoreTapState(QSettings& settings);
    void saveTapState(QSettings& settings) const;
    // Shows the Tap window beside this window and brings it to the front.
    void showTap();

    // What is known of the router's crosspoints, from the frames sent, the answers received
    // and the simulated router; kept from the start, whether the view is open or not. The tap
    // feeds it through CrosspointModel::seenOnTap.
    CrosspointModel& crosspoints() { return *crosspoints_; }
    // The crosspoint view, made the first time it is wanted, as the Line Log is.
    CrosspointWindow& crosspointWindow();
    // Shows the crosspoint view beside this window and brings it to the front.
    void showCrosspoints();

    // One line on the status bar; each notice replaces the last, so a repeating failure
    // (Auto Take on a closed port) never piles up.
    void showNotice(const QString& text);
    // Names the selected port and says that Apply opens it.
    void showPortClosedNotice();
    // The first notice of a run: what became of the saved settings, when there is something
    // to say, then the lines of the ports file that cannot be read; with neither, the port
    // closed notice.
    void showStartNotice(const QString& settingsNotice = {});
    // Selects the "Simulated router" entry at the end of the port list and opens it, as
    // Apply does: a router in this program, on a pseudo-terminal pair, through the same
    // serial component as any port.
    void openSimulatedRouter();
    // The simulated router, once the entry was applied; nullptr before.
    const SimulatedRouter* simulatedRouter() const { return simulatedRouter_.get(); }
    // The simulated router's faults and answer delay: a running router takes them at once, and
    // one made later starts with them. A run starts with none (they are not saved).
    void setSimulatedRouterFaults(const RouterFaults& faults, int answerDelayMs);
    const RouterFaults& simulatedRouterFaults() const { return simulatedFaults_; }
    int simulatedRouterAnswerDelay() const { return simulatedAnswerDelayMs_; }
    Q_SIGNAL void simulatedRouterSettingsChanged();
    // Where the screen's free area cannot hold the window with its title bar and borders
    // (`frame`), makes the window fit it, the designed layout scrolling inside; else nothing.
    void fitOnScreen(const QRect& available, const QMargins& frame);
    // Sets the rate, parity, size and stop lists to a settings text such as "38400,N,8,1".
    void showLineSettings(const QString& settings);
    PortList& portList() { return *portList_; }

  public slots:
    // Timer ticks, also callable directly so that tests need not wait a second.
    void timePortTick();
    void timeAutoTick();
    // Port Status, its tool tip and the commands, as the port stands now.
    void showPortState();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    // The lists of the choices, in WindowChoices::List order.
    std::array<QComboBox*, WindowChoices::kListCount> choiceLists() const;
    void buildStatusLine();
    // A shortcut for every button, and Tab from top left to bottom right.
    void setUpKeyboard();
    void buildLineLog();
    void buildCrosspointButton();
    // Tells the crosspoint view what the log just recorded: a frame sent, or a status answer.
    void feedCrosspoints(const LineEntry& entry);
    // Why the poll must not send its next query: the port or protocol shown has changed.
    QString pollRefusal(ProtocolId pollProtocol) const;
    bool pollRunning() const;
    void buildTap();
    // The count of received bytes that Get would fetch, beside the notice; hidden at 0.
    void showWaitingCount();
    void startUp();

    void selectProtocol(int index);
    // Sends the bytes typed on the Line Log's "Send bytes" line; empty when sent, else why not.
    QString sendTypedBytes(const ByteString& bytes);
    void runCommand(Operation op, const QString& commandName);
    // `protocol` built the frame; the line log names it.
    void sendFrame(const ByteString& frame, const QString& commandName, ProtocolId protocol);
    // Apply: opens the port the lists show, or, while a device server is still being
    // connected to, cancels that.
    void applyPortSettings();
    // The outcome of the open Apply started: the status line says what opened, or the "Error"
    // box why not.
    void portOpened();
    void reportOpenFailure(const SerialError& error);
    // The line settings the rate, parity, size and stop lists show: "9600,N,8,1".
    QString chosenLineSettings() const;
    // The Comm Port selection as the operator reads it: "Studio A router", "port 3 (/dev/ttyS2)".
    QString chosenPortName() const;
    // Why no command of the window may go out now: the port shown is not the port open, or the
    // crosspoint test is switching the router. Empty when one may.
    QString commandRefusal() const;
    // The crosspoint view's test panel, once the view is made.
    CrosspointTestPanel* crosspointTestPanel() const;
    bool crosspointTestRunning() const;
    // The name of the tap's side that has `device` open; empty when none has.
    QString tapSideHolding(const QString& device) const;
    // What the status line and Port Status say while a network port opens.
    QString connectingText() const;
    // The open port and its line settings: "/dev/ttyUSB0 at 38400,N,8,1".
    QString openPortDescription() const;
    bool simulatedRouterSelected() const;
    // The device of the simulated router's line, made on first use; throws SerialError.
    QString simulatedRouterDevice();
    // The simulated router speaks the checked protocol, as the caller read it.
    void followProtocolOnSimulatedRouter(ProtocolId protocol);
    void getReceived();
    void showNewestInReceiveBox();
    void clearReceived();
    void sendAck();
    void decodeResponse();
    // Unchecks Auto Take; true when it was running.
    bool stopAutoTake();
    void reportNotSent(const QString& commandName, const SerialError& error);

    TwipScale twips_;

    // Protocol
    QGroupBox* Frame1 = nullptr;
    std::array<QCheckBox*, kProtocolCount + 1> chkPro{};  // box 1 to kProtocolCount

    // Communication Port Settings
    QGroupBox *Frame2 = nullptr, *Frame13 = nullptr, *Frame14 = nullptr, *Frame17 = nullptr;
    QGroupBox *Frame15 = nullptr, *Frame16 = nullptr, *Frame19 = nullptr;
    PortList* portList_ = nullptr;
    QComboBox *cmbPort = nullptr, *cmbRate = nullptr, *cmbParity = nullptr;
    QComboBox *cmbSize = nullptr, *cmbStop = nullptr;
    QPushButton* cmdPort = nullptr;
    QLabel* lblPort = nullptr;

    // Data
    QGroupBox *Frame3 = nullptr, *Frame4 = nullptr, *Frame18 = nullptr;
    QLabel *lblTX = nullptr, *lblTXHex = nullptr, *lblRX = nullptr, *lblRXHex = nullptr;
    QLabel *lblTXMore = nullptr, *lblRXMore = nullptr;  // shown when a panel cuts its frame
    FramePanel *transmitPanel_ = nullptr, *receivePanel_ = nullptr;
    QPushButton *cmdClear = nullptr, *cmdGet = nullptr;
    QLineEdit* txtRX = nullptr;

    // Router Commands
    QGroupBox *Frame5 = nullptr, *Frame6 = nullptr, *Frame21 = nullptr, *Frame20 = nullptr;
    QGroupBox *Frame9 = nullptr, *Frame7 = nullptr, *Frame23 = nullptr, *Frame22 = nullptr;
    QGroupBox *Frame24 = nullptr, *Frame8 = nullptr;
    QComboBox *cmbSRC = nullptr, *cmbDES = nullptr;
    QLineEdit *txtSRC = nullptr, *txtDES = nullptr;
    std::array<QCheckBox*, 9> chkLevel{};   // 1 to 8
    std::array<QCheckBox*, 3> chkMatrix{};  // 0 to 2
    QPushButton *Command1 = nullptr, *cmdTake = nullptr, *cmdLock = nullptr, *cmdUnlock = nullptr;
    QCheckBox* chkAuto = nullptr;

    // Router Responces
    QGroupBox *Frame10 = nullptr, *Frame11 = nullptr, *Frame12 = nullptr;
    FlexGrid* Grid = nullptr;
    QPushButton *cmdQuery = nullptr, *cmdDecode = nullptr;

    // Status line
    NoticeLabel* notice_ = nullptr;
    QLabel* lblWaiting = nullptr;
    QToolButton* cmdAbout = nullptr;

    QTimer *timePort = nullptr, *timeAuto = nullptr;
    QTimer* waitingShown_ = nullptr;  // runs while the waiting count was shown lately
    bool waitingStale_ = false;       // bytes came since the count was last shown
    SerialComm* Comm = nullptr;
    std::unique_ptr<RouterLine> simulatedLine_;
    std::unique_ptr<SimulatedRouter> simulatedRouter_;
    RouterFaults simulatedFaults_;
    int simulatedAnswerDelayMs_ = 0;
    LineLog* lineLog_ = nullptr;
    LineLogWindow* lineLogWindow_ = nullptr;
    LineLogWindow::State lineLogKept_;  // read from the settings, for a Line Log not yet made
    QToolButton* cmdLineLog = nullptr;
    CrosspointModel* crosspoints_ = nullptr;
    std::unique_ptr<StatusPoll> poll_;  // made with the view; ends before the port does
    CrosspointWindow* crosspointWindow_ = nullptr;
    CrosspointWindow::State crosspointKept_;  // read from the settings, for a view not yet made
    QToolButton* cmdCrosspoints = nullptr;
    // Reads the received bytes as the protocol shown, for the status answers they hold.
    std::unique_ptr<FrameReader> answerReader_;
    ProtocolId answerReaderProtocol_ = ProtocolId::None;
    // The Tap window has port lists of its own, filled as Comm Port's is.
    PortLister portLister_;
    bool recentPortsSaved_ = true;
    TapWindow* tapWindow_ = nullptr;
    TapWindow::State tapKept_;  // read from the settings, for a Tap window not yet made
    QToolButton* cmdTap = nullptr;
    // Which companion windows were open as this window closed: ending the program closes them
    // after it, and what is kept is what the operator had open.
    struct CompanionsOpen {
        bool lineLog = false, tap = false, crosspoints = false;
    };
    std::optional<CompanionsOpen> companionsAtClose_;
    // Closed while the crosspoint test switched the router: the window waits for the test to
    // put the sources back, and closes then.
    bool closingAfterTest_ = false;
    // The companion windows the settings bring back open, shown once this window is.
    CompanionsOpen keptOpen_;
    void showKeptOpen();

    ByteString strReceived;

    // What Apply opened, as the lists showed it then; empty while no Apply succeeded.
    QString appliedPortKey_;
    QString appliedSettings_;
    // The open Apply started, until its outcome.
    struct Opening {
        bool started = false;
        bool autoTakeStopped = false;
        QString portKey;
        QString settings;
    } opening_;
};

}  // namespace kvl
