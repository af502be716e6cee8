// tap: both directions of a line between a control system and a router, on one timeline, each
// entry read with the protocol's frame reader.
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "Cli.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "FrameRows.h"
#include "Glyphs.h"
#include "HexDump.h"
#include "Json.h"
#include "LineCapture.h"
#include "Options.h"
#include "Output.h"
#include "PortCatalog.h"
#include "PortOptions.h"
#include "SerialComm.h"
#include "SignalWatch.h"
#include "Tap.h"
#include "TapOutput.h"

namespace kvl::cli {

namespace {

constexpr int kLongestTapSeconds = 86400 * 365;

const QString kDevice = QStringLiteral("device");
const QString kSettings = QStringLiteral("settings");
const QString kSettingsB = QStringLiteral("settings-b");
const QString kNames = QStringLiteral("names");

// The arrow after a side's name: the controller's bytes go right, towards the router, and the
// router's come back left.
constexpr std::string_view kArrows[kTapSides] = {"\u2192", "\u2190"};

struct TapRun {
    TapOptions options;
    const ProtocolInfo* protocol = nullptr;  // null: entries are shown as bytes only
    bool json = false;
    bool wallClock = false;
    std::optional<int> stopMs;
};

// A device given by a name of the ports file (no slash: a path or an address always has one)
// stands for that port's device, and for its settings unless the command line gives them.
void ResolveNamedPort(TapSide& side, bool settingsGiven) {
    if (side.device.contains(QLatin1Char('/'))) return;
    const PortsFile file = ReadPortsFile(PortsFilePath());
    for (const NamedPort& named : file.ports) {
        if (named.name != side.device) continue;
        side.device = named.device;
        if (!settingsGiven && !named.settings.isEmpty()) side.settings = named.settings;
        return;
    }
    // The name may be on a line the file could not read: say which, before the failure that
    // follows.
    for (const QString& problem : ProblemLines(file)) WriteWarning(problem);
    RefuseUnknownPortName(side.device, file, side.name);
}

// The same device on both sides: a path by where it leads (a link such as /dev/serial/by-id/…
// and the device it names), an address as written, in any case.
bool SameDevice(const QString& a, const QString& b) {
    auto where = [](const QString& device) {
        const QString canonical = QFileInfo(device).canonicalFilePath();
        return canonical.isEmpty() ? device.toLower() : canonical;
    };
    return where(a) == where(b);
}

// --names Controller,Router: two names, neither empty, told apart.
std::array<QString, kTapSides> ReadSideNames(const QCommandLineParser& parser) {
    const QStringList names = parser.value(kNames).split(QLatin1Char(','));
    std::array<QString, kTapSides> sides;
    if (names.size() == kTapSides) {
        for (int side = 0; side < kTapSides; ++side) sides[side] = names[side].trimmed();
    }
    if (names.size() != kTapSides || sides[0].isEmpty() || sides[1].isEmpty()) {
        UsageError(QStringLiteral("--names needs two names joined by a comma, the first side's "
                                  "then the second's, such as Controller,Router, not %1")
                       .arg(Quoted(parser.value(kNames))));
    }
    if (sides[0] == sides[1]) {
        UsageError(QStringLiteral("--names gives both sides the name %1: give each side its own")
                       .arg(Quoted(sides[0])));
    }
    return sides;
}

TapRun ReadTapRun(const QCommandLineParser& parser) {
    TapRun run;
    const QStringList devices = parser.values(kDevice);
    if (devices.size() != kTapSides) {
        UsageError(
            QStringLiteral("tap needs two sides: give --device twice, the controller's "
                           "side first, then the router's"));
    }
    const std::array<QString, kTapSides> names = ReadSideNames(parser);
    for (int side = 0; side < kTapSides; ++side) {
        if (devices[side].isEmpty())
            UsageError(QStringLiteral("--device needs the path of a device"));
        TapSide& tapSide = run.options.sides[side];
        tapSide.name = names[side];
        tapSide.device = devices[side];
        // --settings sets both sides unless --settings-b gives the second its own.
        const QString& option = side == 1 && parser.isSet(kSettingsB) ? kSettingsB : kSettings;
        tapSide.settings = CanonicalSettings(parser.value(option));
        ResolveNamedPort(tapSide, parser.isSet(option));
    }
    if (SameDevice(run.options.sides[0].device, run.options.sides[1].device)) {
        UsageError(QStringLiteral("both sides are %1: give each side its own port")
                       .arg(run.options.sides[0].device));
    }
    run.options.mode = parser.isSet(QStringLiteral("bridge")) ? TapMode::Bridge : TapMode::Listen;
    if (parser.isSet(QStringLiteral("protocol"))) {
        run.protocol = &ReadProtocol(parser);
        if (!FramesOf(run.protocol->id)) {
            UsageError(
                QStringLiteral("%1 has no frames to read: it has no codec")
                    .arg(QLatin1String(run.protocol->caption.data(),
                                       static_cast<qsizetype>(run.protocol->caption.size()))));
        }
        run.options.protocol = run.protocol->id;
    }
    run.json = ReadJsonFormat(parser);
    run.wallClock =
        ReadChoice(parser, QStringLiteral("timestamps"),
                   {QStringLiteral("relative"), QStringLiteral("wall")}) == QLatin1String("wall");
    if (parser.isSet(QStringLiteral("seconds"))) {
        run.stopMs = ReadSecondsAsMs(parser, QStringLiteral("seconds"), kLongestTapSeconds);
    }
    return run;
}

// "2026-12-22T05:23:45.123456Z": UTC to the microsecond the chunk was stamped with.
std::string UtcTimeUs(std::int64_t timeUs) {
    std::string text = IsoTimeUtc(timeUs);
    char micro[4];
    std::snprintf(micro, sizeof micro, "%03d", static_cast<int>(((timeUs % 1000) + 1000) % 1000));
    text.insert(text.size() - 1, micro);
    return text;
}

// "3.215": milliseconds to the microsecond, as a JSON number.
std::string Milliseconds(std::int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(us / 1000),
                  static_cast<long long>(us % 1000));
    return text;
}

// Prints each entry as the tap finishes it: a line of text, or JSON objects.
class EntryPrinter {
  public:
    EntryPrinter(const TapRun& run, std::int64_t startUs, TapOutput& output)
        : run_(run), startUs_(startUs), output_(output) {
        for (int side = 0; side < kTapSides; ++side) {
            width_ = std::max(width_, run.options.sides[side].name.size());
            names_[side] = run.options.sides[side].name.toStdString();
        }
    }

    void print(const LineEntry& entry, const TapReading& reading) {
        if (run_.json) {
            printJson(entry, reading);
        } else {
            printText(entry, reading);
        }
    }

    // The frames a side's reader held at the stop, read after the entry that brought their
    // last bytes: JSON as any frame; text as a line of that entry's time and side that gives
    // the reading only, its bytes having been printed with the entry.
    void printHeld(const LineEntry& entry, const TapReading& extra) {
        if (!run_.protocol) return;  // without a reader nothing is held
        if (run_.json) {
            printJson(entry, extra);
            return;
        }
        startLine(entry.timeUs, extra.side);
        line_ += "\u2026 | ";
        line_ += TapMeaningText(extra).toStdString();
        line_ += '\n';
        output_.write(line_);
    }

  private:
    // The time and the side that begin each text line.
    void startLine(std::int64_t timeUs, int side) {
        if (run_.wallClock) {
            line_.assign(IsoTime(timeUs, 6).toStdString());
        } else {
            const std::int64_t us = std::max<std::int64_t>(0, timeUs - startUs_);
            char stamp[40];
            std::snprintf(stamp, sizeof stamp, "%7lld.%03lld ms", static_cast<long long>(us / 1000),
                          static_cast<long long>(us % 1000));
            line_.assign(stamp);
        }
        const QString& name = run_.options.sides[side].name;
        line_ += "  ";
        line_ += names_[side];
        line_.append(static_cast<std::size_t>(width_ - name.size()), ' ');
        line_ += ' ';
        line_ += kArrows[side];
        line_ += "  ";
    }

    // "    125.004 ms  Controller →  10 02 41 | ►☻A | take source 1 … · reply 3.215 ms"
    void printText(const LineEntry& entry, const TapReading& reading) {
        startLine(entry.timeUs, reading.side);
        line_ += HexBytes(entry.bytes);
        line_ += " | ";
        AppendCp437Utf8(line_, entry.bytes);
        const QString meaning = TapMeaningText(reading);
        if (!meaning.isEmpty()) {
            line_ += " | ";
            line_ += meaning.toStdString();
        }
        line_ += '\n';
        output_.write(line_);  // one write an entry
    }

    // With a frame reader, one object per frame read, with read's keys; without one, one per
    // entry with its bytes.
    void printJson(const LineEntry& entry, const TapReading& reading) {
        const QString& side = run_.options.sides[reading.side].name;
        if (!run_.protocol) {
            JsonObject object;
            object.text("side", side)
                .text("time", UtcTimeUs(entry.timeUs))
                .bytes("bytes", entry.bytes);
            if (reading.replyUs) object.json("reply_ms", Milliseconds(*reading.replyUs));
            output_.write(object.line() + '\n');
            return;
        }
        for (const TapFrame& frame : reading.frames) {
            JsonObject object = FrameJson(*run_.protocol, frame.frame);
            object.text("side", side).text("time", UtcTimeUs(frame.firstUs));
            if (frame.replyUs) object.json("reply_ms", Milliseconds(*frame.replyUs));
            output_.write(object.line() + '\n');
        }
    }

    const TapRun& run_;
    std::int64_t startUs_;
    qsizetype width_ = 0;
    std::array<std::string, kTapSides> names_;
    TapOutput& output_;
    std::string line_;
};

QString BytesText(std::uint64_t count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("byte")
                                                             : QStringLiteral("bytes"));
}

// "Controller → Router: 120 bytes read, 120 written; Router → Controller: …", or in Listen
// "Controller: 120 bytes read; Router: 38 bytes read; nothing written".
QString CountsText(const Tap& tap) {
    const TapCounts counts = tap.counts();
    const TapOptions& options = tap.options();
    QStringList parts;
    for (int side = 0; side < kTapSides; ++side) {
        const QString& from = options.sides[side].name;
        const QString& to = options.sides[1 - side].name;
        parts << (options.mode == TapMode::Bridge
                      ? QStringLiteral("%1 \u2192 %2: %3 read, %4 written")
                            .arg(from, to, BytesText(counts.read[side]))
                            .arg(counts.written[side])
                      : QStringLiteral("%1: %2 read").arg(from, BytesText(counts.read[side])));
    }
    QString text = parts.join(QStringLiteral("; "));
    if (options.mode == TapMode::Listen) text += QStringLiteral("; nothing written");
    return text + QLatin1Char('.');
}

}  // namespace

void AddTapOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {kDevice,
         QStringLiteral("A side of the tap, given twice: first the controller's side, then the "
                        "router's. Any serial device by path, a pseudo-terminal included, a "
                        "serial device server on the network (tcp://HOST:PORT for a raw TCP "
                        "port, rfc2217://HOST:PORT for Telnet with the COM-port option), or the "
                        "name of a port in the ports file. The two must be different ports."),
         QStringLiteral("path")},
        {kSettings,
         QStringLiteral("The line settings of both sides, baud,parity,data bits,stop bits, as "
                        "send takes them; a named port keeps its own unless this is given. "
                        "Default: 9600,N,8,1."),
         QStringLiteral("settings"), QStringLiteral("9600,N,8,1")},
        {kSettingsB,
         QStringLiteral("The second side's own line settings, when they differ from the "
                        "first's."),
         QStringLiteral("settings")},
        {QStringLiteral("bridge"),
         QStringLiteral("Stand in the line: every chunk read from one side is written to the "
                        "other at once, unchanged and in order. Without it the tap listens: "
                        "nothing is ever written to either side, as with a monitoring Y-cable "
                        "that brings each direction to its own port.")},
        {QStringLiteral("protocol"),
         QStringLiteral("Read each direction with this protocol's frame reader, its id or short "
                        "name (see kvlrtr-cli protocols) in any case: each entry then ends in the "
                        "frames it completed and, for a frame that answers the other side, the "
                        "reply time. Without it the entries are shown as bytes."),
         QStringLiteral("id|name")},
        {kNames,
         QStringLiteral("The names of the two sides, joined by a comma. Default: "
                        "Controller,Router."),
         QStringLiteral("first,second"), QStringLiteral("Controller,Router")},
        {QStringLiteral("format"),
         QStringLiteral("text: one line per entry (bytes of one side that came within 20 ms of "
                        "each other) with its time, the side and an arrow (\u2192 from the "
                        "first side, \u2190 from the second), hex dump, glyphs and, with "
                        "--protocol, the frames read and the reply time (default); json: one "
                        "object per line, with --protocol one per frame read with the keys of "
                        "read (see kvlrtr-cli read --help) and side, time (its first byte's, "
                        "ISO 8601 in UTC to the microsecond) and reply_ms (milliseconds since "
                        "the other side's last frame ended, where this frame answers one); "
                        "without --protocol one per entry with side, time, bytes and reply_ms. "
                        "The banner and the counts go to standard error."),
         QStringLiteral("format"), QStringLiteral("text")},
        {QStringLiteral("timestamps"),
         QStringLiteral("For the text form: relative, each entry stamped with the milliseconds "
                        "since the start (default); wall, with the local time of day to the "
                        "microsecond."),
         QStringLiteral("relative|wall"), QStringLiteral("relative")},
        {QStringLiteral("capture"),
         QStringLiteral("Record every entry of both sides to this file as it happens: pcapng "
                        "(Wireshark, tshark: one interface per side with its name, device and "
                        "line settings, each packet inbound on the side it was read from) for a "
                        "name ending in .pcapng, text otherwise."),
         QStringLiteral("file")},
        {QStringLiteral("seconds"),
         QStringLiteral("Stop after this many seconds (fractions allowed) instead of at "
                        "Ctrl+C."),
         QStringLiteral("s")},
    });
}

void RejectRepeatedTapOptions(const QCommandLineParser& parser) {
    const qsizetype sides = parser.values(kDevice).size();
    if (sides > kTapSides) {
        UsageError(QStringLiteral("--device is given %1 times; tap takes it twice, once for "
                                  "each side")
                       .arg(sides));
    }
    RejectRepeatedOptionsExcept(parser, kDevice);
}

int RunTap(const QCommandLineParser& parser) {
    const TapRun run = ReadTapRun(parser);
    Tap tap;
    tap.setRetryAdvice(kRetryFromShell.toString());
    QEventLoop loop;
    QString stillOpening;  // the side a signal found still opening
    const SignalWatch interrupted([&] {
        for (int side = 0; side < kTapSides && stillOpening.isEmpty(); ++side) {
            if (tap.port(side).isOpening()) stillOpening = tap.sideLabel(side);
        }
        tap.stop();
    });
    // The capture is created before either side opens: one that cannot be written ends the
    // run before anything is read or passed on.
    if (parser.isSet(QStringLiteral("capture"))) {
        const QString why =
            tap.startRecording(parser.value(QStringLiteral("capture")), &run.options);
        if (!why.isEmpty()) throw CliFailure(kExitPort, why);
    }
    bool recording = parser.isSet(QStringLiteral("capture"));
    QObject::connect(&tap, &Tap::recordingFailed, [&recording](const QString& description) {
        recording = false;
        WriteNotice(description);
    });

    // A reader that stops reading holds up only the printing, never the line; standard output
    // that cannot be written at all ends the tap, and main reports it.
    TapOutput output([&tap] { QMetaObject::invokeMethod(&tap, &Tap::stop, Qt::QueuedConnection); });
    const std::int64_t startUs = WallClockMicroseconds();
    EntryPrinter printer(run, startUs, output);
    QObject::connect(
        &tap, &Tap::entryRead, &loop,
        [&](const LineEntry& entry, const TapReading& reading) { printer.print(entry, reading); });
    // At a stop, what a side's reader still held (a frame cut short, bytes of no frame) is read
    // after that side's last entry was printed.
    QObject::connect(
        &tap, &Tap::readingExtended, &loop,
        [&](const LineEntry& entry, const TapReading& extra) { printer.printHeld(entry, extra); });
    bool wasRunning = false;
    QTimer stopTimer;
    stopTimer.setSingleShot(true);
    stopTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stopTimer, &QTimer::timeout, &tap, &Tap::stop);
    QObject::connect(&tap, &Tap::started, &loop, [&] {
        wasRunning = true;
        const QString mode = run.options.mode == TapMode::Bridge ? QStringLiteral("bridging")
                                                                 : QStringLiteral("listening");
        const QString reading =
            run.protocol
                ? QStringLiteral(", reading %1 frames")
                      .arg(QLatin1String(run.protocol->name.data(),
                                         static_cast<qsizetype>(run.protocol->name.size())))
                : QString();
        const QString until = run.stopMs ? QStringLiteral("for %1 s").arg(*run.stopMs / 1000.0)
                                         : QStringLiteral("until interrupted (Ctrl+C)");
        WriteNotice(QStringLiteral("Tapping %1 and %2, %3%4, %5.")
                        .arg(tap.sideLabel(0), tap.sideLabel(1), mode, reading, until));
        if (run.stopMs) stopTimer.start(*run.stopMs);
    });
    std::optional<TapStop> stop;
    QObject::connect(&tap, &Tap::stopped, &loop, [&](const TapStop& why) {
        stop = why;
        loop.quit();
    });

    tap.start(run.options);
    loop.exec();

    output.finish();
    if (const std::uint64_t unprinted = output.unprinted()) {
        WriteWarning(QStringLiteral("%1 entries were not printed: standard output fell more than "
                                    "%2 MiB behind%3")
                         .arg(unprinted)
                         .arg(TapOutput::kMostWaiting >> 20)
                         .arg(recording ? QStringLiteral(" (the capture holds them)") : QString()));
    }
    const int signalNumber = interrupted.caught();
    if (!wasRunning && signalNumber && !(stop && stop->failed)) {
        throw CliFailure(
            ExitCodeForSignal(signalNumber),
            QStringLiteral("interrupted before the tap started: %1 was still opening")
                .arg(stillOpening.isEmpty() ? QStringLiteral("a side") : stillOpening));
    }
    if (wasRunning) WriteNotice(CountsText(tap));
    // Bytes the bridge read but could not pass on before it closed are never lost unsaid.
    if (stop && !stop->failed && !stop->description.isEmpty()) WriteWarning(stop->description);
    if (stop && stop->failed) throw SerialError(stop->kind, stop->description);
    return kExitOk;
}

}  // namespace kvl::cli
