#pragma once

#include <QTableWidget>

namespace kvl {

// The response grid: rows and columns counted from 0 with row 0 and column 0 as fixed
// heading cells, addressed by row and column like a flex grid. Row 0 is the table's header,
// so the headings stay in view while the level rows scroll.
class FlexGrid : public QTableWidget {
  public:
    FlexGrid(int rows, int columns, QWidget* parent = nullptr);

    void setTextMatrix(int row, int column, const QString& text);
    QString textMatrix(int row, int column) const;
    // One height for the heading row and every level row.
    void setRowHeightPx(int height);
};

}  // namespace kvl
