/*
 * Lets the operator run a crosspoint test on the open line, watch it and save its report. start()
 * turns the fields into a plan, asks for consent and hands the plan to a CrosspointRun, which the
 * panel owns. While it runs, a timer calls refresh(), which pulls new outcomes into the table
 * model and rewrites the bar and the summary; the finished signal brings one last refresh. The
 * model only points at the test inside the run, so it must let go before the run is replaced.
 * showState() decides which buttons and fields can be used, and is called after each change that
 * bears on them.
 */
#include "CrosspointTestPanel.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "CrosspointReport.h"
#include "CrosspointWindow.h"
#include "LineLogWindow.h"
#include "Poll.h"
#include "SerialComm.h"
#include "frmRTR.h"

namespace kvl {

namespace {

// How often the table and the bar catch up with the test: often enough to look live, seldom
// enough that a fast router does not spend its time on drawing.
constexpr int kRedrawMs = 100;
// Both limits are upper bounds of the spin boxes, so a value read from them needs no further check
// here.
constexpr int kLongestIntervalMs = 60'000;
constexpr int kLongestAnswerMs = 60'000;
// The notes the counts line shows; an abandoned restore of many destinations would give a
// line a level, and the reports keep them all.
constexpr std::size_t kShownNotes = 4;

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The quiet colours of a result; passed needs none.
QVariant ResultColour(CrosspointResult result) {
    // No default case: a passed result leaves the switch and gets the empty QVariant below, which
    // keeps the table's own background.
    switch (result) {
        case CrosspointResult::Failed:
            return QColor(0xF6, 0xD5, 0xD5);
        case CrosspointResult::NotVerifiable:
            return QColor(0xEE, 0xEE, 0xEE);
        case CrosspointResult::Passed:
            break;
    }
    return {};
}

// Room for every column of the entries but the router's words.
constexpr int kPanelWidth = 480;

QString AskForReportFile(QWidget* parent) {
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Save the crosspoint test report"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("JUnit XML (*.xml);;CSV (*.csv);;JSON (*.json)"), &filter);
    // A name without one of the three endings takes the one of the type chosen.
    if (!path.isEmpty() && !ReportFormatOf(path.toStdString())) {
        // The lower-case pattern decides, as in "CSV (*.csv)", because contains() minds the case.
        // A filter that names neither csv nor json ends in .xml.
        path += filter.contains(QLatin1String("csv"))    ? QStringLiteral(".csv")
                : filter.contains(QLatin1String("json")) ? QStringLiteral(".json")
                                                         : QStringLiteral(".xml");
    }
    return path;
}

bool AskOperator(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Crosspoint test"), question,
                    QMessageBox::NoButton, parent);
    QPushButton* go = box.addButton(QStringLiteral("Start"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    // Enter falls on Cancel, so a stray key press does not switch a live router. Closing the box
    // another way also leaves clickedButton() different from go, which counts as a refusal.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == go;
}

}  // namespace

CrosspointResultModel::CrosspointResultModel(QObject* parent) : QAbstractTableModel(parent) {}

// Keeps the pointer without owning the test, so the test must live until the next follow(). A null
// pointer empties the table. The rows go within the reset, and catchUp() then inserts what the new
// test already holds.
void CrosspointResultModel::follow(const CrosspointTest* test) {
    beginResetModel();
    test_ = test;
    seen_ = 0;
    failures_.clear();
    others_.clear();
    endResetModel();
    catchUp();
}

// Relies on outcomes() only growing at its end: seen_ marks how far it was read, and the two lists
// hold positions in it, not copies. An outcome is sorted once, by the result it has at that
// moment.
void CrosspointResultModel::catchUp() {
    if (!test_) return;
    const std::vector<CrosspointOutcome>& outcomes = test_->outcomes();
    if (seen_ >= outcomes.size()) return;
    std::vector<std::size_t> newFailures;
    std::vector<std::size_t> newOthers;
    for (; seen_ < outcomes.size(); ++seen_) {
        (outcomes[seen_].result == CrosspointResult::Failed ? newFailures : newOthers)
            .push_back(seen_);
    }
    if (!newFailures.empty()) {
        const int at = static_cast<int>(failures_.size());
        // Failures stay ahead of the rest in the order they came, so a new one goes in after the
        // last failure and pushes the others down. Qt wants the last row included, hence the - 1,
        // and wants to be told before the list changes.
        beginInsertRows({}, at, at + static_cast<int>(newFailures.size()) - 1);
        failures_.insert(failures_.end(), newFailures.begin(), newFailures.end());
        endInsertRows();
    }
    if (!newOthers.empty()) {
        // Taken after the failures went in, so that it counts them. With 2 failures and 3 others
        // shown, one new entry of each kind puts the failure at row 2 and the other at row 6.
        const int at = rowCount();
        beginInsertRows({}, at, at + static_cast<int>(newOthers.size()) - 1);
        others_.insert(others_.end(), newOthers.begin(), newOthers.end());
        endInsertRows();
    }
}

int CrosspointResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(failures_.size() + others_.size());
}

int CrosspointResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Rows run through failures_ first and then others_. If failures_ holds 4 and others_ holds 0 to
// 3, row 0 is outcome 4 and row 1 is outcome 0. Needs a test and a row below rowCount(), both of
// which data() checks beforehand.
const CrosspointOutcome& CrosspointResultModel::outcome(int row) const {
    const auto index = static_cast<std::size_t>(row);
    return test_->outcomes()[index < failures_.size() ? failures_[index]
                                                      : others_[index - failures_.size()]];
}

QVariant CrosspointResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !test_ || index.row() >= rowCount()) return {};
    const CrosspointOutcome& entry = outcome(index.row());
    if (role == Qt::BackgroundRole) return ResultColour(entry.result);
    // The columns ahead of Result hold numbers, so the comparison depends on the order of the
    // column values.
    if (role == Qt::TextAlignmentRole && index.column() < Result) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Destination:
            return entry.destination;
        case Level:
            return entry.level;
        case Source:
            return entry.source;
        case Result:
            return Text(ResultWord(entry.result));
        case Expected:
            return Text(entry.expected);
        case Reported:
            return Text(entry.reported);
        default:
            return {};
    }
}

QVariant CrosspointResultModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // In the order of the column values: a column moved or added there needs its heading moved or
    // added here.
    static const char* const kHeads[ColumnCount] = {"Destination", "Level",    "Source",
                                                    "Result",      "Expected", "Router said"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeads[section])
                                                 : QVariant();
}

CrosspointTestPanel::CrosspointTestPanel(frmRTR& window, QWidget* parent)
    : QWidget(parent), window_(window), confirm_(AskOperator), chooseReportFile_(AskForReportFile) {
    setObjectName(QStringLiteral("CrosspointTestPanel"));
    setWindowTitle(QStringLiteral("Crosspoint test"));

    destinations_ = new QLineEdit(QStringLiteral("1-16"), this);
    destinations_->setObjectName(QStringLiteral("txtTestDestinations"));
    destinations_->setToolTip(QStringLiteral("Numbers and ranges, such as 1-64 or 1,3,10-12"));
    sources_ = new QLineEdit(QStringLiteral("1-16"), this);
    sources_->setObjectName(QStringLiteral("txtTestSources"));
    sources_->setToolTip(destinations_->toolTip());
    levels_ = new QLineEdit(QStringLiteral("1"), this);
    levels_->setObjectName(QStringLiteral("txtTestLevels"));
    levels_->setToolTip(QStringLiteral("Levels 1 to 8, such as 1,2 or 1-4"));
    interval_ = new QSpinBox(this);
    interval_->setObjectName(QStringLiteral("spnTestInterval"));
    interval_->setRange(0, kLongestIntervalMs);
    interval_->setValue(100);
    interval_->setSuffix(QStringLiteral(" ms"));
    interval_->setToolTip(QStringLiteral("The least time from one take to the next"));
    timeout_ = new QSpinBox(this);
    timeout_->setObjectName(QStringLiteral("spnTestTimeout"));
    timeout_->setRange(1, kLongestAnswerMs);
    timeout_->setValue(1000);
    timeout_->setSuffix(QStringLiteral(" ms"));
    timeout_->setToolTip(QStringLiteral("How long each answer is waited for"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Destinations"), destinations_);
    fields->addRow(QStringLiteral("Sources"), sources_);
    fields->addRow(QStringLiteral("Levels"), levels_);
    fields->addRow(QStringLiteral("Interval"), interval_);
    fields->addRow(QStringLiteral("Answer wait"), timeout_);

    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("cmdTestStart"));
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("cmdTestStop"));
    stop_->setToolTip(
        QStringLiteral("Stops after the crosspoint in hand and puts back the "
                       "sources read before the test"));
    resume_ = new QPushButton(QStringLiteral("Resume"), this);
    resume_->setObjectName(QStringLiteral("cmdTestResume"));
    resume_->setToolTip(QStringLiteral("Goes on with the next crosspoint not yet tested"));
    save_ = new QPushButton(QStringLiteral("Save report\u2026"), this);
    save_->setObjectName(QStringLiteral("cmdTestSave"));
    save_->setToolTip(
        QStringLiteral("An entry per crosspoint and level: .xml for JUnit XML, "
                       ".csv or .json"));
    // As wide as its second caption, so that the row does not shift when it changes.
    stop_->setText(QStringLiteral("Stop now"));
    stop_->setMinimumWidth(stop_->sizeHint().width());
    stop_->setText(QStringLiteral("Stop"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addWidget(resume_);
    buttons->addStretch();
    buttons->addWidget(save_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("barTestProgress"));
    // A range of 0 to 1 shows an empty bar before the first run; Qt draws 0 to 0 as a moving busy
    // bar.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lblTestSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    results_ = new CrosspointResultModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tblTestResults"));
    table_->setTabKeyNavigation(false);  // Tab leaves the entries; the arrows walk them
    table_->setModel(results_);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    // Each column as wide as its heading or its widest word; what the router said takes the rest.
    const QFontMetrics metrics = table_->fontMetrics();
    const char* const widest[] = {"Destination", "Level", "Source", "not verifiable", "Expected"};
    // Stops before Reported, which the stretched last section sizes. The list of widest words must
    // therefore have one entry for each column ahead of Reported.
    for (int column = 0; column < CrosspointResultModel::Reported; ++column) {
        table_->setColumnWidth(column,
                               metrics.horizontalAdvance(QLatin1String(widest[column])) + 14);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(progress_);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);

    redraw_ = new QTimer(this);
    // Only the interval is set here: start() and resume() set the timer going and finished() stops
    // it, so an idle panel does no drawing work.
    redraw_->setInterval(kRedrawMs);
    connect(redraw_, &QTimer::timeout, this, &CrosspointTestPanel::refresh);
    connect(start_, &QPushButton::clicked, this, &CrosspointTestPanel::start);
    connect(stop_, &QPushButton::clicked, this, &CrosspointTestPanel::stop);
    connect(resume_, &QPushButton::clicked, this, &CrosspointTestPanel::resume);
    connect(save_, &QPushButton::clicked, this, &CrosspointTestPanel::saveReport);
    connect(&window_.comm(), &SerialComm::stateChanged, this, &CrosspointTestPanel::showState);
    // While Poll reads the line, a test on it would take the poll's answers and the poll the
    // test's.
    poll_ = &window_.crosspointWindow().poll();
    // Both ends of a poll matter: its start disables Start and Resume, and its end gives them back
    // without the operator having to touch the panel.
    connect(poll_, &StatusPoll::started, this, &CrosspointTestPanel::showState);
    connect(poll_, &StatusPoll::finished, this, &CrosspointTestPanel::showState);
    showState();
}

QSize CrosspointTestPanel::sizeHint() const {
    return {std::max(kPanelWidth, QWidget::sizeHint().width()), QWidget::sizeHint().height()};
}

// The disconnect has to come before abandon(): a finished signal sent from there would otherwise
// reach finished(), which uses the summary label and window_.
CrosspointTestPanel::~CrosspointTestPanel() {
    // The windows around may be half gone: the run's end is not shown.
    if (run_) run_->disconnect(this);
    // A run cut off by the window closing sends nothing more.
    if (run_ && run_->running()) run_->abandon();
}

// Gives a plan only if all three lists parse and the plan as a whole has no fault. The first
// problem found is written to why, which must not be null and is left alone on success. Nothing is
// sent and no member is changed, so a refusal leaves an earlier run and its table as they were.
std::optional<CrosspointPlan> CrosspointTestPanel::readPlan(QString* why) const {
    CrosspointPlan plan;
    plan.protocol = window_.protocolId();
    plan.matrixNumber = window_.matrixNumber();
    plan.answerTimeoutMs = timeout_->value();
    // Ties each line edit to its name in messages, its highest number and the list it fills. The
    // pointers aim into plan, so plan has to stay where it is until the loop is over.
    struct Field {
        QLineEdit* edit;
        const char* name;
        int high;
        std::vector<int>* numbers;
    };
    const Field fields[] = {
        {destinations_, "Destinations", kHighestNumber, &plan.destinations},
        {sources_, "Sources", kHighestNumber, &plan.sources},
        {levels_, "Levels", kFrameLevelCount, &plan.levels},
    };
    for (const Field& field : fields) {
        std::string reason;
        const auto numbers =
            ParseNumberList(field.edit->text().toStdString(), 1, field.high, &reason);
        if (!numbers) {
            *why = QStringLiteral("%1: %2.").arg(QLatin1String(field.name), Text(reason));
            return std::nullopt;
        }
        *field.numbers = *numbers;
    }
    // Comes after the loop because it judges the filled plan as a whole, so its text is shown
    // without the name of a field.
    if (const std::string fault = PlanFault(plan); !fault.empty()) {
        *why = Text(fault) + QLatin1Char('.');
        return std::nullopt;
    }
    return plan;
}

// An empty string means the line can be used; otherwise the text is ready to be shown. start() and
// resume() both ask here, so a new test and a resumed one obey the same rules. The closed port is
// checked first, since the later reasons concern a port that is open.
QString CrosspointTestPanel::lineRefusal() const {
    const SerialComm& comm = window_.comm();
    if (!comm.isOpen()) {
        return QStringLiteral("%1 is not open: press Apply first.").arg(comm.capitalizedPortName());
    }
    // The router switched is the one the Comm Port box shows, as for every command.
    if (const QString mismatch = window_.portMismatch(); !mismatch.isEmpty()) return mismatch;
    // Two at once on one line would each take the other's answers.
    if (poll_->running()) {
        return QStringLiteral("Poll is reading the router on %1: stop it first.")
            .arg(comm.portName());
    }
    return {};
}

void CrosspointTestPanel::start() {
    if (run_ && run_->running()) return;
    SerialComm& comm = window_.comm();
    if (const QString refusal = lineRefusal(); !refusal.isEmpty()) {
        summary_->setText(refusal);
        return;
    }
    QString why;
    // Read before the operator is asked, because the question names the number of crosspoints and
    // says whether the sources will be put back, and both depend on the plan.
    const std::optional<CrosspointPlan> plan = readPlan(&why);
    if (!plan) {
        summary_->setText(why);
        return;
    }
    const QString question =
        QStringLiteral(
            "The crosspoint test switches the live router on %1: %2 will be taken, one "
            "at a time.%3\n\nStart the test?")
            .arg(comm.portName(), Text(CrosspointCountText(*plan)))
            .arg(CheckOf(plan->protocol) == CrosspointCheck::StatusQuery
                     ? QStringLiteral(" The sources read before the test are put back at its "
                                      "end or on Stop.")
                     : QStringLiteral(" Nothing puts the sources back afterwards."));
    // Up to this point only the summary text has changed, so declining keeps the previous run,
    // which can still be saved or resumed.
    if (!confirm_(this, question)) {
        summary_->setText(QStringLiteral("Not started."));
        return;
    }
    // Must come before the next line: the assignment to run_ destroys the old run together with
    // the test the model points at.
    results_->follow(nullptr);
    run_ = std::make_unique<CrosspointRun>(comm, *plan);
    run_->setIntervalMs(interval_->value());
    // Remembered because the port can be changed while the run exists. resume() compares the name
    // with the open port, and the report names the device that was tested, not the one open when
    // it is saved.
    portTested_ = comm.portName();
    deviceTested_ = comm.device();
    started_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    startedMs_ = QDateTime::currentMSecsSinceEpoch();
    // Connected before run_->start(), so that no finished signal can be missed.
    connect(run_.get(), &CrosspointRun::finished, this, &CrosspointTestPanel::finished);
    results_->follow(&run_->test());
    // Counted in plan entries, the unit that refresh() uses when it sets the value from
    // counts().done().
    progress_->setRange(0, static_cast<int>(plan->entryCount()));
    progress_->setValue(0);
    run_->start();
    redraw_->start();
    refresh();
    showState();
    emit stateChanged();
}

// The first press asks the run to stop, and it stays running while it puts sources back. A second
// press finds stopping() true and abandons the run, which ends that work. Between the presses
// showState() changes the caption to match.
void CrosspointTestPanel::stop() {
    if (!run_ || !run_->running()) return;
    // Pressed again while the sources go back: the operator leaves a restore that hangs.
    if (run_->stopping()) {
        run_->abandon();
    } else {
        run_->stop();
    }
    refresh();
    showState();
}

void CrosspointTestPanel::resume() {
    if (!run_ || run_->running()) return;
    QString refusal = lineRefusal();
    // Checked only while there is no other reason, so the message about a closed port or a running
    // poll is not overwritten.
    if (refusal.isEmpty() && window_.comm().portName() != portTested_) {
        refusal = QStringLiteral("The test ran on %1, and %2 is open now: Start a new test there.")
                      .arg(portTested_, window_.comm().portName());
    }
    if (!refusal.isEmpty()) {
        summary_->setText(refusal);
        return;
    }
    // The same run goes on with the plan and interval it got in start(), so edits made to the
    // fields since then have no effect on it. The table is not reset either, and new outcomes are
    // added to those already there.
    run_->resume();
    redraw_->start();
    refresh();
    showState();
    emit stateChanged();
}

// The timer may have ticked last before the final outcomes came in, so one more refresh() is
// needed after stopping it. The run is kept, since saveReport() and resume() still need it.
void CrosspointTestPanel::finished() {
    endedMs_ = QDateTime::currentMSecsSinceEpoch();
    redraw_->stop();
    refresh();
    showState();
    emit stateChanged();
}

void CrosspointTestPanel::saveReport() {
    if (!run_) return;
    const QString path = chooseReportFile_ ? chooseReportFile_(this) : QString();
    // An empty path is what a cancelled dialog gives; the summary then stays as it was.
    if (path.isEmpty()) return;
    // The ending alone picks the format. It is tested here as well because the path comes through
    // chooseReportFile_, which need not be the dialog above that adds an ending.
    const std::optional<ReportFormat> format = ReportFormatOf(path.toStdString());
    if (!format) {
        summary_->setText(
            QStringLiteral("Not saved: %1 ends in none of .xml, .csv and .json.").arg(path));
        return;
    }
    // Renamed over a recording, the report would leave it writing to a file no longer there.
    if (const QString recorder = window_.recorderOf(path); !recorder.isEmpty()) {
        summary_->setText(NotSavedOverRecording(path, recorder));
        return;
    }
    const CrosspointTest& test = run_->test();
    // The time is given in seconds: 12345 ms become 12.345. startedMs_ is set only in start(), so
    // for a resumed test the span includes the pause: stopped after 10 s, resumed at 60 s and
    // ended at 70 s, it reads 70.
    const ReportHead head{std::string(FindProtocol(test.plan().protocol)->name),
                          deviceTested_.toStdString(), started_.toStdString(),
                          static_cast<double>(endedMs_ - startedMs_) / 1000.0};
    const std::string report = CrosspointReport(*format, test, head);
    // Unbuffered: a write the disk cuts short (full, or a file size limit) says so, and the
    // report there before then stays as it was.
    QSaveFile file(path);
    const qint64 size = static_cast<qint64>(report.size());
    qint64 taken = -1;
    // Each step runs only if the one before it worked. A failed open leaves taken at -1, and a
    // short write never reaches commit(), so the QSaveFile drops its temporary file and the target
    // is untouched.
    const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                       (taken = file.write(report.data(), size)) == size && file.commit();
    if (saved) {
        summary_->setText(
            QStringLiteral("Saved %1 entries to %2.").arg(test.outcomes().size()).arg(path));
        return;
    }
    // Qt's own text is used when it reports an error or nothing was written. What remains is a
    // write that ended early without an error, say 4096 of 10000 bytes, for which the two counts
    // are the only explanation.
    const QString why =
        file.error() != QFileDevice::NoError || taken < 0
            ? file.errorString()
            : QStringLiteral("the disk took %1 of its %2 bytes (full, or a file size limit)")
                  .arg(taken)
                  .arg(size);
    summary_->setText(QStringLiteral("Not saved: %1 cannot be written: %2.").arg(path, why));
}

// Rebuilds the whole summary from the run on each call, so it can be called at any time and as
// often as wanted. Before the first run it returns at once, which leaves a refusal from start() on
// view.
void CrosspointTestPanel::refresh() {
    if (!run_) return;
    results_->catchUp();
    const CrosspointTest& test = run_->test();
    const CrosspointCounts& counts = test.counts();
    progress_->setValue(static_cast<int>(counts.done()));
    const QString tally = QStringLiteral("%1 passed, %2 failed, %3 not verifiable")
                              .arg(counts.passed)
                              .arg(counts.failed)
                              .arg(counts.notVerifiable);
    const std::size_t total = test.plan().entryCount();
    QString text;
    // The order of the branches matters. A run that was stopped first and abandoned by the second
    // press could match both of those cases, so abandoned is tested ahead of stopped; what remains
    // at the end is a test that ran through.
    if (run_->running()) {
        // The last three texts are filled in by one arg() call, so a percent sign and digit inside
        // one of them is not taken for another place to fill.
        text = QStringLiteral("%1 of %2 on %3: %4; %5.")
                   .arg(counts.done())
                   .arg(total)
                   .arg(portTested_, tally, Text(test.position()));
        if (run_->stopping()) {
            text += CheckOf(test.plan().protocol) == CrosspointCheck::StatusQuery
                        ? QStringLiteral(
                              " Stopping: putting the sources back; Stop now leaves "
                              "them as they are.")
                        : QStringLiteral(" Stopping.");
        }
    } else if (!run_->failure().isEmpty()) {
        text = QStringLiteral("Ended after %1 of %2: %3. %4")
                   .arg(counts.done())
                   .arg(total)
                   .arg(tally, run_->failure());
    } else if (test.abandoned()) {
        // Shortfalls of other kinds are left out, so the number covers just the levels recorded as
        // not put back.
        const auto notBack =
            std::count_if(test.restoreShortfalls().begin(), test.restoreShortfalls().end(),
                          [](const RestoreShortfall& entry) {
                              return entry.kind == RestoreShortfall::Kind::NotPutBack;
                          });
        // The wordings that give a number end in a colon because the notes follow on the lines
        // below; with nothing outstanding the sentence ends in a full stop.
        text = QStringLiteral("Abandoned after %1 of %2: %3. Nothing more was sent%4")
                   .arg(counts.done())
                   .arg(total)
                   .arg(tally, notBack == 0 ? QStringLiteral(".")
                               : notBack == 1
                                   ? QStringLiteral("; 1 level is not put back:")
                                   : QStringLiteral("; %1 levels are not put back:").arg(notBack));
    } else if (test.stopped()) {
        // Sources are mentioned only for a protocol checked by status query. For the others the
        // question in start() has already said that nothing puts them back.
        text = QStringLiteral("Stopped after %1 of %2: %3.%4")
                   .arg(counts.done())
                   .arg(total)
                   .arg(tally, CheckOf(test.plan().protocol) != CrosspointCheck::StatusQuery
                                   ? QString()
                               : test.restoreFailed()
                                   ? QStringLiteral(" Not every source taken is back.")
                                   : QStringLiteral(" The sources taken were put back."));
    } else {
        // A test that ran through mentions the sources only if some are not back.
        text = QStringLiteral("Done: %1 of %2: %3.%4")
                   .arg(counts.done())
                   .arg(total)
                   .arg(tally, test.restoreFailed()
                                   ? QStringLiteral(" Not every source taken is back.")
                                   : QString());
    }
    const std::vector<std::string>& notes = test.notes();
    // With 7 notes, four are shown and the line after them speaks of 3 more.
    for (std::size_t i = 0; i < std::min(notes.size(), kShownNotes); ++i) {
        QString line = Text(notes[i]);
        // The check comes first because an empty note has no first character to change.
        if (!line.isEmpty()) line[0] = line[0].toUpper();  // a sentence of its own here
        text += QLatin1Char('\n') + line + QLatin1Char('.');
    }
    if (notes.size() > kShownNotes) {
        text += QStringLiteral("\n\u2026 and %1 more; a JSON or JUnit report keeps them all.")
                    .arg(notes.size() - kShownNotes);
    }
    summary_->setText(text);
}

void CrosspointTestPanel::showState() {
    const bool open = window_.comm().isOpen();
    const bool running = run_ && run_->running();
    // Resume needs a run that was stopped with work left. One that was abandoned, ended with a
    // failure or ran to its end does not qualify and calls for a new start.
    const bool resumable = run_ && !running && run_->test().stopped() &&
                           !run_->test().abandoned() && run_->failure().isEmpty();
    const bool polling = poll_->running();
    const QString pollWaits =
        QStringLiteral(
            "Poll is reading the router on %1: this waits until the poll ends, for "
            "the two would take each other's answers")
            .arg(window_.comm().portName());
    start_->setEnabled(open && !running && !polling);
    // A closed port is named ahead of a running poll, because opening it is what the operator has
    // to do first.
    start_->setToolTip(!open     ? QStringLiteral("Open the port with Apply first")
                       : polling ? pollWaits
                                 : QStringLiteral("Asks once, then takes every source to every "
                                                  "destination on the levels given"));
    // Tied to running, so that the caption goes back to "Stop" when the run ends, whatever
    // stopping() says afterwards.
    const bool stopping = running && run_->stopping();
    stop_->setEnabled(running);
    stop_->setText(stopping ? QStringLiteral("Stop now") : QStringLiteral("Stop"));
    stop_->setToolTip(
        stopping ? QStringLiteral("Leaves at once: nothing more is sent, not even what puts the "
                                  "sources back, and the levels not back are listed")
                 : QStringLiteral("Stops after the crosspoint in hand and puts back the sources "
                                  "read before the test"));
    resume_->setEnabled(open && resumable && !polling);
    resume_->setToolTip(
        polling ? pollWaits : QStringLiteral("Goes on with the next crosspoint not yet tested"));
    // Saving waits for the run to end, as its outcomes are still growing and endedMs_ is not set
    // until then. A stopped or abandoned run can be saved too, provided it has at least one
    // outcome.
    save_->setEnabled(run_ && !running && !run_->test().outcomes().empty());
    // The fields are locked while a test runs, so that they go on showing the values it was
    // started with. The casts give the list one common type, which the loop needs.
    for (QWidget* field : {static_cast<QWidget*>(destinations_), static_cast<QWidget*>(sources_),
                           static_cast<QWidget*>(levels_), static_cast<QWidget*>(interval_),
                           static_cast<QWidget*>(timeout_)}) {
        field->setEnabled(!running);
    }
}

}  // namespace kvl
