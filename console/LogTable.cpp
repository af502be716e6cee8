#include "LogTable.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>

#include <algorithm>

namespace kvl {

LogTable::LogTable(QTableView* view, QAbstractProxyModel* rows, std::vector<int> fitLimitsPx,
                   int rowsFitted, QObject* parent)
    : QObject(parent),
      view_(view),
      rows_(rows),
      fitLimitsPx_(std::move(fitLimitsPx)),
      rowsFitted_(rowsFitted) {
    view_->setModel(rows_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setWordWrap(false);
    view_->setTextElideMode(Qt::ElideRight);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Every column fits what it shows; a row wider than the window scrolls.
    view_->horizontalHeader()->setStretchLastSection(false);
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!fitting_) sizedColumns_ |= 1 << column;
    });
    auto* copy = new QAction(view_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &LogTable::copyAsked);
    view_->addAction(copy);

    // The range grows with new rows and with a shorter view alike: both keep the bottom in
    // view.
    QScrollBar* bar = view_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { followNewest_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followNewest_) bar->setValue(maximum);
    });
    // A closed window fits its columns (its showEvent calls fitAll) and scrolls as it shows
    // again: a busy line brings rows several times a second, and fitting asks every new row
    // for its texts.
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (!view_->isVisible()) return;
                fitColumns(first, last);
                if (followNewest_) view_->scrollToBottom();
            });
    view_->installEventFilter(this);
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] { followNewest_ = true; });
}

bool LogTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Show && followNewest_) {
        view_->scrollToBottom();
    }
    return QObject::eventFilter(watched, event);
}

void LogTable::setColumnWidth(int column, int widthPx) {
    fitting_ = true;
    view_->setColumnWidth(column, widthPx);
    fitting_ = false;
}

void LogTable::fitColumns(int first, int last) {
    first = std::max(first, last - rowsFitted_ + 1);
    QHeaderView* header = view_->horizontalHeader();
    fitting_ = true;
    for (int column = 0; column < static_cast<int>(fitLimitsPx_.size()); ++column) {
        const int limit = fitLimitsPx_[static_cast<std::size_t>(column)];
        if (limit <= 0 || (sizedColumns_ & (1 << column))) continue;
        if (header->sectionSize(column) >= limit) continue;
        int wanted = header->sectionSizeHint(column);
        for (int row = first; row <= last; ++row) {
            wanted = std::max(wanted, view_->sizeHintForIndex(rows_->index(row, column)).width());
        }
        // The table draws its grid line inside the column, which the cell's hint leaves out.
        wanted = std::min(wanted + (view_->showGrid() ? 1 : 0), limit);
        if (wanted > header->sectionSize(column)) header->resizeSection(column, wanted);
    }
    fitting_ = false;
}

void LogTable::fitAll() {
    if (rows_->rowCount() > 0) fitColumns(0, rows_->rowCount() - 1);
}

QList<int> LogTable::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        rows << rows_->mapToSource(index).row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QByteArray LogTable::columns() const {
    return view_->horizontalHeader()->saveState();
}

void LogTable::restoreColumns(const QByteArray& columns, int sizedColumns) {
    if (columns.isEmpty()) return;
    fitting_ = true;
    // Restored whole or not at all (a header state from another layout is refused).
    if (view_->horizontalHeader()->restoreState(columns)) {
        sizedColumns_ = sizedColumns;
        view_->horizontalHeader()->setStretchLastSection(false);
    }
    fitting_ = false;
    fitAll();
}

QString AskForCaptureFile(QWidget* parent, const QString& caption) {
    return QFileDialog::getSaveFileName(
        parent, caption, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("Wireshark capture (*.pcapng);;Text (*.txt *.log)"));
}

}  // namespace kvl
