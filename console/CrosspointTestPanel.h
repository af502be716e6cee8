#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CrosspointRun.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace kvl {

class StatusPoll;
class frmRTR;

// The entries of a crosspoint test, failures first, each with what was expected and what the
// router said; the rest after them in the order they were tested. Rows are added as the test
// goes, a batch at a time.
class CrosspointResultModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Destination, Level, Source, Result, Expected, Reported, ColumnCount };

    explicit CrosspointResultModel(QObject* parent = nullptr);

    // Follows this test (not owned); nullptr empties the table.
    void follow(const CrosspointTest* test);
    // Adds the entries the test recorded since the last call.
    void catchUp();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The entry of a row.
    const CrosspointOutcome& outcome(int row) const;

  private:
    const CrosspointTest* test_ = nullptr;
    std::size_t seen_ = 0;
    std::vector<std::size_t> failures_;  // indexes into the test's outcomes
    std::vector<std::size_t> others_;
};

// The crosspoint test in the window: ranges of destinations, sources and levels, Start (after
// the one question before a live router is switched), Stop and Resume, a progress bar and the
// entries with the failures first. It runs on the window's open port in the checked protocol.
class CrosspointTestPanel : public QWidget {
    Q_OBJECT

  public:
    explicit CrosspointTestPanel(frmRTR& window, QWidget* parent = nullptr);
    ~CrosspointTestPanel() override;

    QSize sizeHint() const override;

    // The run in progress or last finished; nullptr before the first Start.
    const CrosspointRun* run() const { return run_.get(); }
    const CrosspointResultModel& results() const { return *results_; }

    // The question before a test starts: "Start" goes ahead. Tests replace it.
    using Confirm = std::function<bool(QWidget* parent, const QString& question)>;
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    // The file Save report writes: the operator's choice in the file chooser, empty when
    // cancelled. Tests replace it.
    using ChooseFile = std::function<QString(QWidget* parent)>;
    void setChooseReportFile(ChooseFile choose) { chooseReportFile_ = std::move(choose); }

    // Stop, as the button: the test stops and the sources go back; pressed again while they
    // go back, the restore is left as it stands.
    void stop();

  signals:
    // A test started, stopped or finished.
    void stateChanged();

  private:
    // Why no test may start or go on now on the window's line (closed, or Poll reads it);
    // empty when it may.
    QString lineRefusal() const;
    void start();
    void resume();
    void refresh();
    void finished();
    void saveReport();
    void showState();
    // The plan from the fields, or the reason there is none.
    std::optional<CrosspointPlan> readPlan(QString* why) const;

    frmRTR& window_;
    const StatusPoll* poll_ = nullptr;  // the crosspoint view's, which reads the same line
    QLineEdit* destinations_;
    QLineEdit* sources_;
    QLineEdit* levels_;
    QSpinBox* interval_;
    QSpinBox* timeout_;
    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* resume_;
    QPushButton* save_;
    QProgressBar* progress_;
    QLabel* summary_;
    QTableView* table_;
    CrosspointResultModel* results_;
    QTimer* redraw_;
    std::unique_ptr<CrosspointRun> run_;
    QString portTested_;
    QString deviceTested_;  // the report names it, whatever port is open when it is saved
    Confirm confirm_;
    ChooseFile chooseReportFile_;
    QString started_;  // when the run began, ISO 8601 UTC, for the report
    qint64 startedMs_ = 0;
    qint64 endedMs_ = 0;  // when the run last finished or stopped: the report's length
};

}  // namespace kvl
