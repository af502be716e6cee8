/*
 * Puts a button's shortcut into its tool tip and links widgets pair by pair into a tab order,
 * which needs them all in one window.
 */
#include "Keyboard.h"

#include <QAbstractButton>

namespace kvl {

void GiveShortcut(QAbstractButton* button, const QKeySequence& keys, const QString& what) {
    button->setShortcut(keys);
    button->setToolTip(
        QStringLiteral("%1 (%2)").arg(what, keys.toString(QKeySequence::NativeText)));
}

void ChainTabOrder(const std::vector<QWidget*>& widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace kvl
