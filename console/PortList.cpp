/*
 * Keeps a combo box filled with the ports to choose from and turns the choice into a port for
 * SerialComm. refresh() reads the devices and calls fill(), which rebuilds the items in a fixed
 * order: entries_, "Port…", then the window's own entries. The rest relies on that order, since a
 * box index below entries_.size() is also the index into entries_. A choice by the operator goes
 * to chosen(), which announces the entry's defaults or, on "Port…", asks for a device and selects
 * it.
 */
#include "PortList.h"

#include <QFile>
#include <QInputDialog>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "Dispatch.h"
#include "SerialComm.h"
#include "WindowSettings.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace kvl {

namespace {

const QString kRecentKey = QStringLiteral("ports/recent");

}  // namespace

const QString PortList::kOtherCaption = QStringLiteral("Port\u2026");

// Empty names match nothing, not even each other. Where stat finds no file, as for a network
// address, equal text is the one way to match.
bool SameDevice(const QString& one, const QString& other) {
    if (one.isEmpty() || other.isEmpty()) return false;
    if (one == other) return true;
#ifndef Q_OS_WIN
    // stat follows links; it opens nothing, so no port is touched.
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(one).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(other).constData(), &b) != 0) {
        return false;
    }
    // Two device nodes can be separate files with their own inodes and still stand for one device,
    // so character devices are compared by the device number they carry, and other files by file
    // system and inode.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#else
    return false;
#endif
}

// The signal goes out before the base class opens the list, so a directly connected refresh() has
// replaced the items by the time they are shown.
void PortBox::showPopup() {
    emit aboutToOpen();
    QComboBox::showPopup();
}

// Draws the frame and arrow first, then the label with its text shortened to the width the style
// leaves for it. Just the style option's copy is shortened; the item keeps its whole caption.
void PortBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

PortList::PortList(QComboBox* box, PortResolver resolver, PortLister lister, bool recentSaved,
                   QObject* parent)
    : QObject(parent),
      box_(box),
      resolver_(std::move(resolver)),
      lister_(std::move(lister)),
      recentRead_(!recentSaved),
      recentSaved_(recentSaved) {
    // A plain QComboBox has no such signal, so its owner has to call refresh().
    if (auto* portBox = qobject_cast<PortBox*>(box)) {
        connect(portBox, &PortBox::aboutToOpen, this, &PortList::refresh);
    }
    // activated comes from the operator's choice alone, not from setCurrentIndex(), so refilling
    // the box does not announce defaults or open the "Port…" dialog.
    connect(box_, &QComboBox::activated, this, &PortList::chosen);
    connect(box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // previous_ is where a cancelled "Port…" dialog goes back to. This signal comes before
        // activated, so without the check for otherIndex() it would already point at "Port…" by
        // then. Index changes during fill() are passing ones and are left out.
        if (!filling_ && index >= 0 && index != otherIndex()) previous_ = index;
        showSelectionTip();
    });
}

void PortList::showSelectionTip() {
    // The closed box is narrower than most captions: the tip names the whole selection, then
    // the entry's own details (device, adapter, settings) where they do not already start so.
    const int index = box_->currentIndex();
    const QString caption = box_->itemText(index);
    const QString details = box_->itemData(index, Qt::ToolTipRole).toString();
    if (details.isEmpty()) {
        box_->setToolTip(caption);
    } else if (details.startsWith(caption + QLatin1Char('\n'))) {
        box_->setToolTip(details);
    } else {
        box_->setToolTip(caption + QLatin1Char('\n') + details);
    }
}

// Reads the settings on first use and then answers from recent_ until recentRead_ is cleared. A
// longer saved list is cut to kRecentCount.
QStringList PortList::recent() const {
    if (!recentRead_ && recentSaved_) {
        recent_ = QSettings(SettingsFilePath(), QSettings::IniFormat)
                      .value(kRecentKey)
                      .toStringList()
                      .mid(0, kRecentCount);
        recentRead_ = true;
    }
    return recent_;
}

void PortList::refresh() {
    // Another list of this run (Comm Port's, or a Tap side's) may have remembered a port since.
    if (recentSaved_) recentRead_ = false;
    present_ = lister_ ? lister_() : QList<PresentPort>{};
    fill();
}

void PortList::fill() {
    const QList<PresentPort>& present = present_;
    // Taken before the items go: the key finds the chosen entry again even when devices that came
    // or went have moved it.
    const QString chosenKey = box_->currentData(kPortKeyRole).toString();
    const PortsFile& file = portsFile_.read(PortsFilePath());
    entries_ = CatalogPorts(resolver_, present, file.ports);
    for (const QString& device : recent()) {
        // A recent port that the catalog already lists under the same device text gets no second
        // entry.
        const bool listed = std::any_of(entries_.begin(), entries_.end(),
                                        [&](const PortEntry& e) { return e.device == device; });
        if (!listed) entries_ << DeviceEntry(device, present);
    }
    const bool newProblems = file.problems != problems_;
    problems_ = file.problems;

    filling_ = true;
    // Removed from the end, so the indexes still to be removed stay valid. owned_ is the count
    // from the last fill, as entries_ already holds the new list here.
    for (int i = owned_ - 1; i >= 0; --i) box_->removeItem(i);
    for (int i = 0; i < entries_.size(); ++i) {
        const PortEntry& entry = entries_[i];
        box_->insertItem(i, entry.caption);
        box_->setItemData(i, entry.details, Qt::ToolTipRole);
        box_->setItemData(i, entry.key(), kPortKeyRole);
    }
    // With 10 entries and 2 fixed ones, "Port…" gets index 10, the fixed entries 11 and 12, and
    // owned_ becomes 13.
    const int other = otherIndex();
    box_->insertItem(other, kOtherCaption);
    box_->setItemData(other,
                      QStringLiteral("Type a device path (/dev/ttyAMA0, /dev/serial/by-id/…) or "
                                     "a device server's address (tcp://HOST:PORT, "
                                     "rfc2217://HOST:PORT)."),
                      Qt::ToolTipRole);
    int next = other + 1;
    for (const auto& [caption, tip] : fixed_) {
        box_->insertItem(next, caption);
        box_->setItemData(next, tip, Qt::ToolTipRole);
        box_->setItemData(next, caption, kPortKeyRole);
        ++next;
    }
    owned_ = next;
    // "Port…" carries no key, so a refill while it is selected goes to the first item, as it does
    // when the chosen entry has gone.
    const int again = chosenKey.isEmpty() ? -1 : box_->findData(chosenKey, kPortKeyRole);
    box_->setCurrentIndex(again >= 0 ? again : 0);
    filling_ = false;
    previous_ = box_->currentIndex();
    showSelectionTip();  // the same index may now carry another caption
    // Sent when the problems differ from those of the last fill, so opening the list again does
    // not repeat them.
    if (newProblems && !problems_.isEmpty()) emit portsFileProblems(ProblemSummary(file));
}

// The pointer leads into entries_ and holds until the next fill() replaces that list.
const PortEntry* PortList::current() const {
    const int index = box_->currentIndex();
    return index >= 0 && index < entries_.size() ? &entries_[index] : nullptr;
}

void PortList::select(SerialComm& comm) const {
    // An entry with neither a number nor a device (a blank recent port) names no port either:
    // the operator reads this wording, not the serial port's own.
    const PortEntry* entry = current();
    if (!entry || (entry->number <= 0 && entry->device.isEmpty())) {
        throw SerialError(SerialFault::NoSuchDevice,
                          QStringLiteral("No port is selected: choose a port, or type one under "
                                         "\"%1\", and press Apply.")
                              .arg(kOtherCaption));
    }
    // The number wins where an entry has both a number and a device.
    if (entry->number > 0) {
        comm.setPortNumber(entry->number);
    } else {
        comm.setDevice(entry->device);
    }
}

void PortList::addFixedEntry(const QString& caption, const QString& toolTip) {
    fixed_.append({caption, toolTip});
    if (owned_ > 0) fill();  // else it shows with the first refresh
}

void PortList::setFixedEntryTip(const QString& caption, const QString& toolTip) {
    // The stored tip serves later fills; the item already in the box is changed separately below.
    for (auto& entry : fixed_) {
        if (entry.first == caption) entry.second = toolTip;
    }
    const int index = box_->findData(caption, kPortKeyRole);
    if (index >= 0) box_->setItemData(index, toolTip, Qt::ToolTipRole);
    if (index == box_->currentIndex()) showSelectionTip();
}

void PortList::remember(const QString& device) {
    if (recentSaved_) recentRead_ = false;  // what another list wrote since stays
    QStringList list = recent();
    // A port already in the list moves to the head instead of appearing twice: A, B, C becomes C,
    // A, B when C is remembered. A ninth port pushes out the oldest.
    list.removeAll(device);
    list.prepend(device);
    // Kept for this run even where the settings cannot be written.
    recent_ = list.mid(0, kRecentCount);
    if (recentSaved_)
        QSettings(SettingsFilePath(), QSettings::IniFormat).setValue(kRecentKey, recent_);
}

void PortList::chosen(int index) {
    if (index == otherIndex()) {
        askForPort();
        return;
    }
    // The window's own entries lie past entries_ and have no line settings or protocol to
    // announce.
    if (index < 0 || index >= entries_.size()) return;
    const PortEntry& entry = entries_[index];
    if (!entry.settings.isEmpty()) emit defaultSettingsChosen(entry.settings);
    if (const ProtocolInfo* protocol = FindProtocolByName(entry.protocol.toStdString())) {
        emit protocolChosen(BoxNumber(protocol->id));
    }
}

void PortList::askForPort() {
    const QStringList recents = recent();
    bool ok = false;
    const QString typed =
        QInputDialog::getText(box_->window(), kOtherCaption,
                              QStringLiteral("Device path or network address "
                                             "(tcp://HOST:PORT, rfc2217://HOST:PORT):"),
                              QLineEdit::Normal, recents.value(0), &ok)
            .trimmed();
    if (!ok || typed.isEmpty()) {
        box_->setCurrentIndex(previous_);
        return;
    }
    // The order matters: refresh() lists the typed device because remember() has put it among the
    // recent ports, and the search below needs the entries as rebuilt.
    remember(typed);
    refresh();
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].device == typed) {
            box_->setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace kvl
