/*
 * Lays a grid whose row 0 is a heading over a QTableWidget, whose header is not one of its rows.
 * Grid row r is table row r - 1, so a grid of 5 rows has 4 table rows. The constructor gives each
 * cell an item, which the text methods then look up.
 */
#include "FlexGrid.h"

#include <QHeaderView>

namespace kvl {

FlexGrid::FlexGrid(int rows, int columns, QWidget* parent)
    : QTableWidget(rows - 1, columns, parent) {
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    for (int c = 0; c < columns; ++c) setHorizontalHeaderItem(c, new QTableWidgetItem);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            auto* item = new QTableWidgetItem;
            if (c == 0) item->setBackground(palette().button());  // fixed heading column
            setItem(r, c, item);
        }
    }
}

void FlexGrid::setTextMatrix(int row, int column, const QString& text) {
    QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
    // A position outside the grid has no item, and its text is dropped.
    if (cell) cell->setText(text);
}

void FlexGrid::setRowHeightPx(int height) {
    // The minimum follows the height, as the style's own could exceed a low row.
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height + 2);
}

QString FlexGrid::textMatrix(int row, int column) const {
    const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
    return cell ? cell->text() : QString();
}

}  // namespace kvl
