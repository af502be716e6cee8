#pragma once

#include <QList>
#include <QMargins>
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
// an earlier showing), then shows it. A window whose layout changes when it is narrower than
// `keepsLayoutPx` (frame not included) is narrowed to fit beside no further than that.
void ShowBeside(QWidget& window, const QWidget& main, bool& placed, int keepsLayoutPx = 0);

// The window manager's frame around `window`; the main window's while the window's own is
// not known yet (before the window manager has framed it).
QMargins FrameMargins(const QWidget& window);

}  // namespace kvl
