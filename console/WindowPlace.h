#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace kvl {

// Where a companion window of the main window (the Line Log, the Tap window, the crosspoint
// view) goes on the screen, as frame rectangles. Beside the main window where none of the
// windows already open (`open`) is: right of it, stacked under the windows there, then left of
// it alike, then below or above it, then beside the open windows. Where no such spot is free,
// the spot that hides the least of any one open window, then of them all, then of the main
// window. Never past the screen's available area, and no
// larger than it. A window that cannot be narrower than `narrowest` goes beside only where
// that much room is.
QRect PlaceBeside(const QRect& mainFrame, const QSize& wanted, const QRect& available,
                  int narrowest = 0, const QList<QRect>& open = {});

// Places `window` where PlaceBeside puts it for `main`, clear of the main window's other
// windows open on the screen, unless it was placed already (kept from an earlier run, or from
// an earlier showing), then shows it.
void ShowBeside(QWidget& window, const QWidget& main, bool& placed);

}  // namespace kvl
