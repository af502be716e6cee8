/*
 * Presents a log of line traffic as table rows, with a filter by direction over them. The log
 * changes at once, but the rows follow only when announce runs, so between announcements a row may
 * stand for an entry already dropped and new entries have no row yet. Entries are therefore
 * numbered from the first one ever dropped, and a row is turned into a log position through that
 * number. Beside the log runs a queue of readings, one per entry at most, holding the protocol an
 * entry is read as and its meaning once worked out; it is trimmed as soon as the log drops
 * entries.
 */
#include "LineLogModel.h"

#include <QColor>
#include <QDateTime>
#include <QFont>

#include <algorithm>
#include <optional>

#include "FrameDescription.h"
#include "FrameReader.h"
#include "HexDump.h"
#include "LineCapture.h"
#include "LineLog.h"
#include "TextForms.h"

namespace kvl {

namespace {

// A cell shows no more bytes than a wide column holds; Copy and Save keep them all. Eliding
// the hex of a 512-byte row on every paint would cost more than the rest of the view.
constexpr std::size_t kBytesInCell = 32;

const QColor kSentColour(0, 70, 160);
const QColor kReceivedColour(0, 110, 40);

// Built on first use and then shared, as data() asks for a font each time a cell is painted.
const QFont& MonospaceFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setStyleHint(QFont::Monospace);
        return f;
    }();
    return font;
}

const QFont& BoldFont() {
    static const QFont font = [] {
        QFont f;
        f.setBold(true);
        return f;
    }();
    return font;
}

}  // namespace

LineLogModel::LineLogModel(LineLog& log, QObject* parent)
    : QAbstractTableModel(parent),
      log_(log),
      rows_(static_cast<int>(log.entries().size())),
      firstEntry_(log.droppedEntries()) {
    announceTimer_.setSingleShot(true);
    announceTimer_.setInterval(static_cast<int>(kAnnounceEveryUs / 1000));
    connect(&announceTimer_, &QTimer::timeout, this, &LineLogModel::announce);
    // The rows of dropped entries go with the next announcement, in one removal. A drop
    // comes with a new entry, or after words kept for a row pushed the log past its budget.
    connect(&log_, &LineLog::entriesDropped, this, [this] {
        dropReadings();
        // A timer already running is left to run out: restarting it at each drop would let steady
        // traffic put the announcement off without end.
        if (!announceTimer_.isActive()) announceTimer_.start();
    });
    connect(&log_, &LineLog::entryAdded, this, [this](const LineEntry& entry) {
        // The protocol an answer is read as is the one checked as it comes in.
        Reading& reading = readingAt(log_.entries().size() - 1);
        if (!reading.protocolKnown) {
            reading.protocol = protocolNow(entry);
            reading.protocolKnown = true;
        }
        // At an interval of 50000 us, an entry 20000 us after the last one announced waits for the
        // timer, and one 50000 us after it is announced at once, together with those waiting.
        if (entry.timeUs - announcedUs_ >= announceEveryUs_) {
            announce();
        } else if (!announceTimer_.isActive()) {
            announceTimer_.start();
        }
    });
    connect(&log_, &LineLog::cleared, this, [this] {
        beginResetModel();
        rows_ = 0;
        firstEntry_ = 0;
        // Readings are found by position, so they must go with the entries; kept, they would be
        // taken for those of the next entries logged.
        readings_.clear();
        readingsBase_ = 0;
        lookupHint_ = 0;
        announceTimer_.stop();
        endResetModel();
    });
}

void LineLogModel::setAnnounceEveryUs(std::int64_t us) {
    announceEveryUs_ = us;
    // The timer counts whole milliseconds: 1500 us becomes 1 ms, and less than 1000 us becomes 0,
    // which fires as soon as the event loop is free.
    announceTimer_.setInterval(static_cast<int>(us / 1000));
}

// Brings the rows level with the log, removals first. With 10 rows from entry 100 on, 3 entries
// dropped and 5 added, the log holds 12: rows 0 to 2 go, 7 remain, and rows 7 to 11 are inserted.
// Inserting first would compare 12 with 10 and add only two. The row count changes strictly
// between each begin and end call, as attached views and the filter rely on.
void LineLogModel::announce() {
    announceTimer_.stop();
    const std::uint64_t dropped = log_.droppedEntries();
    if (firstEntry_ < dropped) {
        const int gone =
            static_cast<int>(std::min<std::uint64_t>(dropped - firstEntry_, std::uint64_t(rows_)));
        if (gone > 0) {
            beginRemoveRows({}, 0, gone - 1);
            rows_ -= gone;
            endRemoveRows();
        }
        firstEntry_ = dropped;  // entries dropped before they were announced never were rows
    }
    const int entries = static_cast<int>(log_.entries().size());
    if (entries > rows_) {
        beginInsertRows({}, rows_, entries - 1);
        rows_ = entries;
        endInsertRows();
    }
    // Taken from the newest entry rather than the clock, so that the next entry's time is compared
    // with a time of the same kind.
    if (!log_.entries().empty()) announcedUs_ = log_.entries().back().timeUs;
}

int LineLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int LineLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Turns a row into a position in the log, or nothing when its entry is gone. With firstEntry_ 100
// and 103 entries dropped, row 2 is entry 102 and has no position, while row 5 is entry 105 at
// position 2. The test against dropped must come before the subtraction, which is unsigned and
// would wrap.
std::optional<std::size_t> LineLogModel::entryIndex(int row) const {
    if (row < 0 || row >= rows_) return std::nullopt;
    const std::uint64_t at = firstEntry_ + static_cast<std::uint64_t>(row);
    const std::uint64_t dropped = log_.droppedEntries();
    if (at < dropped || at - dropped >= log_.entries().size()) return std::nullopt;
    return static_cast<std::size_t>(at - dropped);
}

const LineEntry* LineLogModel::entry(int row) const {
    const std::optional<std::size_t> index = entryIndex(row);
    return index ? &log_.entries()[*index] : nullptr;
}

QVariant LineLogModel::data(const QModelIndex& index, int role) const {
    const LineEntry* shown = index.isValid() ? entry(index.row()) : nullptr;
    if (!shown) return {};
    const LineEntry& e = *shown;
    const bool sent = e.direction == LineDirection::Sent;
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case Time:
                    return QDateTime::fromMSecsSinceEpoch(e.timeUs / 1000)
                        .toString(QStringLiteral("HH:mm:ss.zzz"));
                case Direction:
                    return sent ? QStringLiteral("\u2192 sent") : QStringLiteral("\u2190 received");
                case Hex:
                    if (e.bytes.size() <= kBytesInCell) {
                        return QString::fromStdString(HexBytes(e.bytes));
                    }
                    return QString::fromStdString(HexBytes(e.bytes.substr(0, kBytesInCell))) +
                           QStringLiteral(" \u2026");
                case Glyphs:
                    if (e.bytes.size() <= kBytesInCell) return GlyphText(e.bytes);
                    return GlyphText(e.bytes.substr(0, kBytesInCell)) + QStringLiteral("\u2026");
                case Frame:
                    return EntrySource(e);
                case Meaning: {
                    // The entry was found above, so its number is not below the dropped count and
                    // the subtraction cannot wrap.
                    const std::uint64_t at = firstEntry_ + static_cast<std::uint64_t>(index.row());
                    const QString& text =
                        meaningAt(static_cast<std::size_t>(at - log_.droppedEntries()), e);
                    return text.isEmpty() ? QVariant() : QVariant(text);
                }
            }
            return {};
        case Qt::ForegroundRole:
            return index.column() == Direction ? (sent ? kSentColour : kReceivedColour)
                                               : QVariant();
        case Qt::FontRole:
            if (index.column() == Hex || index.column() == Glyphs) return MonospaceFont();
            if (index.column() == Direction) return BoldFont();
            return {};
        case Qt::ToolTipRole:
            if (index.column() == Time) return IsoTime(e.timeUs);
            if (index.column() == Meaning) return data(index, Qt::DisplayRole);
            if (index.column() == Hex || index.column() == Glyphs) {
                return QStringLiteral("%1 bytes on %2")
                    .arg(e.bytes.size())
                    .arg(log_.devices()[static_cast<std::size_t>(e.device)].name);
            }
            return {};
        // Answered for every column, so the direction filter can ask column 0.
        case kDirectionRole:
            return static_cast<int>(e.direction);
    }
    return {};
}

// A sent entry carries its own protocol; a received one is read as whatever the callback gives at
// this moment, and without a callback as None, which leaves its meaning empty.
ProtocolId LineLogModel::protocolNow(const LineEntry& e) const {
    if (e.direction == LineDirection::Sent) return e.protocol;
    return protocol_ ? protocol_() : ProtocolId::None;
}

QString LineLogModel::read(ProtocolId protocol, const LineEntry& e) {
    const FrameSyntax* frames = protocol != ProtocolId::None ? FramesOf(protocol) : nullptr;
    return frames ? QString::fromStdString(DescribeFrames(*frames, e.bytes)) : QString();
}

QString LineLogModel::readEntry(ProtocolId protocol, std::size_t, const LineEntry& e) const {
    return read(protocol, e);
}

// Keeps readingsBase_ the number of the entry that the first reading belongs to. With base 100,
// two readings and 105 entries dropped, both are removed and the base reaches 102; the queue being
// empty, it then jumps to 105, so the next reading made lines up with the oldest entry.
void LineLogModel::dropReadings() const {
    const std::uint64_t dropped = log_.droppedEntries();
    while (!readings_.empty() && readingsBase_ < dropped) {
        readings_.pop_front();
        ++readingsBase_;
    }
    if (readings_.empty()) readingsBase_ = dropped;
}

LineLogModel::Reading& LineLogModel::readingAt(std::size_t index) const {
    dropReadings();  // readings_ now starts at the log's oldest entry
    // Entries the log held before this model saw them get their readings as they are asked for.
    if (readings_.size() <= index) {
        const std::size_t had = readings_.size();
        readings_.resize(index + 1);
        // Counted in the log's budget: a line of short answers has as many readings as
        // entries.
        for (std::size_t i = had; i <= index; ++i)
            log_.countKeptBeside(i, DequeSlotBytes(sizeof(Reading)));
    }
    return readings_[index];
}

// Finds the entry by address, not by content. Rows copied in order ask for neighbouring entries,
// so trying the last position and the one after it usually spares the scan of the whole log. A
// hint gone stale after a drop does no harm, as the address is compared each time.
QString LineLogModel::meaning(const LineEntry& e) const {
    const std::deque<LineEntry>& entries = log_.entries();
    std::optional<std::size_t> index;
    for (std::size_t guess : {lookupHint_, lookupHint_ + 1}) {
        if (guess < entries.size() && &entries[guess] == &e) index = guess;
    }
    for (std::size_t i = 0; !index && i < entries.size(); ++i) {
        if (&entries[i] == &e) index = i;
    }
    if (!index) return read(protocolNow(e), e);  // not an entry of this log
    lookupHint_ = *index;
    return meaningAt(*index, e);
}

// The protocol is settled once per entry and the text is made once from it, so a later change of
// protocol does not reword rows already read. An empty meaning is kept as well, since the optional
// tells it from one not yet worked out.
const QString& LineLogModel::meaningAt(std::size_t index, const LineEntry& e) const {
    Reading& reading = readingAt(index);
    if (!reading.protocolKnown) {
        reading.protocol = protocolNow(e);
        reading.protocolKnown = true;
    }
    if (!reading.meaning) {
        reading.meaning = readEntry(reading.protocol, index, e);
        log_.countKeptBeside(index, HeapBytes(*reading.meaning));
    }
    return *reading.meaning;
}

QVariant LineLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Time:
            return QStringLiteral("Time");
        case Direction:
            return QStringLiteral("Direction");
        case Hex:
            return QStringLiteral("Hex");
        case Glyphs:
            return QStringLiteral("Text");
        case Frame:
            return QStringLiteral("Command \u00B7 protocol");
        case Meaning:
            return QStringLiteral("Meaning");
    }
    return {};
}

QString LineLogModel::rowsText(const QList<int>& rows) const {
    QString text;
    for (int row : rows) {
        const LineEntry* shown = entry(row);
        if (!shown) continue;  // dropped from the log
        const LineEntry& e = *shown;
        text += EntryLine(e, log_.devices()[static_cast<std::size_t>(e.device)], meaning(e));
        text += QLatin1Char('\n');
    }
    return text;
}

void LineDirectionFilter::setShown(Shown shown) {
    shown_ = shown;
    invalidateFilter();
}

bool LineDirectionFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // With both directions shown the source is not asked, so a row whose entry is gone stays,
    // blank, until the next announcement removes it.
    if (shown_ == Both) return true;
    const QVariant direction =
        sourceModel()->index(sourceRow, 0, sourceParent).data(LineLogModel::kDirectionRole);
    if (!direction.isValid()) return false;  // a row whose entry the log has dropped
    return direction.toInt() ==
           static_cast<int>(shown_ == SentOnly ? LineDirection::Sent : LineDirection::Received);
}

}  // namespace kvl
