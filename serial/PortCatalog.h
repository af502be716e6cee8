#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "PortTable.h"

namespace kvl {

// A serial device present on this machine, as the platform lists it.
struct PresentPort {
    QString device;    // "/dev/ttyUSB0"
    QString byIdPath;  // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ01-if00-port0"
    QString maker;
    QString product;
    QString serialNumber;
    int vendorId = -1;  // USB ids; -1 when the device is not on USB
    int productId = -1;
};

// Lists the present devices; the window and the companion use SystemPorts, tests give their
// own list.
using PortLister = std::function<QList<PresentPort>()>;
QList<PresentPort> SystemPorts();

// Where the devices are read: sysfs, the device nodes and udev's database. Tests give a tree
// of their own.
struct DeviceTree {
    QString sys = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
    QString udevData = QStringLiteral("/run/udev/data");
};

// The serial devices of the tty class, each as QSerialPortInfo::availablePorts() gives it
// (the same devices in the same order, with udev's maker, product, serial number and USB
// ids), read from the class's links, the uevent and udev record of the few devices on
// hardware, and nothing of the rest: the platform's listing reads every tty's attributes and
// its parents', thousands of files. No by-id paths. Empty when the tree has no tty class.
std::optional<QList<PresentPort>> TtyClassPorts(const DeviceTree& tree = {});

// A port named in the user's ports file.
struct NamedPort {
    QString name;
    QString device;    // a device path or a network address
    QString settings;  // default line settings such as "38400,N,8,1"; empty: none
    QString protocol;  // the router's protocol by its short name, such as "pesa-4"; empty: none
};

// What the ports file gave: the ports, and a message for each of the first lines it could not
// read, with the count of them all, so that a file of binary data gives a bounded account.
struct PortsFile {
    static constexpr int kProblemsKept = 8;

    QString path;
    QList<NamedPort> ports;
    QStringList problems;  // "FILE:LINE: reason", at most kProblemsKept
    int problemCount = 0;  // every line that could not be read; 1 for a file not read at all
};

// The ports file in the user's configuration folder, such as ~/.config/kvlrtr/ports.conf.
QString PortsFilePath();
// Reads a ports file; a missing file gives no ports and no problem. Each line is
//   NAME = DEVICE-OR-ADDRESS [SETTINGS] [PROTOCOL]
// with # starting a comment; PROTOCOL is a protocol's short name in any case (kept in lower
// case), and a word with a comma is the settings. A malformed line is reported and skipped; the
// rest is read. Only a regular file of at most 1 MiB (or a link to one) is read: anything else is
// one problem naming what it is, or the limit.
PortsFile ReadPortsFile(const QString& path);

// The problems as standard error gives them: those kept, then how many more there were.
QStringList ProblemLines(const PortsFile& file);
// The problems as the status line gives them: the first, and how many more; empty for none.
QString ProblemSummary(const PortsFile& file);

// Reads the ports file again only when it changed since the last reading (another file,
// modification time or size): the port list reads it each time it opens.
class PortsFileReader {
  public:
    const PortsFile& read(const QString& path);

  private:
    PortsFile file_;
    QString path_;
    qint64 size_ = -1;
    qint64 modifiedNs_ = -1;
    int kind_ = -1;
    bool read_ = false;
};

// One entry of the port list, for the window and the companion alike.
struct PortEntry {
    int number = 0;    // 1 to 72 for the fixed table; 0 for any other
    QString device;    // what the port opens
    QString name;      // the ports file's name, for a named port
    QString settings;  // its default line settings
    QString protocol;  // its router's protocol, a short name; empty: none
    bool present = false;
    PresentPort info;  // what the platform tells of the device, when present
    QString caption;   // "33 · ttyUSB0 · FT232R USB UART · A9XYZ01"
    QString details;   // device, by-id path, maker, product, serial number, USB VID:PID
    // What the window remembers: the number, the name or the device.
    QString key() const;
};

// The numbered ports 1 to 72, each showing its device when present, then the present devices
// the table does not reach, then the named ports.
QList<PortEntry> CatalogPorts(const PortResolver& resolver, const QList<PresentPort>& present,
                              const QList<NamedPort>& named = {});

// "0403:6001", or empty for a device not on USB.
QString UsbIds(const PresentPort& port);

// An entry for a device or address typed by the operator, with the details of the present
// device when it is one.
PortEntry DeviceEntry(const QString& device, const QList<PresentPort>& present);

}  // namespace kvl
