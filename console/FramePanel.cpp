/*
 * Shows a frame of bytes as text in two labels and tells when either cuts it off. A frame up to
 * the limit is set whole and then measured; a longer one is cut to its newest bytes by measuring
 * tails of it before any text reaches a label. Both ways end in setClipped, which keeps the flag,
 * the mark and the tool tips in step. The free functions measure with a label's present font and
 * size, so a label needs its final geometry first.
 */
#include "FramePanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QRegion>
#include <QStringList>

#include <algorithm>

#include "TextForms.h"

namespace kvl {

FramePanel::FramePanel(QLabel* glyphs, QLabel* hex, QLabel* mark, QObject* parent)
    : QObject(parent), glyphs_(glyphs), hex_(hex), mark_(mark) {
    for (QLabel* label : {glyphs_, hex_}) {
        HoldWholeLines(*label);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFocusPolicy(Qt::TabFocus);
        label->installEventFilter(this);
    }
    mark_->setTextFormat(Qt::PlainText);
    mark_->setText(QStringLiteral("more"));
    mark_->setAlignment(Qt::AlignCenter);
    QFont bold = mark_->font();
    bold.setBold(true);
    mark_->setFont(bold);
    QPalette warning = mark_->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    mark_->setPalette(warning);
    mark_->hide();
}

bool FramePanel::eventFilter(QObject* watched, QEvent* event) {
    // A label shows no focus of its own: a light fill tells the keyboard user where Ctrl+C
    // copies from.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The constructor installs this filter on the two text labels only, which is what makes
        // the cast valid.
        auto* label = static_cast<QLabel*>(watched);
        const bool focused = event->type() == QEvent::FocusIn;
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window,
                         focused ? QColor(214, 228, 250)
                                 : label->parentWidget()->palette().color(QPalette::Window));
        label->setPalette(palette);
        label->setAutoFillBackground(focused);
    }
    return QObject::eventFilter(watched, event);
}

void FramePanel::show(const ByteString& frame) {
    if (frame.size() > kWholeFrameLimit) {
        glyphs_->setText(NewestThatFit(*glyphs_, frame, GlyphText));
        hex_->setText(NewestThatFit(*hex_, frame, HexDumpText));
        const ByteString newest = frame.substr(frame.size() - kNewestInToolTip);
        setClipped(true, QStringLiteral("<p>The newest %1 of %2 bytes; the Line Log (Ctrl+L) "
                                        "has the others.</p>")
                                 .arg(kNewestInToolTip)
                                 .arg(frame.size()) +
                             WholeFrameText(newest));
        return;
    }
    glyphs_->setText(GlyphText(frame));
    hex_->setText(HexDumpText(frame));
    // Measured after both texts are set, as LabelCutsText reads the text the label holds.
    const bool cut = LabelCutsText(*glyphs_) || LabelCutsText(*hex_);
    setClipped(cut, cut ? WholeFrameText(frame) : QString());
}

void FramePanel::clear() {
    glyphs_->clear();
    hex_->clear();
    setClipped(false, QString());
}

QString FramePanel::WholeFrameText(const ByteString& frame) {
    // Rows of 16 bytes keep the tip narrower than the screen; the text is escaped, so a
    // frame holding "<" or "&" shows as it is.
    constexpr std::size_t kRowBytes = 16;
    QStringList glyphRows, hexRows;
    for (std::size_t at = 0; at < frame.size(); at += kRowBytes) {
        const ByteString row = frame.substr(at, kRowBytes);
        glyphRows << GlyphText(row).toHtmlEscaped();
        hexRows << HexDumpText(row).trimmed().toHtmlEscaped();
    }
    // One call with two arguments fills %2 and %3: with separate calls, a frame whose glyphs spell
    // "%3" would get the hex dump put into them.
    return QStringLiteral("<p>The whole frame, %1 bytes:</p><pre>%2\n\n%3</pre>")
        .arg(frame.size())
        .arg(glyphRows.join(QLatin1Char('\n')), hexRows.join(QLatin1Char('\n')));
}

void FramePanel::setClipped(bool clipped, const QString& toolTip) {
    clipped_ = clipped;
    mark_->setVisible(clipped);
    for (QLabel* label : {glyphs_, hex_, mark_}) label->setToolTip(toolTip);
}

void HoldWholeLines(QLabel& label) {
    if (!label.wordWrap()) return;
    const int pitch = QFontMetrics(label.font()).lineSpacing();
    const int height = label.contentsRect().height();
    if (pitch <= 0 || height < pitch) return;
    const QMargins margins = label.contentsMargins();
    label.setContentsMargins(margins.left(), margins.top(), margins.right(),
                             margins.bottom() + height % pitch);
}

void PaintOnlyWhatShows(QLabel& label, std::initializer_list<const QWidget*> over) {
    const QRegion whole(label.rect());
    QRegion shows = whole;
    for (const QWidget* sibling : over) {
        if (sibling->parentWidget() != label.parentWidget()) continue;
        // A sibling's geometry is in the parent's coordinates and the mask in the label's own,
        // hence the shift. The mask is worked out once, so moving either widget later needs
        // another call.
        shows -= QRegion(sibling->geometry().translated(-label.pos()));
    }
    if (shows != whole) label.setMask(shows);
}

bool LabelCutsText(const QLabel& label) {
    return !label.text().isEmpty() && !TextFitsLabel(label, label.text());
}

bool TextFitsLabel(const QLabel& label, const QString& text) {
    const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(),
                                                     -label.margin(), -label.margin());
    const QFontMetrics metrics(label.font());
    if (!label.wordWrap()) return metrics.horizontalAdvance(text) <= room.width();
    // The height offered is practically unlimited, so the wrapped text reports all it needs. Width
    // is checked too, because a run that cannot be broken may be wider than the room.
    const QRect needed = metrics.boundingRect(
        QRect(0, 0, room.width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return needed.height() <= room.height() && needed.width() <= room.width();
}

QString NewestThatFit(const QLabel& label, const ByteString& bytes,
                      QString (*format)(const ByteString&)) {
    const QFontMetrics metrics(label.font());
    const QRect room = label.contentsRect();
    // No byte draws narrower than half a full stop, so never more than this many show.
    const int narrowest = std::max(1, metrics.horizontalAdvance(QLatin1Char('.')) / 2);
    const int lines = label.wordWrap() ? room.height() / std::max(1, metrics.lineSpacing()) + 1 : 1;
    const std::size_t ceiling =
        static_cast<std::size_t>(std::max(1, room.width() / narrowest) * std::max(1, lines));
    auto textOf = [&](std::size_t count) {
        return kCutMark + format(bytes.substr(bytes.size() - count));
    };
    // The largest tail that fits, mark included.
    std::size_t low = 0;
    std::size_t high = std::min(bytes.size(), ceiling);
    while (low < high) {
        // Rounding up keeps the search moving: with low 3 and high 4 the middle is 4, while
        // rounding down would give 3 and leave low there for ever. If no tail fits, low stays 0.
        const std::size_t middle = (low + high + 1) / 2;
        if (TextFitsLabel(label, textOf(middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return textOf(low);
}

}  // namespace kvl
