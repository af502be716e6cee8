#pragma once

#include <QIcon>

namespace kvl {

// The program's icon for the window and the About box: bitmaps drawn from the SVG icon at
// build time and compiled in, so that start-up needs no SVG engine or icon plug-in.
QIcon WindowIcon();

}  // namespace kvl
