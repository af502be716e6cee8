#pragma once

#include <QComboBox>
#include <QObject>
#include <QStringList>

#include "PortCatalog.h"

namespace kvl {

class SerialComm;

// What the window remembers of a port-list entry: its number, name or device.
inline constexpr int kPortKeyRole = Qt::UserRole + 1;

// Whether two device names or addresses reach one port, or two paths one file: the same text,
// or one device or file by two paths (a /dev/serial/by-id link and its tty).
bool SameDevice(const QString& one, const QString& other);

// The port list: it tells when the operator opens it, so that the entries are fresh.
class PortBox : public QComboBox {
    Q_OBJECT

  public:
    using QComboBox::QComboBox;
    void showPopup() override;

  protected:
    // The box is narrower than most entries: the caption ends in "…" rather than being cut,
    // so "33 · ttyUSB0 · …" never reads as "33 ·". The open list shows it whole.
    void paintEvent(QPaintEvent* event) override;

  signals:
    void aboutToOpen();
};

// Fills the port list: the numbered ports with the devices present, the present devices the
// table does not reach, the ports of the user's ports file by name, the recent ports typed,
// "Port…" to type a device path or a network address, then the window's own entries (the
// simulated router).
class PortList : public QObject {
    Q_OBJECT

  public:
    // `recentSaved` is off for a run that leaves the saved settings alone (kvlrtr --fresh):
    // the recent ports are then kept for this run only, neither read from nor written to the
    // settings.
    PortList(QComboBox* box, PortResolver resolver, PortLister lister, bool recentSaved,
             QObject* parent = nullptr);

    // Reads the present devices, the ports file and the recent ports again, keeping the
    // chosen entry.
    void refresh();
    // The chosen entry; nullptr on "Port…" or an entry that is not this list's.
    const PortEntry* current() const;
    // Selects the chosen entry's port for the next open.
    void select(SerialComm& comm) const;
    // An entry of the window's own after "Port…", such as the simulated router; its key is
    // its caption. current() gives nullptr for it. Adding or changing one fills the list
    // again from the devices last read, without reading them again.
    void addFixedEntry(const QString& caption, const QString& toolTip);
    void setFixedEntryTip(const QString& caption, const QString& toolTip);
    // Keeps a typed device or address at the head of the recent ports.
    void remember(const QString& device);
    // The ports file's problems as one line: the first and how many more; empty when it read
    // cleanly.
    QString problems() const { return ProblemSummary(portsFile_.read(PortsFilePath())); }

    static constexpr int kRecentCount = 8;
    static const QString kOtherCaption;  // "Port…"

  signals:
    // A named port with default line settings was chosen: the lists should show them.
    void defaultSettingsChosen(const QString& settings);
    // A named port with its router's protocol was chosen: that protocol's box, 1 to 18,
    // should be checked.
    void protocolChosen(int boxNumber);
    // The ports file has problems (the first "FILE:LINE: reason", and how many more).
    void portsFileProblems(const QString& text);

  private:
    void chosen(int index);
    // The box's tool tip: the whole selection, which the closed box cuts short.
    void showSelectionTip();
    void askForPort();
    QStringList recent() const;
    // Fills the box from the devices last read, the ports file and the recent ports.
    void fill();

    QComboBox* box_;
    PortResolver resolver_;
    PortLister lister_;
    QList<PresentPort> present_;
    QList<PortEntry> entries_;
    QList<std::pair<QString, QString>> fixed_;  // caption, tool tip
    mutable PortsFileReader portsFile_;         // read again only when the file changed
    QStringList problems_;
    int otherIndex() const { return static_cast<int>(entries_.size()); }  // "Port…"
    int owned_ = 0;  // the items of the box: entries_, "Port…", then fixed_
    int previous_ = 0;
    bool filling_ = false;
    mutable QStringList recent_;
    mutable bool recentRead_ = false;
    bool recentSaved_;
};

}  // namespace kvl
