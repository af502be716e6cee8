#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QWidget>

#include "Dispatch.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableView;

namespace kvl {

class CrosspointModel;
class StatusPoll;

// The router at a glance, in a window of its own beside the main window: a row per
// destination of the range shown, a column per level, each cell the source last known there
// (see CrosspointModel). Poll reads a range of destinations' status from a router that answers
// with one; panels of other tools (a crosspoint test, the simulated router's settings) sit in
// tabs beside the table.
class CrosspointWindow : public QWidget {
    Q_OBJECT

  public:
    // The model is the main window's, kept while this window is closed; `poll` queries the
    // main window's port.
    CrosspointWindow(CrosspointModel& model, StatusPoll& poll, QWidget* parent = nullptr);
    ~CrosspointWindow() override;

    // Adds a panel in a tab of its own beside the table (the area shows once it has one);
    // the window takes ownership. Returns the tab's index.
    int addPanel(QWidget* panel, const QString& title);
    QTabWidget* panels() const { return panels_; }

    // The protocol the main window's box shows and whether its port is open: Poll is offered
    // only where it can run, its tool tip saying why not.
    void setLineState(ProtocolId protocol, bool portOpen);
    // Something else is using the line (the crosspoint test): Poll waits, greyed, its tool tip
    // saying why, until this is called with an empty text.
    void setLineBusy(const QString& why);
    // Polls the destinations the range shows; empty when started, else why not (also shown).
    QString startPoll();

    // Shows destinations first to last; the range boxes follow.
    void setRange(int first, int last);

    CrosspointModel& model() const { return model_; }
    StatusPoll& poll() const { return poll_; }
    QTableView* view() const { return view_; }

    // The window's place, whether it was open, the range and the wait, kept between runs.
    struct State {
        QByteArray geometry;
        bool open = false;
        int first = 1;
        int last = 0;    // 0: every destination
        int waitMs = 0;  // 0: the poll's default
        QByteArray splitter;
    };
    static State ReadState(QSettings& settings);
    static void WriteState(QSettings& settings, const State& state);
    State state() const;
    void applyState(const State& state);

    // Shows the window where PlaceBeside puts it for `main`, clear of the other windows open,
    // unless it has a place already.
    void showBeside(const QWidget& main);

  signals:
    // What the operator should hear of on the main window's status line too.
    void notice(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void showState(const QString& text);
    void showPollRunning(bool running);
    void rangeEdited();
    // Makes the window taller by `taller` as far as the screen's available height allows,
    // moving it up where its foot would pass the screen's.
    void growOnScreen(int taller);

    CrosspointModel& model_;
    StatusPoll& poll_;
    QTableView* view_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* panels_ = nullptr;
    QSpinBox* spnFirst_ = nullptr;
    QSpinBox* spnLast_ = nullptr;
    QSpinBox* spnWait_ = nullptr;
    QPushButton* cmdPoll_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* lblState_ = nullptr;
    ProtocolId protocol_ = ProtocolId::None;
    bool portOpen_ = false;
    QString lineBusy_;
    bool placed_ = false;
    bool open_ = false;
    int tableWidth_ = 0;  // the table whole, beside any panels
    QElapsedTimer progressShown_;
};

}  // namespace kvl
