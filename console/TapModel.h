#pragma once

#include <QSortFilterProxyModel>

#include "LineLogModel.h"

namespace kvl {

class Tap;
struct TapReading;

// The tap's timeline as a table, one row per entry, oldest at the top: the Line Log's rows,
// announced and dropped as the Line Log's are, with the side that spoke in place of the
// direction and the reply time after the meaning. The tap reads each entry once, as it is
// finished; its meaning is put in words once, as the Line Log's are, when first shown.
class TapModel : public LineLogModel {
    Q_OBJECT

  public:
    enum Column { Time, Side, Hex, Glyphs, Meaning, Reply, ColumnCount };
    // The side of a row's entry, 0 or 1; invalid for a dropped entry.
    static constexpr int kSideRole = Qt::UserRole + 2;

    explicit TapModel(Tap& tap, QObject* parent = nullptr);

    // A line busy both ways brings an entry a chunk, over a thousand a second: new rows come
    // four times a second, which halves what the window costs, and a row after a quiet spell
    // still at once.
    static constexpr std::int64_t kAnnounceEveryUs = 250'000;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The reading of a row's entry; null for a dropped entry, or one the tap has not read yet.
    const TapReading* reading(int row) const;
    // "Controller →", "← Router": the side's name, with an arrow from it toward the other.
    QString sideText(int side) const;
    // The rows as lines of text, as the tap's text captures write them.
    QString rowsText(const QList<int>& rows) const;

  protected:
    // The tap's reading of the entry, without its reply time (a column of its own).
    QString readEntry(ProtocolId protocol, std::size_t index,
                      const LineEntry& entry) const override;

  private:
    // The Line Log's column a column of the tap shows as it is.
    static int lineLogColumn(int column);

    Tap& tap_;
};

// Shows the rows of both sides, or of one.
class TapSideFilter : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // -1 for both sides.
    void setShownSide(int side);
    int shownSide() const { return side_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    int side_ = -1;
};

}  // namespace kvl
