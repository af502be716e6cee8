/*
 * Presents a tap's entries as table rows by borrowing the Line Log model's rows and adding the
 * tap's own reading of each. A view asks data(), which answers the side role first, hands the
 * columns shared with the Line Log to the base class under their base numbers, and fills the side
 * and reply time columns from the reading. A reading may be missing or belong to neither side, so
 * it is checked before its side is used as an index. The filter on top asks only for the side
 * role, which therefore has to work in every column.
 */
#include "TapModel.h"

#include <QColor>
#include <QFont>

#include "LineCapture.h"
#include "LineLog.h"
#include "Tap.h"

namespace kvl {

namespace {

// The controller's side in the Line Log's colour of what this program sends, the router's in
// that of what it receives: the same reading of the colours in both windows.
const QColor kSideColours[kTapSides] = {QColor(0, 70, 160), QColor(0, 110, 40)};

// An entry read off neither side (side -1) shows no side.
bool OfASide(const TapReading* reading) {
    return reading && reading->side >= 0 && reading->side < kTapSides;
}

// Made at the first call and not at program start, because a QFont needs the application object to
// exist.
const QFont& BoldFont() {
    static const QFont font = [] {
        QFont f;
        f.setBold(true);
        return f;
    }();
    return font;
}

}  // namespace

TapModel::TapModel(Tap& tap, QObject* parent) : LineLogModel(tap.log(), parent), tap_(tap) {
    setAnnounceEveryUs(kAnnounceEveryUs);
}

int TapModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Gives -1 for Side and Reply, which the Line Log lacks; data() takes that as the sign to fill the
// cell itself.
int TapModel::lineLogColumn(int column) {
    switch (column) {
        case Time:
            return LineLogModel::Time;
        case Hex:
            return LineLogModel::Hex;
        case Glyphs:
            return LineLogModel::Glyphs;
        case Meaning:
            return LineLogModel::Meaning;
    }
    return -1;
}

QString TapModel::readEntry(ProtocolId, std::size_t index, const LineEntry&) const {
    const TapReading* read = tap_.reading(index);
    return read ? QString::fromStdString(read->meaning()) : QString();
}

const TapReading* TapModel::reading(int row) const {
    const std::optional<std::size_t> index = entryIndex(row);
    return index ? tap_.reading(*index) : nullptr;
}

// The side must be 0 or 1: it indexes the names unchecked, so callers test the reading with
// OfASide first.
QString TapModel::sideText(int side) const {
    const QString& name = tap_.options().sides[static_cast<std::size_t>(side)].name;
    return side == 0 ? name + QStringLiteral(" \u2192") : QStringLiteral("\u2190 ") + name;
}

QVariant TapModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Answered before the column is looked at: the filter asks column 0, which would otherwise go
    // to the Line Log's data().
    if (role == kSideRole) {
        const TapReading* read = reading(index.row());
        return read ? QVariant(read->side) : QVariant();
    }
    const int shownAs = lineLogColumn(index.column());
    if (shownAs >= 0) {
        // The base class knows its own column numbers only, so the same row is asked for under the
        // base's column.
        const QModelIndex same = LineLogModel::index(index.row(), shownAs);
        if (role == Qt::ToolTipRole && (index.column() == Hex || index.column() == Glyphs)) {
            const LineEntry* shown = entry(index.row());
            const TapReading* read = reading(index.row());
            if (!shown || !OfASide(read)) return {};
            return QStringLiteral("%1 bytes from %2")
                .arg(shown->bytes.size())
                .arg(tap_.sideLabel(read->side));
        }
        return LineLogModel::data(same, role);
    }
    // Only Side and Reply get this far. A row without a usable side stays blank in both.
    const TapReading* read = reading(index.row());
    if (!OfASide(read)) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            if (index.column() == Side) {
                return role == Qt::DisplayRole ? sideText(read->side) : tap_.sideLabel(read->side);
            }
            // An entry without a reply time falls through to an empty cell and does not show a
            // zero.
            if (index.column() == Reply && read->replyUs) return ReplyTimeText(*read->replyUs);
            return {};
        case Qt::ForegroundRole:
            return index.column() == Side ? kSideColours[read->side] : QVariant();
        case Qt::FontRole:
            return index.column() == Side ? BoldFont() : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == Reply ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                           : QVariant();
    }
    return {};
}

QVariant TapModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Time:
            return QStringLiteral("Time");
        case Side:
            return QStringLiteral("Side");
        case Hex:
            return QStringLiteral("Hex");
        case Glyphs:
            return QStringLiteral("Text");
        case Meaning:
            return QStringLiteral("Meaning");
        case Reply:
            return QStringLiteral("Reply time");
    }
    return {};
}

QString TapModel::rowsText(const QList<int>& rows) const {
    QString text;
    for (int row : rows) {
        const LineEntry* shown = entry(row);
        const TapReading* read = reading(row);
        if (!shown || !OfASide(read)) continue;  // dropped from the timeline
        const LineDevice side{tap_.options().sides[static_cast<std::size_t>(read->side)].name, {}};
        text += EntryLine(*shown, side, TapMeaningText(*read));
        text += QLatin1Char('\n');
    }
    return text;
}

void TapSideFilter::setShownSide(int side) {
    // Rows already shown were judged by the former side, so the filter has to be run again over
    // them.
    side_ = side;
    invalidateFilter();
}

bool TapSideFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (side_ < 0) return true;
    const QVariant side =
        sourceModel()->index(sourceRow, 0, sourceParent).data(TapModel::kSideRole);
    // An invalid variant converts to 0, so without the validity test a dropped entry would pass as
    // a row of side 0. An entry of side -1 shows only with both sides.
    return side.isValid() && side.toInt() == side_;
}

}  // namespace kvl
