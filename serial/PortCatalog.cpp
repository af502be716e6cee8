#include "PortCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>
#include <QStandardPaths>

#include "Dispatch.h"
#include "LineSettings.h"
#include "NetworkAddress.h"
#include "TextBytes.h"
#include "UserFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/serial.h>
#endif

#include <algorithm>
#include <cerrno>

namespace kvl {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

// Qt gives an empty canonical path for a file that does not exist. Falling back to the path as
// given keeps two different absent devices from comparing equal as empty strings.
QString Canonical(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// The present devices, each with its resolved path worked out once: resolving asks the file
// system about every link on the way, and a catalog looks up 72 numbered ports and more.
class PresentLookup {
  public:
    explicit PresentLookup(const QList<PresentPort>& present) : present_(present) {
        canonical_.reserve(present.size());
        for (const PresentPort& port : present) canonical_ << Canonical(port.device);
    }

    // Gives a pointer into the caller's list, or nullptr. Empty names and network addresses are
    // turned away first, since neither can be resolved as a path.
    const PresentPort* find(const QString& device) const {
        if (present_.isEmpty() || device.isEmpty() || IsNetworkAddress(device)) return nullptr;
        // The plain comparison comes first because it needs no file system access; only a path
        // spelled otherwise, such as another link to the device, goes on to be resolved.
        for (const PresentPort& port : present_) {
            if (port.device == device || port.byIdPath == device) return &port;
        }
        const QString canonical = Canonical(device);
        for (qsizetype i = 0; i < present_.size(); ++i) {
            if (canonical_[i] == canonical) return &present_[i];
        }
        return nullptr;
    }

  private:
    // Held by reference, and find points into it: the list must outlive both the lookup and the
    // pointers it gave, and must not change meanwhile.
    const QList<PresentPort>& present_;
    // Runs parallel to present_: canonical_[i] is the resolved path of present_[i].
    QStringList canonical_;
};

// Declared ahead because CatalogPorts calls it before its definition further down.
PortEntry EntryFor(const QString& device, const PresentLookup& lookup);

}  // namespace

// Both ids are needed, as -1 marks one the platform did not give. Each is padded to four hex
// digits: vendor 1027 is 0x403 and shows as "0403".
QString UsbIds(const PresentPort& port) {
    if (port.vendorId < 0 || port.productId < 0) return {};
    return QStringLiteral("%1:%2")
        .arg(port.vendorId, 4, 16, QLatin1Char('0'))
        .arg(port.productId, 4, 16, QLatin1Char('0'));
}

namespace {

// Without a present device the text is the bare path or address, with no "Device:" label;
// CatalogPorts relies on that when it labels an absent named port itself.
QString Details(const QString& device, const PresentPort* port) {
    if (!port) return device;
    QStringList lines{QStringLiteral("Device: %1").arg(port->device)};
    auto add = [&](const char* label, const QString& value) {
        if (!value.isEmpty()) lines << QStringLiteral("%1: %2").arg(QLatin1String(label), value);
    };
    add("By id", port->byIdPath);
    add("Maker", port->maker);
    add("Product", port->product);
    add("Serial number", port->serialNumber);
    add("USB VID:PID", UsbIds(*port));
    return lines.join(QLatin1Char('\n'));
}

// "ttyUSB0 · FT232R USB UART · A9XYZ01".
QString Summary(const PresentPort& port) {
    QStringList parts{QFileInfo(port.device).fileName()};
    if (!port.product.isEmpty()) parts << port.product;
    if (!port.serialNumber.isEmpty()) parts << port.serialNumber;
    return parts.join(kSeparator);
}

}  // namespace

// The number wins over the name and the name over the device, so a named port keeps its key when
// the ports file points it at another device.
QString PortEntry::key() const {
    if (number > 0) return QString::number(number);
    return name.isEmpty() ? device : name;
}

namespace {

// A uevent or a udev record, at most 64 KiB; empty when it cannot be read.
QByteArray SmallFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray bytes;
    char buffer[4096];
    while (bytes.size() < 65536) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// The value of the first line of `text` that starts with `key` ("DEVNAME=", "E:ID_MODEL=").
QByteArray LineValue(const QByteArray& text, const QByteArray& key) {
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) end = text.size();
        if (text.sliced(at, end - at).startsWith(key)) {
            return text.sliced(at + key.size(), end - at - key.size());
        }
        at = end + 1;
    }
    return {};
}

QByteArray LinkTarget(const QByteArray& path) {
    char target[4096];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    return n > 0 && n < static_cast<ssize_t>(sizeof target) ? QByteArray(target, n) : QByteArray();
}

QByteArray LastName(const QByteArray& path) {
    return path.sliced(path.lastIndexOf('/') + 1);
}

// The device udev takes for a tty's parent: the nearest folder above it that is a device
// (under devices/, one with a uevent). Empty for a virtual terminal, a pseudo-terminal's
// master and the other ttys of no hardware. `notDevices` keeps the folders found to be none,
// which the sixty-odd virtual ttys share.
QByteArray ParentDevice(const QByteArray& syspath, const QByteArray& sys,
                        QSet<QByteArray>& notDevices) {
    const QByteArray devices = sys + "/devices";
    QByteArray folder = syspath;
    for (;;) {
        const qsizetype slash = folder.lastIndexOf('/');
        if (slash <= 0) return {};
        folder.truncate(slash);
        if (folder.size() <= sys.size()) return {};
        const bool underDevices = folder == devices || folder.startsWith(devices + '/');
        if (!underDevices) return folder;  // outside devices/, any folder is one
        if (notDevices.contains(folder)) continue;
        if (::access((folder + "/uevent").constData(), F_OK) == 0) return folder;
        notDevices.insert(folder);
    }
}

// A port of the 8250 driver is registered whether or not a UART answers there: it is real
// only when the driver found one. The driver tells the type it found in sysfs; reading it
// there, rather than opening the port and asking, leaves the port's modem lines alone (an
// open raises DTR and RTS, and the close drops them again on a line a router may be on).
bool UartFound(const QByteArray& syspath, const QByteArray& node) {
    bool read = false;
    const int type = SmallFile(syspath + "/type").trimmed().toInt(&read);
    if (read) return type != 0;  // 0: PORT_UNKNOWN
#if defined(__linux__)
    if (node.isEmpty()) return false;
    const int fd = ::open(node.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct serial{};
    const bool found = ::ioctl(fd, TIOCGSERIAL, &serial) != -1 && serial.type != PORT_UNKNOWN;
    ::close(fd);
    return found;
#else
    (void)node;
    return false;
#endif
}

// Ports of no hardware that are serial lines all the same: Bluetooth RFCOMM, the tty0tty null
// modem pairs and a USB gadget's serial function.
bool SerialWithoutParent(const QByteArray& name) {
    if (name.startsWith("rfcomm")) {
        bool number = false;
        const int channel = QString::fromLatin1(name.sliced(6)).toInt(&number);
        return number && channel >= 0 && channel <= 255;
    }
    return name.startsWith("tnt") || name.startsWith("ttyGS");
}

// "FT232R_USB_UART" as udev keeps it, "FT232R USB UART" as it is shown.
QString Spaced(const QByteArray& value) {
    return QString::fromLatin1(value).replace(QLatin1Char('_'), QLatin1Char(' '));
}

int HexId(const QByteArray& value) {
    bool read = false;
    const int id = QString::fromLatin1(value).toInt(&read, 16);
    return read ? static_cast<quint16>(id) : -1;
}

}  // namespace

std::optional<QList<PresentPort>> TtyClassPorts(const DeviceTree& tree) {
    const QByteArray sys = QFile::encodeName(tree.sys);
    const QByteArray classFolder = sys + "/class/tty";
    DIR* folder = ::opendir(classFolder.constData());
    if (!folder) return std::nullopt;
    QList<QByteArray> syspaths;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray link = classFolder + '/' + name;
        const QByteArray target = LinkTarget(link);
        // A class of folders rather than links, as older kernels had: the folder is the device.
        const QByteArray path = target.isEmpty()         ? link
                                : target.startsWith('/') ? target
                                                         : classFolder + '/' + target;
        syspaths << QFile::encodeName(QDir::cleanPath(QFile::decodeName(path)));
    }
    ::closedir(folder);
    // udev gives the devices in the order of their paths under devices/.
    std::sort(syspaths.begin(), syspaths.end());

    const QByteArray udevData = QFile::encodeName(tree.udevData);
    const QByteArray devRoot = QFile::encodeName(tree.dev);
    QList<PresentPort> ports;
    QSet<QByteArray> notDevices;
    for (const QByteArray& syspath : syspaths) {
        const QByteArray name = LastName(syspath).replace('!', '/');
        const QByteArray parent = ParentDevice(syspath, sys, notDevices);
        if (parent.isEmpty() && !SerialWithoutParent(name)) continue;
        const QByteArray uevent = SmallFile(syspath + "/uevent");
        QByteArray node = LineValue(uevent, "DEVNAME=");
        if (node.startsWith("/dev/")) node.remove(0, 5);
        PresentPort port;
        if (!node.isEmpty()) port.device = QFile::decodeName("/dev/" + node);
        if (!parent.isEmpty()) {
            if (LastName(LinkTarget(parent + "/driver")) == "serial8250" &&
                !UartFound(syspath, node.isEmpty() ? QByteArray() : devRoot + '/' + node)) {
                continue;
            }
            // The adapter's names and ids, as udev's rules recorded them.
            const QByteArray record = SmallFile(udevData + "/c" + LineValue(uevent, "MAJOR=") +
                                                ':' + LineValue(uevent, "MINOR="));
            auto property = [&](const char* key) {
                const QByteArray recorded = LineValue(record, QByteArray("E:") + key + '=');
                return recorded.isEmpty() ? LineValue(uevent, QByteArray(key) + '=') : recorded;
            };
            port.maker = Spaced(property("ID_VENDOR"));
            port.product = Spaced(property("ID_MODEL"));
            port.serialNumber = QString::fromLatin1(property("ID_SERIAL_SHORT"));
            port.vendorId = HexId(property("ID_VENDOR_ID"));
            port.productId = HexId(property("ID_MODEL_ID"));
        }
        ports << port;
    }
    return ports;
}

QList<PresentPort> SystemPorts() {
    QList<PresentPort> ports;
    if (std::optional<QList<PresentPort>> tty = TtyClassPorts()) {
        ports = std::move(*tty);
    } else {
        // No sysfs to read: the platform looks for the usual device names instead.
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            PresentPort port;
            port.device = info.systemLocation();
            port.maker = info.manufacturer();
            port.product = info.description();
            port.serialNumber = info.serialNumber();
            if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
            if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
            ports << port;
        }
    }
    // The stable names under /dev/serial/by-id, by the device each one links to.
    QHash<QString, QString> byId;
    const QDir idFolder(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : idFolder.entryInfoList(QDir::System | QDir::Files)) {
        byId.insert(link.canonicalFilePath(), link.absoluteFilePath());
    }
    for (PresentPort& port : ports) port.byIdPath = byId.value(Canonical(port.device));
    return ports;
}

QString PortsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kvlrtr/ports.conf");
}

namespace {

// A value of a line as a problem quotes it: at most 40 characters, so that a line of binary
// data or a long one stays one readable message.
QString Shown(const QString& text) {
    constexpr qsizetype kShown = 40;
    return Quoted(text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text);
}

// The start of a line that is not text, with each byte that is not printable ASCII as \xNN.
QString EscapedStart(const QByteArray& bytes) {
    constexpr qsizetype kShown = 24;
    QString shown = QStringLiteral("\"");
    for (qsizetype i = 0; i < std::min(bytes.size(), kShown); ++i) {
        // Unsigned, so that byte 0xFF is written as \xff and not as a negative number.
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The quote and the backslash are escaped as well, so neither can be mistaken for the
        // closing quote or an escape: the bytes 41 22 00 show as "A\x22\x00".
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            shown += QLatin1Char(static_cast<char>(c));
        } else {
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        }
    }
    if (bytes.size() > kShown) shown += QChar(0x2026);
    return shown + QLatin1Char('"');
}

}  // namespace

namespace {

// A protocol by its short name in any case; nullptr for any other word.
const ProtocolInfo* ProtocolNamed(const QString& word) {
    return FindProtocolByName(word.toLower().toStdString());
}

}  // namespace

// Splits the raw bytes into lines and checks each in turn. Every failed check reports one problem
// and moves to the next line, so a port is added only at the end, once all its parts have passed.
PortsFile ReadPortsFile(const QString& path) {
    PortsFile result;
    result.path = path;
    // Asked before reading, because Read would otherwise have to account for a file the user never
    // made.
    if (UserFile::Examine(path).kind == UserFile::Kind::Missing) return result;
    QString why;
    std::optional<QByteArray> bytes = UserFile::Read(path, &why);
    if (!bytes) {
        result.problems << QStringLiteral("%1 %2; no ports are read from it").arg(path, why);
        result.problemCount = 1;
        return result;
    }
    // Left in place, the mark would become part of the first port's name.
    if (bytes->startsWith("\xEF\xBB\xBF")) bytes->remove(0, 3);  // a byte order mark
    QSet<QString> names;
    int lineNumber = 0;
    for (qsizetype at = 0; at < bytes->size();) {
        qsizetype end = bytes->indexOf('\n', at);
        // A last line without a newline runs to the end of the data; at then lands one past the
        // size, which ends the loop.
        if (end < 0) end = bytes->size();
        QByteArray raw = bytes->mid(at, end - at);
        at = end + 1;
        if (raw.endsWith('\r')) raw.chop(1);
        ++lineNumber;
        // Counts every bad line but keeps messages only for the first kProblemsKept; ProblemLines
        // and ProblemSummary work out the remainder from the two numbers.
        auto problem =
            [&](const QString& reason) {
                ++result.problemCount;
                if (result.problems.size() < PortsFile::kProblemsKept) {
                    result.problems
                        << QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(reason);
                }
            };
        // Checked on the bytes, since fromUtf8 would quietly put replacement characters in place
        // of invalid ones. The whole line counts, its comment included.
        if (const QString notText = UserFile::NotText(raw); !notText.isEmpty()) {
            problem(QStringLiteral("%1 is not text (%2)").arg(EscapedStart(raw), notText));
            continue;
        }
        // Everything from the first # is dropped, wherever it stands, so neither a name nor a
        // device can contain one.
        const QString line = QString::fromUtf8(raw).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) continue;
        // Only the first = separates; a later one stays with the device part.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            problem(
                QStringLiteral("%1 is not NAME = DEVICE [SETTINGS] [PROTOCOL]").arg(Shown(line)));
            continue;
        }
        NamedPort port;
        port.name = line.left(equals).trimmed();
        // Spaces or tabs between the device and its settings.
        const QStringList rest =
            line.mid(equals + 1).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (port.name.isEmpty()) {
            problem(QStringLiteral("the port has no name before the ="));
            continue;
        }
        if (rest.isEmpty() || rest.size() > 3) {
            problem((rest.isEmpty()
                         ? QStringLiteral("%1 needs a device or address after the =, and at "
                                          "most line settings after that")
                         : QStringLiteral("%1 has more after its device than line settings and "
                                          "a protocol"))
                        .arg(Shown(port.name)));
            continue;
        }
        port.device = rest[0];
        // Only a network address is checked for form. A device path is taken as written, so a port
        // may be named while its device is unplugged.
        if (IsNetworkAddress(port.device) && !ParseNetworkAddress(port.device, &why)) {
            problem(why);
            continue;
        }
        // The settings always hold commas and no protocol's name does: a last word without
        // one that names a protocol is the protocol, with or without settings before it.
        QStringList after = rest.mid(1);
        // With two words left the last must be the protocol, so a misspelled one is reported as
        // such. With one word, "pesa-4" is taken as the protocol, "9600,N,8,1" as settings, and
        // "9600" as neither, which the check for a comma below reports.
        const bool protocolLast =
            !after.isEmpty() &&
            (after.size() == 2 ||
             (!after.constLast().contains(QLatin1Char(',')) && ProtocolNamed(after.constLast())));
        if (protocolLast) {
            const QString word = after.takeLast();
            const ProtocolInfo* protocol = ProtocolNamed(word);
            if (!protocol) {
                problem(QStringLiteral("%1 is not a protocol: give a short name such as "
                                       "leitch, pesa-4 or gvg-number (kvlrtr-cli protocols "
                                       "lists them)")
                            .arg(Shown(word)));
                continue;
            }
            if (!protocol->selectable) {
                problem(QStringLiteral("the protocol %1 has no frames: its protocol box cannot "
                                       "be selected")
                            .arg(Shown(word)));
                continue;
            }
            // The table's own spelling is stored, not the user's: "PESA-4" is kept as "pesa-4".
            port.protocol = QString::fromLatin1(protocol->name.data(),
                                                static_cast<qsizetype>(protocol->name.size()));
        }
        if (!after.isEmpty()) {
            port.settings = after.constFirst();
            if (!protocolLast && !port.settings.contains(QLatin1Char(','))) {
                problem(QStringLiteral("%1 is neither line settings such as 9600,N,8,1 nor a "
                                       "protocol's short name (kvlrtr-cli protocols lists them)")
                            .arg(Shown(port.settings)));
                continue;
            }
            // Parsed here only to report a mistake with its line number; the port keeps the text,
            // not the parsed values.
            if (!ParseLineSettings(port.settings, &why)) {
                problem(why);
                continue;
            }
        }
        // The first line with a name wins. A name is recorded only after its line has passed every
        // check, so a malformed line does not block a later correct one. Names differing in case
        // are different names.
        if (names.contains(port.name)) {
            problem(QStringLiteral("the name %1 is given twice").arg(Shown(port.name)));
            continue;
        }
        names.insert(port.name);
        result.ports << port;
    }
    return result;
}

// With 11 bad lines, 8 messages are kept and a last line tells of 3 more. A file that could not be
// read at all has one message and a count of 1, so nothing is added.
QStringList ProblemLines(const PortsFile& file) {
    QStringList lines = file.problems;
    const int more = file.problemCount - static_cast<int>(file.problems.size());
    if (more > 0) {
        lines << QStringLiteral("%1: %2 more %3 cannot be read")
                     .arg(file.path)
                     .arg(more)
                     .arg(more == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    }
    return lines;
}

QString ProblemSummary(const PortsFile& file) {
    if (file.problems.isEmpty()) return {};
    // Counts from all the problems, not just those kept: 11 bad lines give the first message and
    // "10 more".
    const int more = file.problemCount - 1;
    if (more <= 0) return file.problems.constFirst();
    return QStringLiteral("%1 (and %2 more %3 of the ports file that cannot be read)")
        .arg(file.problems.constFirst())
        .arg(more)
        .arg(more == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}

// The reference is to the reader's own copy, which a later call may replace; a caller that needs
// the content longer must copy it.
const PortsFile& PortsFileReader::read(const QString& path) {
    // Examined before it is read: if the file changes between the two, the older size and time are
    // remembered and the next call reads it again.
    const UserFile::Examined examined = UserFile::Examine(path);
    const int kind = static_cast<int>(examined.kind);
    // read_ forces the first reading. The kind is compared too, so that a file that appears,
    // vanishes or turns into something else is noticed.
    if (!read_ || path != path_ || kind != kind_ || examined.size != size_ ||
        examined.modifiedNs != modifiedNs_) {
        file_ = ReadPortsFile(path);
        path_ = path;
        kind_ = kind;
        size_ = examined.size;
        modifiedNs_ = examined.modifiedNs;
        read_ = true;
    }
    return file_;
}

QList<PortEntry> CatalogPorts(const PortResolver& resolver, const QList<PresentPort>& present,
                              const QList<NamedPort>& named) {
    // One lookup serves all three passes, so the present devices are resolved once per catalog.
    const PresentLookup lookup(present);
    QList<PortEntry> entries;
    // Holds addresses of elements of present, which the second pass compares with its own; the
    // list must be walked by reference for them to match.
    QList<const PresentPort*> reached;
    for (int number = kFirstPort; number <= kLastPort; ++number) {
        PortEntry entry;
        entry.number = number;
        entry.device = resolver(number);
        const PresentPort* port = lookup.find(entry.device);
        // A numbered port is present only when the platform lists its device; EntryFor is wider
        // and also accepts a path that merely exists.
        entry.present = port != nullptr;
        entry.caption = QString::number(number);
        if (port) {
            entry.info = *port;
            entry.caption += kSeparator + Summary(*port);
            reached << port;
        }
        entry.details = Details(entry.device, port);
        entries << entry;
    }
    for (const PresentPort& port : present) {
        if (reached.contains(&port)) continue;
        entries << EntryFor(port.device, lookup);
    }
    // Named ports are listed even when their device already has an entry above, as they carry a
    // name, settings and protocol of their own.
    for (const NamedPort& port : named) {
        PortEntry entry = EntryFor(port.device, lookup);
        entry.name = port.name;
        entry.settings = port.settings;
        entry.protocol = port.protocol;
        entry.caption = port.name;
        // EntryFor's details are reused only for a present device.
        entry.details =
            port.name + QLatin1Char('\n') +
            (entry.present ? entry.details : QStringLiteral("Device: %1").arg(port.device));
        if (!port.settings.isEmpty())
            entry.details += QStringLiteral("\nSettings: %1").arg(port.settings);
        if (const ProtocolInfo* protocol = ProtocolNamed(port.protocol)) {
            // The two GVG-7000 boxes share a caption; their tool tips tell them apart.
            const std::string_view shown =
                protocol->toolTip.empty() ? protocol->caption : protocol->toolTip;
            entry.details +=
                QStringLiteral("\nProtocol: %1")
                    .arg(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
        }
        entries << entry;
    }
    return entries;
}

namespace {

// Leaves number at 0 and name empty, so key() gives the device path unless the caller sets a name.
// A network address is never marked present, as nothing here contacts it.
PortEntry EntryFor(const QString& device, const PresentLookup& lookup) {
    PortEntry entry;
    entry.device = device;
    const PresentPort* port = lookup.find(device);
    // A path the platform lists no serial device for (a pseudo-terminal) is there all the same.
    entry.present = port != nullptr || (!IsNetworkAddress(device) && QFileInfo::exists(device));
    if (port) entry.info = *port;
    entry.caption = port ? Summary(*port) : device;
    // The details still come from the device found; only the caption follows the spelling given.
    if (port && port->device != device) entry.caption = device;  // a by-id path as typed
    entry.details = Details(device, port);
    return entry;
}

}  // namespace

// The lookup is a temporary that lives until EntryFor returns; the entry holds copies, so it does
// not depend on the list afterwards.
PortEntry DeviceEntry(const QString& device, const QList<PresentPort>& present) {
    return EntryFor(device, PresentLookup(present));
}

}  // namespace kvl
