#pragma once

#include <QString>

#include "UserFile.h"
#include "WindowChoices.h"

class QSettings;

namespace kvl {

class frmRTR;

// What the window remembers between runs: its choices (WindowChoices), the port and its line
// settings, the protocol, the source and destination with their labels, the levels, the
// matrix boxes and the window's position, under keys of their own.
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

// The settings file, ~/.config/Karvell/kvlrtr.conf (under $XDG_CONFIG_HOME where set), named
// without opening it: QSettings reads the file as it is made, and a FIFO there would hold it.
QString SettingsFilePath();

// The settings file of one run, looked at before anything reads it. Only a regular file of at
// most 1 MiB, or a link to one, is read and written; a link is kept and its file updated, as
// dotfile managers expect. A file that was not used (a bad value, damaged, not a settings
// file at all) is left as it is on closing, unless the operator changed a choice since.
class SettingsStore {
  public:
    explicit SettingsStore(const QString& path = SettingsFilePath());

    const QString& path() const { return path_; }
    // False when the path is not a regular file or a link to one, or the file is past the
    // limit: this run neither reads nor writes it, the recent ports included.
    bool usable() const { return refused_.isEmpty(); }

    // Restores the window's choices and the Line Log's place; the notice for the status
    // line, empty when there is nothing to say.
    QString restore(frmRTR& window);
    // Saves the window's choices and the Line Log's place, or says why it did not; empty
    // when saved.
    QString save(const frmRTR& window);

  private:
    QString path_;
    QString refused_;        // why this run neither reads nor writes the file
    QString keptAsIs_;       // why the file was not used, while it is left as it is
    bool replaced_ = false;  // a file of none of our settings: saving starts it afresh
    WindowChoices atStart_;  // the choices as the run started, beside a file kept as it is
};

}  // namespace kvl
