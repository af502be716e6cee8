// The port list as the window and the companion build it: the fixed table with the devices
// present, the devices beyond it, and the ports file.
#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PortCatalog.h"

namespace kvl {
namespace {

// A USB adapter with its by-id link, maker, product, serial number and both USB ids filled in. The
// tests below match it in two ways: by its device node, which has a place in the fixed table, and
// by its by-id path, which a named port can use.
PresentPort Ftdi() {
    return {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ01-if00-port0",
            "FTDI",         "FT232R USB UART",
            "A9XYZ01",      0x0403,
            0x6001};
}

TEST(PortCatalog, PresentDevicesShowInTheirEntriesAndTheRestFollow72) {
    // A port that is not on USB has -1 for both ids and empty texts. Its details then shrink to
    // the Device line, with no empty By id, Maker or VID:PID lines.
    const PresentPort builtIn{"/dev/ttyS0", {}, {}, {}, {}, -1, -1};
    const PresentPort uart{"/dev/ttyAMA0", {}, {}, "PL011 UART", {}, -1, -1};
    // The ports are passed out of order on purpose. Position in the result comes from the table,
    // so ttyS0 lands at index 0 and ttyUSB0 at index 32, while ttyAMA0 has no place in the table
    // and follows it at index 72.
    const QList<PortEntry> entries = CatalogPorts(PortDevice, {Ftdi(), builtIn, uart});
    ASSERT_EQ(entries.size(), 73);
    EXPECT_EQ(entries[0].caption, QString::fromUtf8("1 \u00B7 ttyS0"));
    EXPECT_EQ(entries[0].details, "Device: /dev/ttyS0");
    EXPECT_EQ(entries[1].caption, "2");  // absent: as it always was
    EXPECT_EQ(entries[1].details, "/dev/ttyS1");
    EXPECT_FALSE(entries[1].present);

    const PortEntry& usb = entries[32];
    // Numbers count from 1, so the entry at index 32 has number 33 and its caption starts with the
    // same 33.
    EXPECT_EQ(usb.number, 33);
    EXPECT_TRUE(usb.present);
    EXPECT_EQ(usb.caption,
              QString::fromUtf8("33 \u00B7 ttyUSB0 \u00B7 FT232R USB UART \u00B7 A9XYZ01"));
    EXPECT_EQ(usb.details,
              "Device: /dev/ttyUSB0\n"
              "By id: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ01-if00-port0\n"
              "Maker: FTDI\n"
              "Product: FT232R USB UART\n"
              "Serial number: A9XYZ01\n"
              "USB VID:PID: 0403:6001");
    // The key of a table entry is its number as text, whether or not a device is plugged in. An
    // entry beyond the table has no number to use, so its key is the device path, as checked
    // below.
    EXPECT_EQ(usb.key(), "33");

    const PortEntry& beyond = entries[72];
    // Number 0 marks an entry outside the fixed table, and its caption starts with the device name
    // instead of a number.
    EXPECT_EQ(beyond.number, 0);
    EXPECT_EQ(beyond.device, "/dev/ttyAMA0");
    EXPECT_EQ(beyond.caption, QString::fromUtf8("ttyAMA0 \u00B7 PL011 UART"));
    EXPECT_EQ(beyond.key(), "/dev/ttyAMA0");
}

TEST(PortCatalog, NamedPortsComeLastByName) {
    // Neither the table nor the alphabet decides the order here: Studio A stays ahead of Rack 3
    // FTDI because the list gives it first.
    const QList<NamedPort> named = {{"Studio A", "rfc2217://192.0.2.10:2001", "38400,N,8,1", {}},
                                    {"Rack 3 FTDI", Ftdi().byIdPath, {}, {}}};
    const QList<PortEntry> entries = CatalogPorts(PortDevice, {Ftdi()}, named);
    // The 72 table entries plus the two named ones. The plugged-in adapter adds none, since it
    // shows in its own table entry at index 32, and it shows a second time under its name at index
    // 73.
    ASSERT_EQ(entries.size(), 74);
    EXPECT_EQ(entries[72].caption, "Studio A");
    EXPECT_EQ(entries[72].key(), "Studio A");
    EXPECT_EQ(entries[72].settings, "38400,N,8,1");
    EXPECT_EQ(entries[72].details,
              "Studio A\nDevice: rfc2217://192.0.2.10:2001\nSettings: 38400,N,8,1");
    EXPECT_EQ(entries[73].caption, "Rack 3 FTDI");
    EXPECT_TRUE(entries[73].present) << "a by-id path names the adapter that is there";
    EXPECT_TRUE(entries[73].details.contains("Serial number: A9XYZ01"));
}

class PortsFileTest : public ::testing::Test {
  protected:
    // Replaces ports.conf with the given text and returns its path. The file is closed when the
    // QFile goes out of scope, so the bytes are on disk before a caller reads the path. The check
    // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    QString write(const QByteArray& text) {
        const QString path = folder.filePath("ports.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(PortsFileTest, AMalformedLineIsNamedByFileAndLineAndTheRestIsRead) {
    const QString path = write(
        "# the rack\n"
        "Studio A = rfc2217://192.0.2.10:2001 38400,N,8,1\n"
        "no equals sign here\n"
        "Bad baud = /dev/ttyUSB3 12345,N,8,1\n"
        "\n"
        "Bad address = tcp://router\n"
        "= /dev/ttyS4\n"
        "Empty =\n"
        "Studio A = /dev/ttyS5\n"
        "  Spare line = /dev/ttyUSB9   # behind the patch panel\n"
        "Tabbed =\t/dev/ttyS0\t9600,N,8,1\n");
    const PortsFile file = ReadPortsFile(path);
    ASSERT_EQ(file.ports.size(), 3);
    EXPECT_EQ(file.ports[0].name, "Studio A");
    EXPECT_EQ(file.ports[0].device, "rfc2217://192.0.2.10:2001");
    EXPECT_EQ(file.ports[0].settings, "38400,N,8,1");
    // The leading spaces and the trailing remark are gone from the name and the device.
    EXPECT_EQ(file.ports[1].name, "Spare line");
    EXPECT_EQ(file.ports[1].device, "/dev/ttyUSB9");
    EXPECT_TRUE(file.ports[1].settings.isEmpty());
    EXPECT_EQ(file.ports[2].device, "/dev/ttyS0");
    EXPECT_EQ(file.ports[2].settings, "9600,N,8,1");

    const QStringList expected = {
        path + ":3: \"no equals sign here\" is not NAME = DEVICE [SETTINGS] [PROTOCOL]",
        path + ":4: the baud rate \"12345\" is not one of",
        path + ":6: the address \"tcp://router\" names no port",
        path + ":7: the port has no name before the =",
        path + ":8: \"Empty\" needs a device or address after the =",
        path + ":9: the name \"Studio A\" is given twice",
    };
    // A count mismatch has to end the test here, because the loop below indexes problems by the
    // size of expected.
    ASSERT_EQ(file.problems.size(), expected.size()) << file.problems.join('\n').toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(file.problems[i].startsWith(expected[i])) << file.problems[i].toStdString();
    }
}

// A router is a port, its line settings and its protocol: the protocol comes last, by its
// short name, with or without settings before it; a line without one reads as it always did.
TEST_F(PortsFileTest, APortLineMayNameItsRoutersProtocolLast) {
    struct Case {
        const char* line;
        const char* device;
        const char* settings;
        const char* protocol;
        const char* problem;  // the start of the reason; nullptr for a line that reads
    };
    // A lone word after the device may be settings or a protocol, so "pesa" is refused as neither.
    // After settings the second word can only be a protocol, so "9" is refused as not a protocol.
    // Protocol names match in any case and are stored in lower case: "Pro-Bell" reads as
    // "pro-bell".
    const Case cases[] = {
        {"Studio A router = rfc2217://192.0.2.10:2001 38400,N,8,1 pesa-4",
         "rfc2217://192.0.2.10:2001", "38400,N,8,1", "pesa-4", nullptr},
        {"Rack = /dev/ttyUSB0 9600,N,8,1", "/dev/ttyUSB0", "9600,N,8,1", "", nullptr},
        {"Rack = /dev/ttyUSB0", "/dev/ttyUSB0", "", "", nullptr},
        {"Rack = /dev/ttyUSB0 gvg-number", "/dev/ttyUSB0", "", "gvg-number", nullptr},
        {"Rack = /dev/ttyUSB0\t19200,E,7,1\tPro-Bell", "/dev/ttyUSB0", "19200,E,7,1", "pro-bell",
         nullptr},
        {"Rack = /dev/ttyUSB0 38400,N,8,1 PESA-6  # the old frame", "/dev/ttyUSB0", "38400,N,8,1",
         "pesa-6", nullptr},
        {"Rack = /dev/ttyUSB0 38400,N,8,1 pesa-9", "", "", "",
         "\"pesa-9\" is not a protocol: give a short name such as leitch"},
        {"Rack = /dev/ttyUSB0 38400,N,8,1 9", "", "", "", "\"9\" is not a protocol"},
        {"Rack = /dev/ttyUSB0 pesa", "", "", "",
         "\"pesa\" is neither line settings such as 9600,N,8,1 nor a protocol's short name"},
        {"Rack = /dev/ttyUSB0 38400,N,8,1 image", "", "", "",
         "the protocol \"image\" has no frames: its protocol box cannot be selected"},
        {"Rack = /dev/ttyUSB0 12345,N,8,1 leitch", "", "", "",
         "the baud rate \"12345\" is not one of"},
        {"Rack = /dev/ttyUSB0 38400,N,8,1 leitch spare", "", "", "",
         "\"Rack\" has more after its device than line settings and a protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString path = write(QByteArray(c.line) + "\n");
        const PortsFile file = ReadPortsFile(path);
        // One bad word drops the whole line: the port is not kept with its valid device and
        // settings alone.
        if (c.problem) {
            EXPECT_TRUE(file.ports.isEmpty());
            ASSERT_EQ(file.problems.size(), 1);
            EXPECT_TRUE(file.problems[0].startsWith(path + ":1: " + c.problem))
                << file.problems[0].toStdString();
            continue;
        }
        EXPECT_TRUE(file.problems.isEmpty()) << file.problems.join('\n').toStdString();
        ASSERT_EQ(file.ports.size(), 1);
        // The expected name is worked out from the line itself, as the trimmed text before the
        // first equals sign.
        EXPECT_EQ(file.ports[0].name, QString(c.line).section('=', 0, 0).trimmed());
        EXPECT_EQ(file.ports[0].device, c.device);
        EXPECT_EQ(file.ports[0].settings, c.settings);
        EXPECT_EQ(file.ports[0].protocol, c.protocol);
    }
}

TEST(PortCatalog, ANamedPortsProtocolIsInItsEntryAndItsDetails) {
    const QList<NamedPort> named = {
        {"Studio A", "rfc2217://192.0.2.10:2001", "38400,N,8,1", "pesa-4"},
        {"Rack 3", "/dev/ttyUSB4", {}, "gvg-name"}};
    const QList<PortEntry> entries = CatalogPorts(PortDevice, {}, named);
    ASSERT_EQ(entries.size(), 74);
    // The entry keeps the short name as written in the file, while the details show the protocol's
    // full title.
    EXPECT_EQ(entries[72].protocol, "pesa-4");
    EXPECT_EQ(entries[72].details,
              "Studio A\nDevice: rfc2217://192.0.2.10:2001\nSettings: 38400,N,8,1\n"
              "Protocol: Pesa (4 Level)");
    // Without settings the Settings line is left out, and Protocol follows Device directly.
    EXPECT_EQ(entries[73].details, "Rack 3\nDevice: /dev/ttyUSB4\nProtocol: GVG 7000 by Name");
}

TEST_F(PortsFileTest, NoFileIsNoPortsAndNoProblem) {
    const PortsFile file = ReadPortsFile(folder.filePath("absent.conf"));
    EXPECT_TRUE(file.ports.isEmpty());
    EXPECT_TRUE(file.problems.isEmpty());
}

// A file of binary data: a few of its lines, each escaped and short, then a count of the rest.
TEST_F(PortsFileTest, ABinaryFileGivesABoundedReadableAccount) {
    // The fixed seed gives the same bytes on each run. 256 KiB stays below the 1 MiB limit, so the
    // file is really read, and a newline about every 256 bytes makes roughly 1024 lines, well
    // above the 500 problems expected below.
    std::mt19937 generator(11);
    QByteArray noise(256 * 1024, '\0');
    for (char& byte : noise) byte = static_cast<char>(generator() & 0xFF);
    const QString path = write(noise);
    const PortsFile file = ReadPortsFile(path);
    EXPECT_TRUE(file.ports.isEmpty());
    // The list of problems is capped, while problemCount goes on counting. The difference between
    // the two is the number in the last line.
    EXPECT_EQ(file.problems.size(), PortsFile::kProblemsKept);
    EXPECT_GT(file.problemCount, 500);
    const QStringList lines = ProblemLines(file);
    ASSERT_EQ(lines.size(), PortsFile::kProblemsKept + 1);
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.startsWith(path + ':'));
        EXPECT_LT(line.size(), path.size() + 120);
        for (const QChar c : line) {
            EXPECT_TRUE(c.isPrint()) << "U+" << std::hex << static_cast<int>(c.unicode());
        }
    }
    EXPECT_EQ(lines.last(), QStringLiteral("%1: %2 more lines cannot be read")
                                .arg(path)
                                .arg(file.problemCount - PortsFile::kProblemsKept));
    EXPECT_TRUE(ProblemSummary(file).startsWith(file.problems[0] + " (and "));
}

// What is not a regular file is never opened (a FIFO would hold the reader for ever), and a
// file past the limit is not read in part: one problem says which.
TEST_F(PortsFileTest, WhatIsNotAPortsFileIsOneProblemNamingIt) {
    const QString path = folder.filePath("ports.conf");
    struct Case {
        const char* name;
        // The callable returns void so that it may use ASSERT. A failed ASSERT leaves only the
        // callable, and the checks after it still run.
        std::function<void()> make;
        const char* why;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "is a FIFO, not a regular file"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, "is a folder, not a regular file"},
        {"link to nothing", [&] { ASSERT_TRUE(QFile::link(folder.filePath("gone"), path)); },
         "which does not exist"},
        {"past the limit",
         [&] {
             // The first line is a valid port, so an empty port list proves that the file was
             // turned down as a whole and not cut at the limit.
             QByteArray large = "Studio A = /dev/ttyUSB0\n";
             large.append(QByteArray(1024 * 1024, '#'));
             write(large);
         },
         "is larger than 1 MiB, the limit for this file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const PortsFile file = ReadPortsFile(path);
        EXPECT_TRUE(file.ports.isEmpty());
        EXPECT_EQ(file.problemCount, 1);
        ASSERT_EQ(file.problems.size(), 1);
        // A space follows the path here, not a colon and line number, because the problem concerns
        // the file as a whole.
        EXPECT_TRUE(file.problems[0].startsWith(path + ' ')) << file.problems[0].toStdString();
        EXPECT_TRUE(file.problems[0].contains(c.why)) << file.problems[0].toStdString();
        EXPECT_TRUE(file.problems[0].endsWith("; no ports are read from it"));
        // The next case needs the path free, or mkfifo and the link would fail. The first call
        // removes a FIFO, link or file, and the second removes the folder, which the first cannot.
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
}

// The port list reads the file each time it opens: the reading is kept while the file stays
// as it was (the same modification time and size), and made again once it changes.
TEST_F(PortsFileTest, TheFileIsReadAgainOnlyWhenItChanged) {
    const QString path = write("Studio A = /dev/ttyUSB0\n");
    // The times are taken before the first reading, so that they can be put back after the file is
    // rewritten.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    PortsFileReader reader;
    ASSERT_EQ(reader.read(path).ports.size(), 1);
    EXPECT_EQ(reader.read(path).ports[0].name, "Studio A");

    // The same size and, set back, the same time: the reading made before stands.
    write("Studio B = /dev/ttyUSB0\n");
    // utimensat takes the access time first and the modification time second. Both keep their
    // nanoseconds, so the restored time equals the earlier one exactly.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_EQ(reader.read(path).ports[0].name, "Studio A");

    // The added settings make the file 35 bytes instead of 24, so the change shows in the size
    // even if the clock has not moved on.
    write("Studio C = /dev/ttyUSB0 9600,N,8,1\n");
    EXPECT_EQ(reader.read(path).ports[0].name, "Studio C");
    QFile::remove(path);
    // A removed file gives no ports: the reading kept from before is not handed out in its place.
    EXPECT_TRUE(reader.read(path).ports.isEmpty());
}

// The devices as the platform's own listing gives them, by-id paths looked up as the catalog
// looks them up.
QList<PresentPort> PlatformPorts() {
    QHash<QString, QString> byId;
    for (const QFileInfo& link :
         QDir(QStringLiteral("/dev/serial/by-id")).entryInfoList(QDir::System | QDir::Files)) {
        byId.insert(link.canonicalFilePath(), link.absoluteFilePath());
    }
    QList<PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString canonical = QFileInfo(info.systemLocation()).canonicalFilePath();
        ports << PresentPort{info.systemLocation(),
                             byId.value(canonical.isEmpty() ? info.systemLocation() : canonical),
                             info.manufacturer(),
                             info.description(),
                             info.serialNumber(),
                             info.hasVendorIdentifier() ? info.vendorIdentifier() : -1,
                             info.hasProductIdentifier() ? info.productIdentifier() : -1};
    }
    return ports;
}

QStringList Described(const QList<PresentPort>& ports) {
    QStringList lines;
    for (const PresentPort& port : ports) {
        lines << QStringList{port.device,
                             port.byIdPath,
                             port.maker,
                             port.product,
                             port.serialNumber,
                             QString::number(port.vendorId),
                             QString::number(port.productId)}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

// Read from the tty class alone, the devices are those the platform lists, in its order, with
// the same names and ids; and so is the whole port list made from them.
TEST(TtyClass, ListsWhatThePlatformListsOnThisMachine) {
    ASSERT_TRUE(TtyClassPorts().has_value()) << "this machine has /sys/class/tty";
    const QList<PresentPort> platform = PlatformPorts();
    const QList<PresentPort> ours = SystemPorts();
    EXPECT_EQ(Described(ours).join(QLatin1Char('\n')).toStdString(),
              Described(platform).join(QLatin1Char('\n')).toStdString());
    QStringList shown, shownBefore;
    for (const PortEntry& e : CatalogPorts(PortDevice, ours)) shown << e.caption + e.details;
    for (const PortEntry& e : CatalogPorts(PortDevice, platform))
        shownBefore << e.caption + e.details;
    EXPECT_EQ(shown.join(QLatin1Char('\n')).toStdString(),
              shownBefore.join(QLatin1Char('\n')).toStdString());
}

// A sysfs tree of the devices a machine may have, with udev's records beside it.
class FakeDeviceTree : public ::testing::Test {
  protected:
    // A tty at `devicePath` under devices/, linked from the tty class; its parent device is the
    // folder `parentLevels` above it (0: none), bound to `driver`.
    void tty(const QString& name, const QString& devicePath, int parentLevels = 0,
             const QString& driver = {}, const QString& major = QStringLiteral("4"),
             const QString& minor = QStringLiteral("64")) {
        const QString syspath = tree.sys + QStringLiteral("/devices/") + devicePath;
        ASSERT_TRUE(QDir().mkpath(syspath));
        write(syspath + QStringLiteral("/uevent"),
              QStringLiteral("MAJOR=%1\nMINOR=%2\nDEVNAME=%3\n").arg(major, minor, name));
        QString parent = syspath;
        for (int level = 0; level < parentLevels; ++level) parent = QFileInfo(parent).path();
        if (parentLevels > 0 && !QFileInfo::exists(parent + QStringLiteral("/uevent"))) {
            write(parent + QStringLiteral("/uevent"), QStringLiteral("DRIVER=%1\n").arg(driver));
            // Only the link's last name counts; the driver's folder need not be there.
            ASSERT_EQ(
                ::symlink(
                    QFile::encodeName(QStringLiteral("../../bus/x/drivers/") + driver).constData(),
                    QFile::encodeName(parent + QStringLiteral("/driver")).constData()),
                0);
        }
        const QString link =
            tree.sys + QStringLiteral("/class/tty/") + QString(name).replace('/', '!');
        ASSERT_EQ(
            ::symlink(QFile::encodeName(QStringLiteral("../../devices/") + devicePath).constData(),
                      QFile::encodeName(link).constData()),
            0);
        write(tree.dev + QLatin1Char('/') + name, {});  // a plain file: no UART answers there
    }
    void write(const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(text.toLatin1());
    }
    void SetUp() override {
        tree.sys = root.filePath(QStringLiteral("sys"));
        tree.dev = root.filePath(QStringLiteral("dev"));
        tree.udevData = root.filePath(QStringLiteral("udev"));
        for (const QString& folder :
             {tree.sys + QStringLiteral("/class/tty"), tree.dev, tree.udevData}) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
    }
    QTemporaryDir root;
    DeviceTree tree;
};

// What udev and Qt make of each kind of tty: a USB adapter with udev's record of its names, one
// without a record, a port on the PNP bus, 8250 ports where no UART answers, a Bluetooth
// channel, a null modem and a gadget; no virtual terminal, console or ptmx. In the order of
// their paths under devices/, not of the class folder.
TEST_F(FakeDeviceTree, ListsTheSerialTtysAsThePlatformDoes) {
    const QString usb = QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-2/");
    tty(QStringLiteral("ttyUSB0"), usb + QStringLiteral("1-2:1.0/ttyUSB0/tty/ttyUSB0"), 2,
        QStringLiteral("ftdi_sio"), QStringLiteral("188"), QStringLiteral("0"));
    write(tree.udevData + QStringLiteral("/c188:0"),
          QStringLiteral("I:1234\nE:ID_VENDOR=FTDI\nE:ID_MODEL=FT232R_USB_UART\n"
                         "E:ID_SERIAL_SHORT=A9XYZ01\nE:ID_VENDOR_ID=0403\nE:ID_MODEL_ID=6001\n"
                         "G:systemd\n"));
    tty(QStringLiteral("ttyACM0"), usb + QStringLiteral("1-2:1.2/tty/ttyACM0"), 2,
        QStringLiteral("cdc_acm"), QStringLiteral("166"), QStringLiteral("0"));
    tty(QStringLiteral("ttyS0"), QStringLiteral("pnp0/00:04/tty/ttyS0"), 2,
        QStringLiteral("serial"));
    // 8250 ports: the driver's type says whether it found a UART (0: none); without the
    // type, the port is asked, and a file that is no tty answers nothing.
    for (const char* name : {"ttyS1", "ttyS2", "ttyS3"}) {
        tty(QLatin1String(name), QStringLiteral("platform/serial8250/tty/") + QLatin1String(name),
            2, QStringLiteral("serial8250"));
    }
    write(tree.sys + QStringLiteral("/devices/platform/serial8250/tty/ttyS1/type"),
          QStringLiteral("0\n"));
    write(tree.sys + QStringLiteral("/devices/platform/serial8250/tty/ttyS2/type"),
          QStringLiteral("4\n"));
    tty(QStringLiteral("ttyAMA0"), QStringLiteral("platform/fe201000.serial/tty/ttyAMA0"), 2,
        QStringLiteral("uart-pl011"));
    for (const char* name : {"tty0", "tty1", "console", "ptmx", "rfcomm0", "rfcomm256", "tnt0",
                             "ttyGS0", "ttyprintk"}) {
        tty(QLatin1String(name), QStringLiteral("virtual/tty/") + QLatin1String(name));
    }
    const std::optional<QList<PresentPort>> ports = TtyClassPorts(tree);
    ASSERT_TRUE(ports.has_value());
    EXPECT_EQ(Described(*ports).join(QLatin1Char('\n')).toStdString(),
              "/dev/ttyUSB0||FTDI|FT232R USB UART|A9XYZ01|1027|24577\n"
              "/dev/ttyACM0|||||-1|-1\n"
              "/dev/ttyAMA0|||||-1|-1\n"
              "/dev/ttyS2|||||-1|-1\n"
              "/dev/ttyS0|||||-1|-1\n"
              "/dev/rfcomm0|||||-1|-1\n"
              "/dev/tnt0|||||-1|-1\n"
              "/dev/ttyGS0|||||-1|-1");
}

// The type a serial driver gives in sysfs is the one the port itself answers with.
TEST(TtyClass, TheTypeInSysfsIsThePortsOwn) {
    int compared = 0;
    for (const QFileInfo& tty :
         QDir(QStringLiteral("/sys/class/tty")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile typeFile(tty.filePath() + QStringLiteral("/type"));
        if (!typeFile.open(QIODevice::ReadOnly)) continue;
        const int inSysfs = typeFile.readAll().trimmed().toInt();
        const QByteArray node = QFile::encodeName(QStringLiteral("/dev/") + tty.fileName());
        const int fd = ::open(node.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        serial_struct serial{};
        const int asked = ::ioctl(fd, TIOCGSERIAL, &serial);
        ::close(fd);
        if (asked != 0) continue;
        EXPECT_EQ(inSysfs, serial.type) << node.constData();
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no serial port here answers for its type";
}

TEST_F(FakeDeviceTree, NoTtyClassIsNoListing) {
    QDir(tree.sys).removeRecursively();
    EXPECT_FALSE(TtyClassPorts(tree).has_value());
}

}  // namespace
}  // namespace kvl
