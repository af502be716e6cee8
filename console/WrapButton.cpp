#include "WrapButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kvl {

void WrapButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect textRect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (isDown()) {
        textRect.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    painter.drawItemText(textRect, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(),
                         caption, QPalette::ButtonText);
}

}  // namespace kvl

namespace kvl {

namespace {

// Runs a button's own mouse handling with its immediate repaints held back; the one update
// that follows paints the button as it then stands.
template <typename Handle>
void WithRepaintDeferred(QWidget* button, Handle handle) {
    if (!button->updatesEnabled()) {
        handle();
        return;
    }
    button->setUpdatesEnabled(false);
    handle();
    button->setUpdatesEnabled(true);  // schedules the update
}

}  // namespace

void CommandButton::mousePressEvent(QMouseEvent* event) {
    WithRepaintDeferred(this, [&] { WrapButton::mousePressEvent(event); });
}

void CommandButton::mouseReleaseEvent(QMouseEvent* event) {
    WithRepaintDeferred(this, [&] { WrapButton::mouseReleaseEvent(event); });
}

}  // namespace kvl
