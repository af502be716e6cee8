#include "LineLogWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "LineCapture.h"
#include "LineLog.h"
#include "LineLogModel.h"

namespace kvl {

namespace {

const QString kGroup = QStringLiteral("LineLog");

}  // namespace

LineLogWindow::LineLogWindow(LineLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log) {
    setObjectName(QStringLiteral("LineLogWindow"));
    setWindowTitle(QStringLiteral("Line Log"));
    model_ = new LineLogModel(log_, this);
    filter_ = new LineDirectionFilter(this);
    filter_->setSourceModel(model_);
    recorder_ = new LineRecorder(log_, this);

    cmbShown_ = new QComboBox(this);
    cmbShown_->setObjectName(QStringLiteral("cmbShown"));
    cmbShown_->addItems({QStringLiteral("Sent and received"), QStringLiteral("Sent only"),
                         QStringLiteral("Received only")});
    cmbShown_->setToolTip(QStringLiteral("Which rows to show"));
    connect(cmbShown_, &QComboBox::currentIndexChanged, this, [this](int index) {
        filter_->setShown(static_cast<LineDirectionFilter::Shown>(index));
    });

    auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        return b;
    };
    QPushButton* cmdCopy = button("cmdCopy", QStringLiteral("Copy"),
                                  QStringLiteral("Copy the selected rows as text (Ctrl+C)"));
    QPushButton* cmdClear = button("cmdClearLog", QStringLiteral("Clear"),
                                   QStringLiteral("Empty the log; a recording goes on"));
    QPushButton* cmdSave =
        button("cmdSave", QStringLiteral("Save\u2026"),
               QStringLiteral("Save the whole log: .pcapng for Wireshark, any other name as text"));
    cmdRecord_ = button("cmdRecord", QStringLiteral("Record\u2026"),
                        QStringLiteral("Append every entry to a file as it happens: .pcapng for "
                                       "Wireshark, any other name as text"));
    cmdRecord_->setCheckable(true);
    connect(cmdCopy, &QPushButton::clicked, this, &LineLogWindow::copySelection);
    connect(cmdClear, &QPushButton::clicked, this, [this] {
        log_.clear();
        showState();
    });
    connect(cmdSave, &QPushButton::clicked, this, &LineLogWindow::chooseSaveFile);
    connect(cmdRecord_, &QPushButton::clicked, this, &LineLogWindow::toggleRecording);

    lblState_ = new QLabel(this);
    lblState_->setObjectName(QStringLiteral("lblLogState"));
    lblState_->setTextFormat(Qt::PlainText);
    lblState_->setWordWrap(true);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("tblLineLog"));
    view_->setModel(filter_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setWordWrap(false);
    view_->setTextElideMode(Qt::ElideRight);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics(view_->font());
    view_->setColumnWidth(LineLogModel::Time,
                          metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    view_->setColumnWidth(LineLogModel::Direction,
                          metrics.horizontalAdvance(QStringLiteral("\u2190 received")) + 24);
    view_->setColumnWidth(LineLogModel::Hex, 280);
    view_->setColumnWidth(LineLogModel::Glyphs, 120);
    view_->setColumnWidth(LineLogModel::Frame, 150);
    auto* copy = new QAction(view_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &LineLogWindow::copySelection);
    view_->addAction(copy);

    // Follows the newest row while the view is at the bottom; scrolling up stops that.
    connect(filter_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar* bar = view_->verticalScrollBar();
        followNewest_ = bar->value() >= bar->maximum();
    });
    connect(filter_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (followNewest_) view_->scrollToBottom();
    });
    // A full log drops an entry for each new one: the notice of what was dropped follows the
    // rows, ten times a second at most, rather than every entry.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (log_.droppedEntries() != droppedShown_) showState();
    });
    connect(recorder_, &LineRecorder::failed, this, [this](const QString& description) {
        cmdRecord_->setChecked(false);
        showState(description);
        emit notice(description);
    });

    auto* tools = new QHBoxLayout;
    tools->addWidget(cmbShown_);
    tools->addWidget(cmdCopy);
    tools->addWidget(cmdClear);
    tools->addStretch(1);
    tools->addWidget(cmdSave);
    tools->addWidget(cmdRecord_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(view_, 1);
    layout->addWidget(lblState_);
    resize(1040, 420);
    showState();
}

LineLogWindow::~LineLogWindow() = default;

void LineLogWindow::copySelection() {
    QList<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        rows << filter_->mapToSource(index).row();
    }
    if (rows.isEmpty()) return;
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(model_->rowsText(rows));
}

QString LineLogWindow::saveTo(const QString& path) {
    log_.flush();  // an answer still arriving is part of what the operator saw
    const QString why = SaveLineLog(log_, path);
    showState(why.isEmpty()
                  ? QStringLiteral("Saved %1 entries to %2.").arg(log_.entries().size()).arg(path)
                  : why);
    return why;
}

QString LineLogWindow::recordTo(const QString& path) {
    const QString why = recorder_->start(path);
    cmdRecord_->setChecked(why.isEmpty());
    showState(why);
    return why;
}

void LineLogWindow::stopRecording() {
    log_.flush();
    recorder_->stop();
    cmdRecord_->setChecked(false);
    showState();
}

bool LineLogWindow::isRecording() const {
    return recorder_->isRecording();
}

QString LineLogWindow::askForFile(const QString& caption) {
    return QFileDialog::getSaveFileName(
        this, caption, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("Wireshark capture (*.pcapng);;Text (*.txt *.log)"));
}

void LineLogWindow::chooseSaveFile() {
    const QString path = askForFile(QStringLiteral("Save the line log"));
    if (!path.isEmpty()) saveTo(path);
}

void LineLogWindow::toggleRecording(bool on) {
    if (!on) {
        stopRecording();
        return;
    }
    const QString path = askForFile(QStringLiteral("Record the line to"));
    if (path.isEmpty()) {
        cmdRecord_->setChecked(false);
        return;
    }
    recordTo(path);
}

void LineLogWindow::showState(const QString& text) {
    QStringList parts;
    if (!text.isEmpty()) parts << text;
    if (recorder_->isRecording())
        parts << QStringLiteral("Recording to %1.").arg(recorder_->path());
    droppedShown_ = log_.droppedEntries();
    const QString dropped = log_.droppedNotice();
    if (!dropped.isEmpty()) parts << dropped;
    lblState_->setText(parts.join(QLatin1Char(' ')));
    lblState_->setVisible(!parts.isEmpty());
}

void LineLogWindow::showEvent(QShowEvent* event) {
    open_ = true;
    QWidget::showEvent(event);
}

void LineLogWindow::closeEvent(QCloseEvent* event) {
    open_ = false;
    QWidget::closeEvent(event);
}

LineLogWindow::State LineLogWindow::ReadState(QSettings& settings) {
    settings.beginGroup(kGroup);
    State state{settings.value(QStringLiteral("geometry")).toByteArray(),
                settings.value(QStringLiteral("open"), false).toBool()};
    settings.endGroup();
    return state;
}

void LineLogWindow::WriteState(QSettings& settings, const State& state) {
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("geometry"), state.geometry);
    settings.setValue(QStringLiteral("open"), state.open);
    settings.endGroup();
}

void LineLogWindow::applyState(const State& state) {
    if (!state.geometry.isEmpty() && restoreGeometry(state.geometry)) setProperty("placed", true);
    if (state.open) show();
}

}  // namespace kvl
