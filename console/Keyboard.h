#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

class QAbstractButton;
class QWidget;

namespace kvl {

// Gives the button its shortcut and says so in its tool tip: "Take (Alt+T)". The caption
// stays as it is.
void GiveShortcut(QAbstractButton* button, const QKeySequence& keys, const QString& what);

// Tab visits the widgets in the order given.
void ChainTabOrder(const std::vector<QWidget*>& widgets);

}  // namespace kvl
