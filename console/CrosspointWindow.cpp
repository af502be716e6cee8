#include "CrosspointWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "CrosspointModel.h"
#include "CrosspointState.h"
#include "Poll.h"
#include "WindowPlace.h"

namespace kvl {

namespace {

const QString kGroup = QStringLiteral("CrosspointView");
constexpr int kLevelColumnWidthPx = 56;
constexpr int kWaitLongestMs = 10000;
constexpr int kProgressShownMs = 40;
// The table shows at least this many whole rows wherever the panels are.
constexpr int kRowsShownLeast = 8;

// A swatch of a knowledge colour and its words, for the legend below the table.
QString LegendEntry(const QColor& colour, const QString& words) {
    return QStringLiteral(
               "<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;%2")
        .arg(colour.name(), words.toHtmlEscaped().replace(QLatin1Char(' '), "&nbsp;"));
}

QString Words(Knowledge knowledge) {
    const std::string_view text = KnowledgeText(knowledge);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CrosspointWindow::CrosspointWindow(CrosspointModel& model, StatusPoll& poll, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), poll_(poll) {
    setObjectName(QStringLiteral("CrosspointWindow"));
    setWindowTitle(QStringLiteral("Crosspoints"));

    auto spin = [this](const char* name, int low, int high, const QString& tip) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(low, high);
        box->setToolTip(tip);
        box->setKeyboardTracking(false);  // the range follows once the number is typed
        return box;
    };
    spnFirst_ = spin("spnFirstDestination", 1, CrosspointState::kDestinations,
                     QStringLiteral("The first destination shown and polled"));
    spnLast_ = spin("spnLastDestination", 1, CrosspointState::kDestinations,
                    QStringLiteral("The last destination shown and polled"));
    spnFirst_->setValue(model_.first());
    spnLast_->setValue(model_.last());
    connect(spnFirst_, &QSpinBox::valueChanged, this, &CrosspointWindow::rangeEdited);
    connect(spnLast_, &QSpinBox::valueChanged, this, &CrosspointWindow::rangeEdited);
    spnWait_ = spin("spnPollWait", 10, kWaitLongestMs,
                    QStringLiteral("How long Poll waits for each destination's answer before it "
                                   "goes on to the next"));
    spnWait_->setSuffix(QStringLiteral(" ms"));
    spnWait_->setSingleStep(50);
    spnWait_->setValue(StatusPoll::kDefaultWaitMs);

    cmdPoll_ = new QPushButton(QStringLiteral("Poll"), this);
    cmdPoll_->setObjectName(QStringLiteral("cmdPoll"));
    cmdStop_ = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop_->setObjectName(QStringLiteral("cmdStopPoll"));
    cmdStop_->setToolTip(QStringLiteral("Stop polling; what was read stays in the table"));
    connect(cmdPoll_, &QPushButton::clicked, this, [this] { startPoll(); });
    connect(cmdStop_, &QPushButton::clicked, this, [this] { poll_.stop(); });

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pollProgress"));
    // No count until a poll starts: "0 of 1" would tell of a poll that never ran.
    progress_->setFormat(QString());
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(true);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("tblCrosspoints"));
    view_->setModel(&model_);
    view_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    // Tab goes on to the panels; the arrows walk the cells.
    view_->setTabKeyNavigation(false);
    // Rows and columns of one size: the view never measures its 1024 rows to lay them out.
    QHeaderView* rows = view_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("1024  no answer")) + 12);
    QHeaderView* columns = view_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setDefaultSectionSize(kLevelColumnWidthPx);
    // A window too narrow for the whole table scrolls it sideways: room for that bar too.
    view_->setMinimumHeight(
        columns->sizeHint().height() + kRowsShownLeast * rows->defaultSectionSize() +
        view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * view_->frameWidth());

    panels_ = new QTabWidget(this);
    panels_->setObjectName(QStringLiteral("crosspointPanels"));
    panels_->hide();  // until a panel is added
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("crosspointSplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(view_);
    splitter_->addWidget(panels_);
    // A window made narrower takes the room from the panels first: the table keeps its width
    // (see resizeEvent).
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    lblState_ = new QLabel(this);
    lblState_->setObjectName(QStringLiteral("lblCrosspointState"));
    lblState_->setTextFormat(Qt::PlainText);
    lblState_->setWordWrap(true);

    auto* top = new QHBoxLayout;
    auto* lblRange = new QLabel(QStringLiteral("&Destinations"), this);
    lblRange->setBuddy(spnFirst_);
    top->addWidget(lblRange);
    top->addWidget(spnFirst_);
    top->addWidget(new QLabel(QStringLiteral("to"), this));
    top->addWidget(spnLast_);
    top->addSpacing(16);
    top->addWidget(cmdPoll_);
    top->addWidget(cmdStop_);
    auto* lblWait = new QLabel(QStringLiteral("&Wait"), this);
    lblWait->setBuddy(spnWait_);
    top->addWidget(lblWait);
    top->addWidget(spnWait_);
    top->addWidget(progress_, 1);

    // One line of entries that wraps between them on a narrow window.
    QStringList entries;
    for (Knowledge knowledge :
         {Knowledge::Sent, Knowledge::Tap, Knowledge::Router, Knowledge::Simulated}) {
        entries << LegendEntry(CrosspointModel::KnowledgeColour(knowledge), Words(knowledge));
    }
    entries << LegendEntry(CrosspointModel::ChangedColour(), QStringLiteral("changed just now"));
    auto* legend = new QLabel(entries.join(QStringLiteral(" &nbsp; ")), this);
    legend->setObjectName(QStringLiteral("lblCrosspointLegend"));
    legend->setTextFormat(Qt::RichText);
    legend->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter_, 1);
    layout->addWidget(legend);
    layout->addWidget(lblState_);

    // The bar and the state line follow the poll a few dozen times a second, not once a
    // destination.
    progressShown_.start();
    connect(&poll_, &StatusPoll::progressed, this, [this](int done, int total) {
        if (done < total && progressShown_.elapsed() < kProgressShownMs) return;
        progressShown_.restart();
        progress_->setRange(0, total);
        progress_->setValue(done);
        showState(poll_.progressText());
    });
    connect(&poll_, &StatusPoll::finished, this, [this](const QString& summary) {
        progress_->setValue(poll_.done());
        showPollRunning(false);
        showState(summary);
        emit notice(summary);
    });
    showPollRunning(false);
    setLineState(ProtocolId::None, false);
    showState(
        QStringLiteral("Cells show the source last known on each level; the tool tip "
                       "says where it came from and when."));

    // The table whole: the destination numbers, eight levels and the scroll bar.
    tableWidth_ = rows->width() + CrosspointState::kLevels * kLevelColumnWidthPx +
                  view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                  2 * view_->frameWidth() + 2;
    const QMargins margins = layout->contentsMargins();
    resize(std::max(tableWidth_ + margins.left() + margins.right(), sizeHint().width()), 560);
}

CrosspointWindow::~CrosspointWindow() = default;

int CrosspointWindow::addPanel(QWidget* panel, const QString& title) {
    const int at = panels_->addTab(panel, title);
    panels_->show();
    // Room for the widest panel beside the table, the table keeping its width; a screen too
    // narrow for both puts the panels below (see resizeEvent).
    const int panelWidth = std::max(panels_->sizeHint().width(), 280);
    const QMargins margins = layout()->contentsMargins();
    const int wanted =
        margins.left() + tableWidth_ + splitter_->handleWidth() + panelWidth + margins.right();
    if (width() < wanted) resize(wanted, height());
    if (splitter_->orientation() == Qt::Horizontal) splitter_->setSizes({tableWidth_, panelWidth});
    return at;
}

void CrosspointWindow::setLineState(ProtocolId protocol, bool portOpen) {
    protocol_ = protocol;
    portOpen_ = portOpen;
    if (poll_.running()) return;
    QString why = StatusPoll::Unpollable(protocol);
    if (why.isEmpty() && !portOpen) {
        why = QStringLiteral("Poll needs an open port: press Apply in the main window.");
    }
    if (why.isEmpty()) why = lineBusy_;
    cmdPoll_->setEnabled(why.isEmpty());
    cmdPoll_->setToolTip(why.isEmpty() ? QStringLiteral("Query each destination shown, one at a "
                                                        "time, and show what the router answers")
                                       : why);
}

void CrosspointWindow::setLineBusy(const QString& why) {
    lineBusy_ = why;
    setLineState(protocol_, portOpen_);
}

QString CrosspointWindow::startPoll() {
    const QString why = poll_.start(protocol_, model_.first(), model_.last(), spnWait_->value());
    if (!why.isEmpty()) {
        showState(why);
        return why;
    }
    progress_->setFormat(QStringLiteral("%v of %m"));
    progress_->setRange(0, poll_.total());
    progress_->setValue(0);
    showPollRunning(true);
    showState(poll_.progressText());
    return {};
}

void CrosspointWindow::showPollRunning(bool running) {
    cmdStop_->setEnabled(running);
    spnFirst_->setEnabled(!running);
    spnLast_->setEnabled(!running);
    spnWait_->setEnabled(!running);
    if (running) {
        cmdPoll_->setEnabled(false);
    } else {
        setLineState(protocol_, portOpen_);
    }
}

void CrosspointWindow::setRange(int first, int last) {
    const QSignalBlocker blockFirst(spnFirst_);
    const QSignalBlocker blockLast(spnLast_);
    model_.setRange(first, last);
    spnFirst_->setValue(model_.first());
    spnLast_->setValue(model_.last());
}

void CrosspointWindow::rangeEdited() {
    // The last destination never stands before the first.
    int first = spnFirst_->value();
    int last = spnLast_->value();
    if (sender() == spnFirst_ && last < first) last = first;
    if (sender() == spnLast_ && first > last) first = last;
    setRange(first, last);
}

void CrosspointWindow::showState(const QString& text) {
    lblState_->setText(text);
}

void CrosspointWindow::showBeside(const QWidget& main) {
    // Narrowed beside the main window no further than the panels stay beside the table: below
    // it, the window would grow over what lies under it.
    const QMargins margins = layout()->contentsMargins();
    const int panelsBeside = panels_->isHidden()
                                 ? 0
                                 : margins.left() + tableWidth_ + splitter_->handleWidth() +
                                       panels_->minimumSizeHint().width() + margins.right();
    ShowBeside(*this, main, placed_, panelsBeside);
}

void CrosspointWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panels beside the table where the window holds both, else below it: the table
    // never gives up its levels to a panel.
    if (panels_->isHidden()) return;
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const bool beside =
        room >= tableWidth_ + splitter_->handleWidth() + panels_->minimumSizeHint().width();
    const Qt::Orientation wanted = beside ? Qt::Horizontal : Qt::Vertical;
    if (splitter_->orientation() == wanted) return;
    splitter_->setOrientation(wanted);
    // Beside, the table keeps its width and the panels take what is left; below, the panels
    // keep their height and the table takes the rest.
    splitter_->setStretchFactor(0, beside ? 0 : 1);
    splitter_->setStretchFactor(1, beside ? 1 : 0);
    if (beside) {
        splitter_->setSizes({tableWidth_, room - tableWidth_});
    } else {
        // The panels as tall as they ask where the table keeps its least rows, and never
        // shorter than their controls.
        const int tableLeast = view_->minimumHeight();
        const int room = splitter_->height() - splitter_->handleWidth();
        const int panelHeight = std::max(panels_->minimumSizeHint().height(),
                                         std::min(panels_->sizeHint().height(), room - tableLeast));
        splitter_->setSizes({std::max(room - panelHeight, tableLeast), panelHeight});
        // Taller by the panels, once this resize is done, as far as the screen holds it.
        const int taller = panels_->sizeHint().height();
        QTimer::singleShot(0, this, [this, taller] { growOnScreen(taller); });
    }
}

void CrosspointWindow::growOnScreen(int taller) {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QMargins margins = FrameMargins(*this);
    const int frameHeight = margins.top() + margins.bottom();
    const int height = std::max(
        this->height(), std::min(this->height() + taller, available.height() - frameHeight));
    // Moved up as far as its foot would pass the screen's, its title still on the screen. The
    // place is the window's own, not its frame's: the window manager may not have framed it yet.
    const int frameTop = geometry().top() - margins.top();
    const int top = std::max(available.top(),
                             std::min(frameTop, available.bottom() + 1 - frameHeight - height));
    const QRect grown(geometry().left(), top + margins.top(), width(), height);
    if (grown != geometry()) setGeometry(grown);
}

void CrosspointWindow::showEvent(QShowEvent* event) {
    open_ = true;
    QWidget::showEvent(event);
}

void CrosspointWindow::closeEvent(QCloseEvent* event) {
    open_ = false;
    // A poll nobody sees must not go on taking the port's answers from Get.
    poll_.stop();
    QWidget::closeEvent(event);
}

CrosspointWindow::State CrosspointWindow::state() const {
    return {saveGeometry(),        open_, model_.first(), model_.last(), spnWait_->value(),
            splitter_->saveState()};
}

CrosspointWindow::State CrosspointWindow::ReadState(QSettings& settings) {
    settings.beginGroup(kGroup);
    State state{settings.value(QStringLiteral("geometry")).toByteArray(),
                settings.value(QStringLiteral("open"), false).toBool(),
                settings.value(QStringLiteral("first"), 1).toInt(),
                settings.value(QStringLiteral("last"), 0).toInt(),
                settings.value(QStringLiteral("waitMs"), 0).toInt(),
                settings.value(QStringLiteral("splitter")).toByteArray()};
    settings.endGroup();
    return state;
}

void CrosspointWindow::WriteState(QSettings& settings, const State& state) {
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("geometry"), state.geometry);
    settings.setValue(QStringLiteral("open"), state.open);
    settings.setValue(QStringLiteral("first"), state.first);
    settings.setValue(QStringLiteral("last"), state.last);
    settings.setValue(QStringLiteral("waitMs"), state.waitMs);
    settings.setValue(QStringLiteral("splitter"), state.splitter);
    settings.endGroup();
}

void CrosspointWindow::applyState(const State& state) {
    if (!state.geometry.isEmpty() && restoreGeometry(state.geometry)) placed_ = true;
    // A range out of bounds from a hand-edited file is brought within them.
    setRange(state.first, state.last > 0 ? state.last : CrosspointState::kDestinations);
    if (state.waitMs > 0) spnWait_->setValue(state.waitMs);
    if (!state.splitter.isEmpty()) splitter_->restoreState(state.splitter);
    if (state.open) show();
}

}  // namespace kvl
