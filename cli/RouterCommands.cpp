// read and simulate: the commands that read frames back, and the router on the desk.
#include <QCommandLineParser>
#include <QEventLoop>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Cli.h"
#include "Dispatch.h"
#include "FrameDescription.h"
#include "FrameReader.h"
#include "FrameRows.h"
#include "HexDump.h"
#include "Json.h"
#include "Options.h"
#include "Output.h"
#include "PortOptions.h"
#include "RouterModel.h"
#include "SerialComm.h"
#include "SignalWatch.h"
#include "SimulatedLine.h"

namespace kvl::cli {

namespace {

// Given once for each fault.
const QString kFaultOption = QStringLiteral("fault");

// --protocol for the commands that read frames: every protocol with a codec.
void AddReadingProtocolOption(QCommandLineParser& parser, bool offerAuto = false) {
    // offerAuto changes the help texts and nothing else. RunRead asks ReadsThroughIdentify before
    // it reads a protocol; RunSimulate has no such step and leaves the offer out.
    parser.addOption({QStringLiteral("protocol"),
                      QStringLiteral("The protocol of the frames, required: its id or short name "
                                     "(see kvlrtr-cli protocols), in any case.") +
                          (offerAuto ? QStringLiteral(" auto: the protocol that reads the most "
                                                      "of the bytes cleanly (see kvlrtr-cli "
                                                      "identify), named on standard error.")
                                     : QString()),
                      offerAuto ? QStringLiteral("id|name|auto") : QStringLiteral("id|name")});
}

// Two borrowed pointers, neither owned here. ReadReadingProtocol returns them only after checking
// that there is a codec, so its callers dereference both without a test.
struct Reading {
    const ProtocolInfo* protocol;
    const kvl::FrameSyntax* frames;
};

// There is no default protocol: a missing option and a protocol without a codec are both usage
// errors, raised before any input is read or line opened.
Reading ReadReadingProtocol(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("protocol"))) {
        UsageError(
            QStringLiteral("--protocol is required: give the protocol of the frames, such "
                           "as pesa-4 or pro-bell (kvlrtr-cli protocols lists them)"));
    }
    const ProtocolInfo& protocol = ReadProtocol(parser);
    const kvl::FrameSyntax* frames = FramesOf(protocol.id);
    if (!frames) {
        // The caption is passed with its length, so it need not end in a null character.
        UsageError(QStringLiteral("%1 has no frames to read: it has no codec")
                       .arg(QLatin1String(protocol.caption.data(),
                                          static_cast<qsizetype>(protocol.caption.size()))));
    }
    return {&protocol, frames};
}

void AddTextOrJsonOption(QCommandLineParser& parser, const QString& jsonKeys) {
    AddTextOrJsonFormatOption(
        parser, QStringLiteral("one line per frame in words, then its bytes in hex"), jsonKeys);
}

// Help text kept by hand: a key added to or dropped from the JSON rows has to be changed here too.
// read adds the capture keys after it, simulate its outcome and answer.
constexpr const char* kFrameKeys =
    "protocol (the short name), op (take, lock, unlock, query, ack, nak, status, or other for a "
    "well-formed frame of a command this program does not build), command and fields (an other "
    "frame's command and its fields as text), source, "
    "destination (1 to 1024), levels (a list of level numbers 1 to 8), sources (a status "
    "answer's source on each of those levels), source_label, destination_label, matrix, bytes "
    "(two-digit hex, single spaces), extra_fields (the fields a known command carries beyond "
    "those this program sends) and damaged (why the frame failed a check, or why the "
    "bytes belong to no frame), each only where the frame carries it";

}  // namespace

void AddReadOptions(QCommandLineParser& parser) {
    AddReadingProtocolOption(parser, true);
    AddHexAnswerOption(parser);
    AddCaptureOptions(parser);
    AddTextOrJsonOption(parser, QLatin1String(kFrameKeys) + QLatin1String(kCaptureRowKeys));
}

// Standard input is read as it comes, so that a pipe from a live line shows each frame at once,
// and handed to the reader in pieces of at most this size, whatever a read brings.
constexpr std::size_t kReadSlice = 4096;
// The most read takes from standard input at a time: its rows go out in one write.
constexpr std::size_t kReadChunk = 16 * kReadSlice;

// Feeds the bytes of --hex or standard input to one FrameReader and prints a row for each frame it
// gives back. The reader lives across slices and chunks, and finish is called once the input ends.
// A single frame that is not clean makes the exit code kExitNoFrame, however many good ones
// surround it.
int RunRead(const QCommandLineParser& parser) {
    if (ReadsThroughIdentify(parser)) return RunReadIdentified(parser);
    const bool json = ReadJsonFormat(parser);
    const Reading reading = ReadReadingProtocol(parser);
    FrameReader reader(*reading.frames);
    std::vector<ReadFrame> frames;
    RowBuffer rows;  // one chunk's rows, written at once; its room is kept for the next
    bool damaged = false;
    auto take = [&] {
        for (const ReadFrame& frame : frames) {
            // Once set, it stays set: later clean frames do not clear it.
            damaged = damaged || !frame.clean();
            if (json) {
                AppendOpenFrameJson(rows, *reading.protocol, frame);
                // AppendOpenFrameJson leaves the object open, so the closing brace is added here.
                rows.append("}\n");
            } else {
                AppendFrameText(rows, frame);
                rows.append("\n");
            }
        }
        // Emptied after each slice, or the next call would print the same frames again. The vector
        // keeps its room.
        frames.clear();
    };
    // Reads a chunk in slices as a line would bring them, and writes its rows.
    auto readChunk = [&](std::string_view chunk) {
        // A chunk of 10000 bytes is fed as 4096, 4096 and 1808; substr shortens the last slice by
        // itself.
        for (std::size_t at = 0; at < chunk.size(); at += kReadSlice) {
            reader.feed(chunk.substr(at, kReadSlice), frames);
            take();
        }
        WriteBytes(rows.text());
        rows.clear();
        // False tells the caller to stop, so a closed output ends the command instead of leaving
        // it reading an endless pipe.
        return !StandardOutputFailed();
    };
    if (parser.isSet(QStringLiteral("hex"))) {
        // The frames of a long answer are printed a chunk at a time rather than all held
        // until its end.
        const ByteString bytes = ReadAnswer(parser);
        // A view into bytes, which must therefore live until the loop is done.
        const std::string_view all(bytes);
        for (std::size_t at = 0; at < all.size(); at += kReadChunk) {
            if (!readChunk(all.substr(at, kReadChunk))) return kExitOutput;
        }
    } else {
        std::vector<char> buffer(kReadChunk);
        for (;;) {
            // read returns what is there, up to 65536 bytes, without waiting for the buffer to
            // fill, so a short burst from a live line is handled at once.
            const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            // A signal interrupted the call before any data came; nothing is lost by asking again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // The frames of what came before the failure are printed first.
                const int error = errno;
                // errno was saved first because the calls from here on may change it before it is
                // reported.
                reader.finish(frames);
                take();
                WriteBytes(rows.text());
                // The code below relies on this not returning: a negative n would turn into a huge
                // length in the cast.
                StandardInputFailed(error);
            }
            // Zero is the end of the input, not a pause in it.
            if (n == 0) break;
            if (!readChunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
                return kExitOutput;
            }
        }
    }
    // Brings out what the reader still holds, such as a frame cut short by the end of the input.
    // This has to come before the return, since that last row can still set damaged.
    reader.finish(frames);
    take();
    WriteBytes(rows.text());
    return damaged ? kExitNoFrame : kExitOk;
}

void AddSimulateOptions(QCommandLineParser& parser) {
    AddReadingProtocolOption(parser);
    // The limits quoted for --delay-ms and --seed are the same constants that RunSimulate and
    // ReadFaults check against, so help and check move together.
    parser.addOptions({
        {QStringLiteral("device"),
         QStringLiteral("The serial device the router listens on, such as /dev/ttyUSB0."),
         QStringLiteral("path")},
        {QStringLiteral("pty"),
         QStringLiteral("Make a pseudo-terminal pair and listen on it; the first line of standard "
                        "output is the device to open (in the window, with kvlrtr-cli send "
                        "--device, or any program).")},
        {QStringLiteral("settings"),
         QStringLiteral("Line settings for --device, such as 9600,N,8,1. Default: 9600,N,8,1."),
         QStringLiteral("settings"), QStringLiteral("9600,N,8,1")},
        {kFaultOption,
         QStringLiteral("A fault for a crosspoint test to find; give it again for more. "
                        "stuck=DEST:LEVEL: that crosspoint ignores takes and keeps its source. "
                        "wrong=DEST:LEVEL:SOURCE: the Pesa status answer reports SOURCE there. "
                        "drop=PERCENT: that share of frames is never heard (not acted on, not "
                        "answered). nak=PERCENT (pro-bell): that share of good frames is "
                        "answered DLE NAK and not acted on."),
         QStringLiteral("kind=value")},
        {QStringLiteral("delay-ms"),
         QStringLiteral("Send each answer this many milliseconds after its frame, 0 to %1; the "
                        "crosspoints switch at once. Default: 0.")
             .arg(SimulatedRouter::kLongestAnswerDelayMs),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("seed"),
         QStringLiteral("The seed of the drop and nak draws, 0 to %1: the same seed strikes the "
                        "same frames. Default: %2.")
             .arg(std::numeric_limits<int>::max())
             .arg(kDefaultFaultSeed),
         QStringLiteral("n"), QString::number(kDefaultFaultSeed)},
    });
    AddTextOrJsonOption(parser, QLatin1String(kFrameKeys) +
                                    QStringLiteral(", then outcome (what the router did) and "
                                                   "answer (the bytes it sent back, if any)"));
}

namespace {

// Each --fault adds to the same RouterFaults in the order given, so --fault stuck=3:1 --fault
// drop=10 sets both. AddFault answers with an empty text when it accepts one, and otherwise with
// the reason, which becomes the usage error.
RouterFaults ReadFaults(const QCommandLineParser& parser, ProtocolId protocol) {
    RouterFaults faults;
    for (const QString& text : parser.values(kFaultOption)) {
        const std::string why = AddFault(faults, text.toStdString());
        if (!why.empty()) UsageError(QStringLiteral("--fault ") + QString::fromStdString(why));
    }
    // Tested after the loop, on the collected result. A share of 0 asks for no NAK and passes with
    // any protocol.
    if (faults.nakPercent && protocol != ProtocolId::ProBell) {
        UsageError(QStringLiteral("--fault nak=%1 needs --protocol pro-bell: no other protocol "
                                  "answers DLE NAK")
                       .arg(faults.nakPercent));
    }
    // The range starts at 0 and ends at the largest int, so the cast to 32 unsigned bits changes
    // no value.
    faults.seed = static_cast<std::uint32_t>(
        ReadNumber(parser, QStringLiteral("seed"), 0, std::numeric_limits<int>::max()));
    return faults;
}

}  // namespace

// --fault is exempt because ReadFaults collects all its values; any other option may be given just
// once.
void RejectRepeatedSimulateOptions(const QCommandLineParser& parser) {
    RejectRepeatedOptionsExcept(parser, kFaultOption);
}

// Checks every option, opens the line, attaches the router, and then lets the event loop drive
// everything until a signal, a lost line or a failed output ends it.
int RunSimulate(const QCommandLineParser& parser) {
    const bool json = ReadJsonFormat(parser);
    const Reading reading = ReadReadingProtocol(parser);
    const bool pty = parser.isSet(QStringLiteral("pty"));
    // The two are equal when both are given or neither is, so one comparison refuses both cases.
    if (pty == parser.isSet(QStringLiteral("device"))) {
        UsageError(QStringLiteral("give --device PATH or --pty, one of them"));
    }
    // Faults and delay are read before a line is opened, so a mistake in them leaves no device or
    // pseudo-terminal behind.
    const RouterFaults faults = ReadFaults(parser, reading.protocol->id);
    const int delayMs =
        ReadNumber(parser, QStringLiteral("delay-ms"), 0, SimulatedRouter::kLongestAnswerDelayMs);

    SimulatedRouter router(reading.protocol->id);
    router.setFaults(faults);
    router.setAnswerDelay(delayMs);
    std::unique_ptr<RouterLine> line;
    if (pty) {
        line = OpenPseudoTerminalLine();
    } else {
        // The device is passed on as typed, with no lookup in the ports file. --settings is used
        // in this branch only and has no effect with --pty.
        line = OpenSerialLine(parser.value(QStringLiteral("device")),
                              CanonicalSettings(parser.value(QStringLiteral("settings"))),
                              kRetryFromShell.toString());
    }
    QEventLoop loop;
    QString lost;
    // Called for each frame the router reports. An answer is shown only when there is one; the
    // delay is added to the text form alone, such as "after 250 ms", and left out when it is 0.
    router.setReport([&](const ReadFrame& frame, const RouterReply& reply) {
        if (json) {
            JsonObject object = FrameJson(*reading.protocol, frame);
            object.text("outcome", reply.outcome);
            if (!reply.answer.empty()) object.bytes("answer", reply.answer);
            WriteLine(object.line());
        } else {
            std::string text = FrameText(frame) + "  -> " + reply.outcome;
            if (!reply.answer.empty()) {
                text += ", answered [" + HexBytes(reply.answer) + "]";
                if (delayMs) text += " after " + std::to_string(delayMs) + " ms";
            }
            WriteLine(text);
        }
        // With nobody left to read the rows, the simulation stops.
        if (StandardOutputFailed()) loop.quit();
    });
    // Keeps the reason and quits rather than throwing, because an exception must not pass through
    // Qt's event loop. The error is thrown once exec has returned.
    router.attach(*line, [&](const QString& why) {
        lost = why;
        loop.quit();
    });
    // Told only after attach, so a program that opens the device on reading its path finds the
    // router already on the line. The path is a bare line even when the frame rows are JSON.
    if (pty) {
        WriteLine(line->devicePath());
    } else {
        WriteNotice(
            QStringLiteral("Simulated %1 router listening on %2.")
                .arg(QLatin1String(reading.protocol->caption.data(),
                                   static_cast<qsizetype>(reading.protocol->caption.size())),
                     line->devicePath()));
    }
    if (const QString told = FaultsAndDelayText(faults, delayMs); !told.isEmpty()) {
        WriteNotice(QStringLiteral("Simulated router with ") + told + QLatin1Char('.'));
    }
    // Must stay a named object so that it watches for as long as the loop runs. Being declared
    // after the loop, it is destroyed before the loop its callback uses.
    const SignalWatch interrupted([&] { loop.quit(); });
    // A failed write of the device path is caught here, since a quit before exec would be
    // forgotten when exec starts.
    if (!StandardOutputFailed()) loop.exec();
    // Runs however the loop ended, while the line and the variables held by the callbacks still
    // exist, and before a lost line is thrown.
    router.finish();
    if (!lost.isEmpty()) throw SerialError(SerialFault::LineLost, lost);
    // A signal is the ordinary way to end the simulation, so it counts as success here, whereas
    // OpenWatched turns one into a failure.
    return kExitOk;
}

}  // namespace kvl::cli
