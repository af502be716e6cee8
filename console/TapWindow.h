#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

#include "Dispatch.h"
#include "LineLogWindow.h"
#include "PortCatalog.h"
#include "PortTable.h"
#include "Tap.h"

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QTableView;

namespace kvl {

class LogTable;
class PortList;
class TapModel;
class TapSideFilter;

// The Tap window: two ports between a control system and a router, listened to or bridged,
// both directions on one timeline, each entry read with a protocol's frame reader and timed
// against the other side's last frame. A window of its own beside the main window, which
// goes on working while a tap runs.
class TapWindow : public QWidget {
    Q_OBJECT

  public:
    // The port lists are the Comm Port list's: the same port table, present devices, ports
    // file and recent ports (`recentSaved` as the main window's).
    TapWindow(PortResolver resolver, PortLister lister, bool recentSaved,
              QWidget* parent = nullptr);
    ~TapWindow() override;

    // The protocol checked in the main window, which the protocol list follows until the
    // operator chooses another.
    void setCheckedProtocolSource(std::function<ProtocolId()> checked);
    // The main window checked another protocol box.
    void checkedProtocolChanged();
    // Why a device may not be a side now, as the main window has it open; empty when it may.
    void setPortHolder(std::function<QString(const QString& device)> holder);
    // Starts the sides on the first two ports of the list other than `key` (the port key of
    // the main window's Comm Port), so that a first Start does not reach for the main
    // window's own port.
    void startOffPort(const QString& key);
    // The line settings both sides start from ("9600,N,8,1"), before the operator sets any.
    void showLineSettings(int side, const QString& settings);

    // What Start would open: the pickers' ports, settings, names, mode and protocol. A side
    // without a port is named in `why`.
    TapOptions chosenOptions(QString* why = nullptr) const;
    // Start and Stop, as the buttons do: Start returns at once, the outcome follows in the
    // window.
    void start();
    void stop();

    // Save writes the whole timeline; Record appends each entry from now on: pcapng or text by
    // the file's extension. Empty when done, else why not, which the window also shows.
    QString saveTo(const QString& path);
    QString recordTo(const QString& path);
    void stopRecording();
    // The file the tap records to; empty when it records nothing.
    QString recordingPath() const;
    void setRecordingGuard(RecordingGuard guard) { recordingGuard_ = std::move(guard); }

    // The window's place, whether it was open, its columns' widths, the side names and the
    // mode, as the settings keep them between runs.
    struct State {
        QByteArray geometry;
        bool open = false;
        QByteArray columns;
        int sizedColumns = 0;
        QStringList names;
        bool bridge = false;
    };
    static State ReadState(QSettings& settings);
    static void WriteState(QSettings& settings, const State& state);
    State state() const;
    void applyState(const State& state);

    // Shows the window where the Line Log would go for `main`, unless it has a place already.
    void showBeside(const QWidget& main);

    Tap& tap() { return *tap_; }
    PortList& portList(int side) const;
    TapModel& model() const { return *model_; }
    QTableView* view() const { return view_; }
    // What the state line says: the tap's state, a failure, what was dropped.
    QString stateText() const;

  signals:
    // Something the main window's status line must tell too: the tap stopped by itself, or a
    // recording did.
    void notice(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct SidePicker;
    void showTapState();
    void showCounts();
    void tapStopped(const TapStop& why);
    void showState(const QString& text = {}, bool failure = false);
    void showSideNames();
    // "Controller on port 2 (/dev/ttyS1) at 9600,N,8,1 and Router on …".
    QString sidesText() const;
    void copySelection();
    void toggleRecording(bool on);
    ProtocolId chosenProtocol() const;

    Tap* tap_ = nullptr;
    TapModel* model_ = nullptr;
    TapSideFilter* filter_ = nullptr;
    std::array<SidePicker*, kTapSides> sides_{};
    QRadioButton* optListen_ = nullptr;
    QRadioButton* optBridge_ = nullptr;
    QComboBox* cmbProtocol_ = nullptr;
    QPushButton* cmdStart_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    QComboBox* cmbShown_ = nullptr;
    QPushButton* cmdRecord_ = nullptr;
    QLabel* lblState_ = nullptr;
    QTableView* view_ = nullptr;
    LogTable* table_ = nullptr;
    std::function<ProtocolId()> checkedProtocol_;
    PortResolver resolver_;
    RecordingGuard recordingGuard_;
    QString recordingPath_;  // while the tap records
    std::function<QString(const QString&)> portHolder_;
    // The counts follow the line a few times a second, not once per chunk.
    QTimer countsShown_;
    bool countsStale_ = false;
    QString message_;  // the last outcome or failure the state line shows
    bool failure_ = false;
    bool placed_ = false;
    bool open_ = false;
    std::uint64_t droppedShown_ = 0;
};

}  // namespace kvl
