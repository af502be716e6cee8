/*
 * Turns what is learnt of the router's crosspoints into table cells, headers, tool tips and
 * colours. Frames, bytes and a simulated router's state go into state_, and the touches it returns
 * go to show(), which sets change marks and widens a span of rows to repaint. A single-shot timer
 * later turns that span into one dataChanged signal, while a second timer takes marks off as they
 * run out. data() reads state_ directly, so a cell asked for between ticks is already current.
 * Destinations and levels count from 1, rows and columns from 0.
 */
#include "CrosspointModel.h"

#include <QColor>
#include <QDateTime>
#include <QPainter>
#include <QPixmap>

#include "RouterModel.h"

namespace kvl {

namespace {

constexpr int kUnmarkTickMs = 100;
// News reaches the view at most this often: a poll reading hundreds of answers a second
// repaints the table a few dozen times, not once an answer.
constexpr int kRepaintMs = 30;

// Wall clock microseconds as the operator reads a time: "04:12:03.120", with the date when
// it is not today.
QString TimeText(std::int64_t timeUs) {
    // Integer division drops what is below a millisecond: 1999 microseconds become 1 ms.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(timeUs / 1000);
    return time.date() == QDate::currentDate()
               ? time.toString(QStringLiteral("HH:mm:ss.zzz"))
               : time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString KnowledgeWords(Knowledge knowledge) {
    const std::string_view text = KnowledgeText(knowledge);
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A small padlock, drawn once: the mark of a locked destination in each of its cells.
const QPixmap& LockMark() {
    // Built on the first call and not at program load, because a QPixmap needs the GUI application
    // to exist already.
    static const QPixmap mark = [] {
        QPixmap pixmap(10, 12);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(90, 60, 20), 1.6));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the half circle of the
        // shackle.
        painter.drawArc(QRectF(2, 0.8, 6, 7), 0, 180 * 16);
        painter.drawLine(QPointF(2, 4.3), QPointF(2, 6));
        painter.drawLine(QPointF(8, 4.3), QPointF(8, 6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(150, 100, 30));
        painter.drawRoundedRect(QRectF(0.5, 5.5, 9, 6.2), 1.2, 1.2);
        return pixmap;
    }();
    return mark;
}

}  // namespace

// Both vectors have room for a destination 0 that is not used, so a destination number indexes
// them without subtracting 1. The marks lie flat, kLevels entries to a destination.
CrosspointModel::CrosspointModel(QObject* parent)
    : QAbstractTableModel(parent),
      markedUntil_(
          static_cast<std::size_t>(CrosspointState::kDestinations + 1) * CrosspointState::kLevels,
          0),
      unanswered_(CrosspointState::kDestinations + 1) {
    clock_.start();
    unmarkTick_.setInterval(kUnmarkTickMs);
    connect(&unmarkTick_, &QTimer::timeout, this, &CrosspointModel::unmarkExpired);
    // Single-shot: the first change after a quiet spell starts the timer, and the changes that
    // follow before it fires join the same repaint.
    repaintTick_.setSingleShot(true);
    repaintTick_.setInterval(kRepaintMs);
    connect(&repaintTick_, &QTimer::timeout, this, &CrosspointModel::flushRepaint);
}

QColor CrosspointModel::KnowledgeColour(Knowledge knowledge) {
    switch (knowledge) {
        case Knowledge::None:
            return {};
        case Knowledge::Sent:
            return {204, 222, 244};  // pale blue
        case Knowledge::Tap:
            return {226, 208, 238};  // pale violet
        case Knowledge::Router:
            return {204, 234, 204};  // pale green
        case Knowledge::Simulated:
            return {240, 226, 190};  // pale sand
    }
    return {};
}

QColor CrosspointModel::ChangedColour() {
    return {255, 214, 90};
}

int CrosspointModel::rowCount(const QModelIndex& parent) const {
    // A table has no children, so a valid parent has no rows; Qt's views and proxies rely on this.
    return parent.isValid() ? 0 : last_ - first_ + 1;
}

int CrosspointModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : CrosspointState::kLevels;
}

int CrosspointModel::rowOf(int destination) const {
    return destination >= first_ && destination <= last_ ? destination - first_ : -1;
}

bool CrosspointModel::marked(int destination, int level) const {
    if (destination < 1 || destination > CrosspointState::kDestinations || level < 1 ||
        level > CrosspointState::kLevels) {
        return false;
    }
    const std::int64_t until =
        markedUntil_[static_cast<std::size_t>(destination) * CrosspointState::kLevels +
                     static_cast<std::size_t>(level - 1)];
    // The clock decides, not the unmark timer, so a mark that has run out no longer counts even if
    // its cell has yet to be cleared. The comparison is the exact opposite of the one in
    // unmarkExpired(), which takes marks with until <= now.
    return until != 0 && until > nowMs();
}

bool CrosspointModel::unanswered(int destination) const {
    return destination >= 1 && destination <= CrosspointState::kDestinations &&
           unanswered_[destination].timeUs != 0;
}

QString CrosspointModel::cellToolTip(int destination, int level) const {
    const CrosspointState::Crosspoint& point = state_.crosspoint(destination, level);
    QString text = QStringLiteral("Destination %1, level %2: ").arg(destination).arg(level);
    if (point.knowledge == Knowledge::None) {
        text += QStringLiteral("no source known.");
    } else {
        text += QStringLiteral("source %1, %2 at %3.")
                    .arg(point.source)
                    .arg(KnowledgeWords(point.knowledge), TimeText(point.timeUs));
    }
    const CrosspointState::Lock& lock = state_.lock(destination);
    if (lock.knowledge != Knowledge::None) {
        text += QStringLiteral("\n%1, %2 at %3.")
                    .arg(lock.locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"),
                         KnowledgeWords(lock.knowledge), TimeText(lock.timeUs));
    }
    if (unanswered(destination)) {
        // The time and the wait are those of the query that went unanswered; setAnswered() resets
        // both, which also removes this line from the tool tip.
        const Unanswered& poll = unanswered_[destination];
        text += QStringLiteral("\nNo answer to the poll's query within %1 ms (%2).")
                    .arg(poll.waitedMs)
                    .arg(TimeText(poll.timeUs));
    }
    return text;
}

QVariant CrosspointModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int destination = destinationAt(index.row());
    const int level = index.column() + 1;
    const CrosspointState::Crosspoint& point = state_.crosspoint(destination, level);
    switch (role) {
        case Qt::DisplayRole:
            // An empty QVariant leaves the cell blank, so an unknown crosspoint is not mistaken
            // for one with a source number.
            return point.knowledge == Knowledge::None ? QVariant() : QVariant(point.source);
        case Qt::DecorationRole:
            // The row's header marks a locked destination; so does each cell with a source.
            return state_.lock(destination).locked && point.knowledge != Knowledge::None
                       ? QVariant(LockMark())
                       : QVariant();
        case Qt::ToolTipRole:
            return cellToolTip(destination, level);
        case Qt::BackgroundRole:
            // The order sets the priority: a fresh change covers the colour of where the knowledge
            // came from, and the unanswered tint shows only where no source is known. A cell with
            // an older source keeps its colour, and the row's header alone tells of the missing
            // answer.
            if (marked(destination, level)) return ChangedColour();
            if (point.knowledge == Knowledge::None) {
                return unanswered(destination) ? QVariant(QColor(246, 222, 222)) : QVariant();
            }
            return KnowledgeColour(point.knowledge);
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant CrosspointModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole) return QStringLiteral("Level %1").arg(section + 1);
        return {};
    }
    const int destination = destinationAt(section);
    switch (role) {
        case Qt::DisplayRole:
            return unanswered(destination) ? QStringLiteral("%1  no answer").arg(destination)
                                           : QString::number(destination);
        case Qt::ForegroundRole:
            return unanswered(destination) ? QVariant(QColor(160, 0, 0)) : QVariant();
        case Qt::DecorationRole:
            // Unlike the cells, the header shows the padlock even when no source is known, so a
            // lock on an otherwise blank row can still be seen.
            return state_.lock(destination).locked ? QVariant(LockMark()) : QVariant();
        case Qt::ToolTipRole: {
            QString text = QStringLiteral("Destination %1.").arg(destination);
            const CrosspointState::Lock& lock = state_.lock(destination);
            if (lock.knowledge != Knowledge::None) {
                text +=
                    QStringLiteral(" %1, %2 at %3.")
                        .arg(lock.locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"),
                             KnowledgeWords(lock.knowledge), TimeText(lock.timeUs));
            }
            if (unanswered(destination)) {
                text += QStringLiteral(" No answer to the poll's query within %1 ms (%2).")
                            .arg(unanswered_[destination].waitedMs)
                            .arg(TimeText(unanswered_[destination].timeUs));
            }
            return text;
        }
        default:
            return {};
    }
}

void CrosspointModel::setRange(int first, int last) {
    // The second clamp uses the clamped first as its lower bound, so the range holds at least one
    // row: setRange(0, -3) gives 1 to 1.
    first = std::clamp(first, 1, CrosspointState::kDestinations);
    last = std::clamp(last, first, CrosspointState::kDestinations);
    if (first == first_ && last == last_) return;
    beginResetModel();
    first_ = first;
    last_ = last;
    dirtyFirst_ = dirtyLast_ = -1;  // the reset repaints every row
    endResetModel();
}

// Expects the touches of one destination next to each other, since a group ends where the
// destination changes. A touch of level 0 stands for the lock: it sets no change mark but asks for
// the header to be repainted as well. With markMs_ at 0, until stays 0 and nothing is marked.
void CrosspointModel::show(const std::vector<CrosspointState::Touch>& touched) {
    const std::int64_t until = markMs_ > 0 ? nowMs() + markMs_ : 0;
    // One repaint a destination: the columns from the first to the last level it reached.
    std::size_t i = 0;
    while (i < touched.size()) {
        const int destination = touched[i].destination;
        bool lockTouched = false;
        for (; i < touched.size() && touched[i].destination == destination; ++i) {
            const CrosspointState::Touch& touch = touched[i];
            lockTouched = lockTouched || touch.level == 0;
            if (touch.changed && touch.level > 0 && until != 0) {
                // With eight levels, destination 3 and level 2 give cell 3 * 8 + 2 - 1 = 25, the
                // same index that marked() works out.
                const int cell = destination * CrosspointState::kLevels + touch.level - 1;
                markedUntil_[static_cast<std::size_t>(cell)] = until;
                // A cell marked twice has two entries here but one time in markedUntil_;
                // unmarkExpired() tells the outdated entry by that difference.
                markedCells_.push_back({cell, until});
            }
        }
        const int row = rowOf(destination);
        // Marks are set before this check, so a destination outside the range has its mark if
        // setRange() brings it into view in time.
        if (row < 0) continue;
        repaintRows(row, row, lockTouched);
    }
    if (!markedCells_.empty() && !unmarkTick_.isActive()) unmarkTick_.start();
}

void CrosspointModel::unmarkExpired() {
    const std::int64_t now = nowMs();
    std::size_t done = 0;
    // Marks are made in time order, each lasting as long: the first unexpired one ends the
    // round. A cell marked again since keeps its later mark.
    for (; done < markedCells_.size() && markedCells_[done].until <= now; ++done) {
        const Mark& mark = markedCells_[done];
        const auto cell = static_cast<std::size_t>(mark.cell);
        if (markedUntil_[cell] != mark.until) continue;
        markedUntil_[cell] = 0;
        // Undoes the cell index: level - 1 is less than kLevels, so the division drops it, and
        // with eight levels 25 / 8 gives destination 3 again.
        const int row = rowOf(mark.cell / CrosspointState::kLevels);
        if (row >= 0) repaintRows(row, row, false);
    }
    markedCells_.erase(markedCells_.begin(), markedCells_.begin() + static_cast<long>(done));
    // With no marks left the tick stops, so an idle table costs no timer events; show() starts it
    // again with the next mark.
    if (markedCells_.empty()) unmarkTick_.stop();
}

// Keeps one span and not a list of rows: asking for row 2 and then row 40 repaints rows 2 to 40.
// That may redraw unchanged rows in between but needs just one signal.
void CrosspointModel::repaintRows(int first, int last, bool headers) {
    if (dirtyFirst_ < 0) {
        dirtyFirst_ = first;
        dirtyLast_ = last;
    } else {
        dirtyFirst_ = std::min(dirtyFirst_, first);
        dirtyLast_ = std::max(dirtyLast_, last);
    }
    dirtyHeaders_ = dirtyHeaders_ || headers;
    // A running timer is left alone. Restarting it on each change would put the repaint off for as
    // long as changes kept arriving faster than the interval.
    if (!repaintTick_.isActive()) repaintTick_.start();
}

void CrosspointModel::flushRepaint() {
    // setRange() and clear() drop the span without stopping the timer, so a tick can find nothing
    // to do.
    if (dirtyFirst_ < 0) return;
    const int first = dirtyFirst_;
    const int last = std::min(dirtyLast_, rowCount() - 1);
    const bool headers = dirtyHeaders_;
    // The span is taken into locals and reset before the signals go out, so a change made by a
    // slot they reach starts a new span and is not wiped afterwards.
    dirtyFirst_ = dirtyLast_ = -1;
    dirtyHeaders_ = false;
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, CrosspointState::kLevels - 1));
    if (headers) emit headerDataChanged(Qt::Vertical, first, last);
}

void CrosspointModel::applyFrame(ProtocolId protocol, const ReadFrame& frame, Knowledge from,
                                 std::int64_t timeUs) {
    show(state_.apply(protocol, frame, from, timeUs));
}

void CrosspointModel::applyBytes(ProtocolId protocol, std::string_view bytes, Knowledge from,
                                 std::int64_t timeUs) {
    show(state_.applyBytes(protocol, bytes, from, timeUs));
}

void CrosspointModel::seenOnTap(ProtocolId protocol, const ReadFrame& frame, std::int64_t timeUs) {
    applyFrame(protocol, frame, Knowledge::Tap, timeUs);
}

void CrosspointModel::followModel(const RouterModel& model, int destination, std::int64_t timeUs) {
    show(state_.followModel(model, destination, timeUs));
}

void CrosspointModel::followModel(const RouterModel& model, std::int64_t timeUs) {
    show(state_.followModel(model, timeUs));
}

void CrosspointModel::setUnanswered(int destination, std::int64_t timeUs, int waitedMs) {
    if (destination < 1 || destination > CrosspointState::kDestinations) return;
    // Kept for hidden destinations too, so that the row is right once it is shown. timeUs must not
    // be 0, because 0 means answered.
    unanswered_[destination] = {timeUs, waitedMs};
    const int row = rowOf(destination);
    if (row >= 0) repaintRows(row, row, true);
}

void CrosspointModel::setAnswered(int destination) {
    // Returning early spares a repaint of row and header for each ordinary answer of a poll.
    if (!unanswered(destination)) return;
    unanswered_[destination] = {};
    const int row = rowOf(destination);
    if (row >= 0) repaintRows(row, row, true);
}

void CrosspointModel::clear() {
    beginResetModel();
    state_.clear();
    // The times and the queue of marks are emptied together, since each queue entry is compared
    // with the time of its cell.
    std::fill(markedUntil_.begin(), markedUntil_.end(), 0);
    markedCells_.clear();
    unmarkTick_.stop();
    dirtyFirst_ = dirtyLast_ = -1;
    std::fill(unanswered_.begin(), unanswered_.end(), Unanswered{});
    endResetModel();
}

}  // namespace kvl
