#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "WindowPlace.h"

class QAbstractItemModel;
class QAbstractProxyModel;
class QTableView;
class QWidget;

namespace kvl {

// A table of line entries as the Line Log and the Tap window show them: whole rows selected,
// one line a row, the newest row followed while the view is at the bottom (scrolling up stops
// that, scrolling back down starts it again), and the columns widened to fit the newest rows
// of each announcement, each up to its limit, unless the operator sized it. Ctrl+C copies.
class LogTable : public QObject {
    Q_OBJECT

  public:
    // `fitLimitsPx` has a limit for each column, 0 for a column that keeps its width.
    LogTable(QTableView* view, QAbstractProxyModel* rows, std::vector<int> fitLimitsPx,
             int rowsFitted, QObject* parent = nullptr);

    // A column's width as the program sets it: the column still fits its rows.
    void setColumnWidth(int column, int widthPx);
    // Widens the columns the operator has not sized to fit rows `first` to `last`.
    void fitColumns(int first, int last);
    void fitAll();
    // The source rows of the selection, in order.
    QList<int> selectedRows() const;

    // The header's state and a bit for each column the operator sized, as the settings keep
    // them; a state from another layout is refused whole.
    QByteArray columns() const;
    int sizedColumns() const { return sizedColumns_; }
    void restoreColumns(const QByteArray& columns, int sizedColumns);

  signals:
    void copyAsked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTableView* view_;
    QAbstractProxyModel* rows_;
    std::vector<int> fitLimitsPx_;
    int rowsFitted_;
    bool followNewest_ = true;
    bool fitting_ = false;  // columns sized by the program, not by the operator
    int sizedColumns_ = 0;  // a bit for each column the operator sized
};

// The file to save or record a capture to, .pcapng or text, from the Documents folder on;
// empty when the operator cancels.
QString AskForCaptureFile(QWidget* parent, const QString& caption);

}  // namespace kvl
