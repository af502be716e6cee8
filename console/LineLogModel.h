#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "Dispatch.h"

namespace kvl {

class LineLog;
struct LineEntry;

// The line log as a table, one row per entry, oldest at the top. It reads the log itself
// and holds no copy; rows come and go as the log adds entries and drops the oldest. New rows
// are announced at most ten times a second of line time, so that a chatty line repaints the
// view a few times a second rather than once per answer. A full log drops an entry for each
// new one: the rows of dropped entries go with the next announcement, all at once, and until
// then show blank, never another entry.
class LineLogModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Time, Direction, Hex, Glyphs, Frame, Meaning, ColumnCount };
    // The direction of a row's entry, as an int of LineDirection.
    static constexpr int kDirectionRole = Qt::UserRole + 1;

    explicit LineLogModel(LineLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The protocol whose frame reader gives a row its meaning ("take source 5 destination 12
    // levels 1,2,3"): a sent row is read as the protocol that built it, an answer as the one
    // the window had selected when the answer came in (or, for an answer already in the log
    // when this model was made, when it was first shown). Checking another box later does not
    // change what an old row means.
    void setProtocolSource(std::function<ProtocolId()> protocol) {
        protocol_ = std::move(protocol);
    }

    // The entry a row shows; null for a row whose entry the log has dropped, and which goes
    // with the next announcement.
    const LineEntry* entry(int row) const;
    // Where a row's entry is in the log's entries(); nothing for a dropped one.
    std::optional<std::size_t> entryIndex(int row) const;
    // What the frame reader makes of an entry, as the Meaning column shows it. An entry of the
    // log is read once and its reading kept for as long as the log keeps the entry.
    QString meaning(const LineEntry& entry) const;
    // The rows as lines of text, as a text Save writes them: every column, the meaning too.
    QString rowsText(const QList<int>& rows) const;

    static constexpr std::int64_t kAnnounceEveryUs = 100'000;
    // How often new rows are announced at most; kAnnounceEveryUs unless set.
    void setAnnounceEveryUs(std::int64_t us);

  protected:
    // What the Meaning column shows for the log's entry at `index` in entries(), read as
    // `protocol`; asked once per entry, the answer kept with the entry.
    virtual QString readEntry(ProtocolId protocol, std::size_t index, const LineEntry& entry) const;

  private:
    // Removes the rows of entries the log has dropped and announces the entries added since
    // the last announcement as rows.
    void announce();

    // An entry's reading: the protocol it is read as, fixed when it is first known, and what
    // the reader made of it, once asked for.
    struct Reading {
        ProtocolId protocol = ProtocolId::None;
        bool protocolKnown = false;
        std::optional<QString> meaning;
    };
    ProtocolId protocolNow(const LineEntry& entry) const;
    // The reading of the log's entry at `index` in entries(), made to match the log first.
    Reading& readingAt(std::size_t index) const;
    const QString& meaningAt(std::size_t index, const LineEntry& entry) const;
    // Forgets the readings of entries the log has dropped.
    void dropReadings() const;
    static QString read(ProtocolId protocol, const LineEntry& entry);

    LineLog& log_;
    int rows_ = 0;  // rows the views know of
    // Where the first of them is in the log's count of entries since it was cleared: the log
    // has dropped droppedEntries() entries, so row r is entries()[firstEntry_ + r - dropped].
    std::uint64_t firstEntry_ = 0;
    std::int64_t announcedUs_ = 0;
    std::int64_t announceEveryUs_ = kAnnounceEveryUs;
    QTimer announceTimer_;
    std::function<ProtocolId()> protocol_;
    // One reading per entry of the log, oldest first: readings_[i] belongs to the entry the
    // log counts as number readingsBase_ + i since it was cleared.
    mutable std::deque<Reading> readings_;
    mutable std::uint64_t readingsBase_ = 0;
    // Where the last entry looked up by reference was, so a Save in order finds each at once.
    mutable std::size_t lookupHint_ = 0;
};

// Shows sent frames, received bytes, or both.
class LineDirectionFilter : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    enum Shown { Both, SentOnly, ReceivedOnly };
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setShown(Shown shown);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    Shown shown_ = Both;
};

}  // namespace kvl
