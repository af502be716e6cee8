#pragma once

#include <QString>

class QWidget;

namespace kvl {

// The program's version, as the build gives it.
QString ProgramVersion();

// The text of the About box: the program, its version, the Qt version it runs on and the
// licence.
QString AboutText();

// The licence the program is released under, in full.
QString LicenceText();

// Opens the About box beside the window, without blocking it; the box deletes itself when
// closed.
void ShowAboutBox(QWidget* parent);

}  // namespace kvl
