#pragma once

#include <QString>

class QSettings;

namespace kvl {

class frmRTR;

// What the window remembers between runs: the port and its line settings, the protocol, the
// source and destination with their labels, the levels, the matrix boxes and the window's
// position. Auto Take is never remembered: a new run must not start switching by itself.
//
// The controls are found by their names, so the window needs no accessor for each.
namespace WindowSettings {

// Bumped when the keys change meaning; a file of another version is not read.
inline constexpr int kVersion = 1;

void Save(const frmRTR& window, QSettings& settings);

// Restores what Save wrote, after the window's start-up. Everything is checked before any
// control changes: a file that is damaged, of another version or holds a value the window
// does not offer leaves every designed value in place and gives the notice that says so.
// A saved port the list no longer has (an adapter unplugged since) is the one exception:
// port 1 is selected, the rest is restored, and the notice names the port that is gone.
// An empty result: restored, or nothing saved yet.
QString Restore(frmRTR& window, QSettings& settings);

}  // namespace WindowSettings

}  // namespace kvl
