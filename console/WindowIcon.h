#pragma once

#include <QIcon>
#include <QImage>

namespace kvl {

// The program's icon for the window and the About box: bitmaps drawn from the SVG icon at
// build time and compiled in, so that start-up needs no SVG engine or icon plug-in.
QIcon WindowIcon();

// A PNG image compiled in, read with no format detection: a QPixmap or QImage made from a
// file name first asks every image-format plug-in (SVG, JPEG, GIF, ICO) whether it reads the
// file, which loads them all and Qt Svg with them.
QImage ResourcePng(const QString& path);

}  // namespace kvl
