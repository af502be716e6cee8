// kvlrtr-cli ports: the port list of the window, for a shell.
#include <QCommandLineParser>

#include "Cli.h"
#include "Json.h"
#include "Options.h"
#include "Output.h"
#include "PortCatalog.h"

namespace kvl::cli {

// The JSON help text lists the keys that RunPorts writes, so a key added, renamed or dropped there
// has to be changed here too.
void AddPortsOptions(QCommandLineParser& parser) {
    AddTextOrJsonFormatOption(
        parser,
        QStringLiteral("one line per port, as the window's port list shows it, then its device"),
        QStringLiteral("port (its number 1 to 72, when the table reaches it), name (a port of "
                       "the ports file), device, present, and for a present device by_id, "
                       "maker, product, serial_number and usb (VID:PID), and settings and "
                       "protocol (its short name) for a named port that has them"));
}

// Reads the ports file, combines its ports with the system's through CatalogPorts, and writes one
// line per entry kept, as JSON or as text. Problems in the file become warnings ahead of the list;
// they neither stop it nor change the exit code.
int RunPorts(const QCommandLineParser& parser) {
    const bool json = ReadJsonFormat(parser);
    const PortsFile file = ReadPortsFile(PortsFilePath());
    for (const QString& problem : ProblemLines(file)) WriteWarning(problem);
    for (const PortEntry& entry : CatalogPorts(PortDevice, SystemPorts(), file.ports)) {
        // The numbers with no device present are the table itself: --port takes them.
        if (entry.number > 0 && !entry.present) continue;
        if (json) {
            JsonObject object;
            if (entry.number > 0) object.number("port", entry.number);
            if (!entry.name.isEmpty()) object.text("name", entry.name);
            object.text("device", entry.device).boolean("present", entry.present);
            // Leaves out the key when the value is empty, so a reader of the JSON must expect
            // missing keys rather than empty strings. Device and present are written above without
            // this test and appear in each object.
            auto add = [&](std::string_view key, const QString& value) {
                if (!value.isEmpty()) object.text(key, value);
            };
            add("by_id", entry.info.byIdPath);
            add("maker", entry.info.maker);
            add("product", entry.info.product);
            add("serial_number", entry.info.serialNumber);
            add("usb", UsbIds(entry.info));
            add("settings", entry.settings);
            add("protocol", entry.protocol);
            WriteLine(object.line());
        } else {
            // The fields are parted by two spaces and not padded into columns. Empty settings are
            // dropped without a placeholder, so a protocol can directly follow the device.
            QString line = entry.caption + QStringLiteral("  ") + entry.device;
            if (!entry.settings.isEmpty()) line += QStringLiteral("  ") + entry.settings;
            if (!entry.protocol.isEmpty()) line += QStringLiteral("  ") + entry.protocol;
            WriteLine(line);
        }
    }
    return kExitOk;
}

}  // namespace kvl::cli
