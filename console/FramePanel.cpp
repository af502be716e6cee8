#include "FramePanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include "TextForms.h"

namespace kvl {

FramePanel::FramePanel(QLabel* glyphs, QLabel* hex, QLabel* mark, QObject* parent)
    : QObject(parent), glyphs_(glyphs), hex_(hex), mark_(mark) {
    for (QLabel* label : {glyphs_, hex_}) {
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
    glyphs_->setText(GlyphText(frame));
    hex_->setText(HexDumpText(frame));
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
    return QStringLiteral("<p>The whole frame, %1 bytes:</p><pre>%2\n\n%3</pre>")
        .arg(frame.size())
        .arg(glyphRows.join(QLatin1Char('\n')), hexRows.join(QLatin1Char('\n')));
}

void FramePanel::setClipped(bool clipped, const QString& toolTip) {
    clipped_ = clipped;
    mark_->setVisible(clipped);
    for (QLabel* label : {glyphs_, hex_, mark_}) label->setToolTip(toolTip);
}

bool LabelCutsText(const QLabel& label) {
    const QString text = label.text();
    if (text.isEmpty()) return false;
    const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(),
                                                     -label.margin(), -label.margin());
    const QFontMetrics metrics(label.font());
    if (!label.wordWrap()) return metrics.horizontalAdvance(text) > room.width();
    const QRect needed = metrics.boundingRect(
        QRect(0, 0, room.width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return needed.height() > room.height() || needed.width() > room.width();
}

}  // namespace kvl
