// send and monitor: the commands that open a serial port, through the window's component.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "AnswerWatch.h"
#include "Batch.h"
#include "Cli.h"
#include "ControlBytes.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "Glyphs.h"
#include "HexDump.h"
#include "LineCapture.h"
#include "LineLog.h"
#include "Options.h"
#include "Output.h"
#include "PortOptions.h"
#include "SerialComm.h"
#include "SignalWatch.h"

namespace kvl::cli {

namespace {

constexpr int kLongestWaitSeconds = 86400;
constexpr int kSendTimeoutMs = 5000;
// The most send --hex takes: a frame copied from a log, or a burst to load a line.
constexpr std::size_t kMostTypedBytes = 64 * 1024;

// "    125 ms  " before each chunk that monitor prints.
std::string Stamp(qint64 ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%7lld ms  ", static_cast<long long>(ms));
    return text;
}

void AddCaptureOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("capture"),
                      QStringLiteral("Record every frame sent and every chunk received, with its "
                                     "time, to this file as it happens: pcapng (Wireshark, "
                                     "tshark) for a name ending in .pcapng, text otherwise."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("gap-ms"),
                      QStringLiteral("With --capture: received bytes that follow each other "
                                     "within this many milliseconds are one packet or line, "
                                     "stamped with its first byte's time, as the window's Line Log "
                                     "joins them (default 20; 0 records each read as it came)."),
                      QStringLiteral("ms")});
}

// The line log and its recording to the --capture file, when one is given. The file is
// created before the port opens: a capture that cannot be written ends the run (status 4)
// before anything goes on the line. A write that fails later stops the recording and says
// so on standard error; the command goes on.
class Capture {
  public:
    static constexpr int kLongestGapMs = 60'000;

    Capture(const QCommandLineParser& parser, SerialComm& comm) : recorder_(log_) {
        const bool gapGiven = parser.isSet(QStringLiteral("gap-ms"));
        if (!parser.isSet(QStringLiteral("capture"))) {
            if (gapGiven)
                UsageError(
                    QStringLiteral("--gap-ms joins what --capture records: give "
                                   "--capture FILE too"));
            return;
        }
        // One answer is one packet, however many reads brought it, up to what one packet holds.
        log_.setLongestEntry(LineLog::kLongestCapturedEntry);
        if (gapGiven) {
            log_.setJoinGapMs(ReadNumber(parser, QStringLiteral("gap-ms"), 0, kLongestGapMs));
        }
        const QString why = recorder_.start(parser.value(QStringLiteral("capture")));
        if (!why.isEmpty()) throw CliFailure(kExitPort, why);
        QObject::connect(&recorder_, &LineRecorder::failed,
                         [](const QString& description) { WriteNotice(description); });
        comm.setLineLog(&log_);
    }
    // Records the answer still being joined, before the port closes.
    ~Capture() { log_.flush(); }

  private:
    LineLog log_;
    LineRecorder recorder_;
};

// The bytes of send --hex, from the option or standard input, before the port opens.
ByteString ReadTypedBytes(const QCommandLineParser& parser) {
    const ByteString bytes = ReadAnswer(parser);
    if (bytes.empty()) {
        UsageError(QStringLiteral("--hex needs at least one byte, such as \"10 06\""));
    }
    if (bytes.size() > kMostTypedBytes) {
        UsageError(QStringLiteral("--hex gives %1 bytes; send takes at most %2 (64 KiB)")
                       .arg(bytes.size())
                       .arg(kMostTypedBytes));
    }
    return bytes;
}

// Waits until every byte of the frame has gone to the driver, turning the event loop meanwhile:
// a burst goes out at the line's pace, and Ctrl+C or SIGTERM (which quit `loop`) stops it at
// once, the rest unsent. A line that takes no byte for kSendTimeoutMs is a port failure; a
// port lost on the way returns, for the caller to report.
void WaitUntilSent(SerialComm& comm, QEventLoop& loop, const SignalWatch& watch,
                   std::size_t frameSize) {
    qint64 left = comm.bytesToWrite();
    QElapsedTimer sinceTaken;
    sinceTaken.start();
    QTimer look;  // the port tells no progress: its backlog is looked at every few ms
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        const qint64 now = comm.isOpen() ? comm.bytesToWrite() : 0;
        if (now < left) {
            left = now;
            sinceTaken.restart();
        }
        if (left == 0 || sinceTaken.elapsed() >= kSendTimeoutMs) loop.quit();
    });
    look.start();
    while (left > 0 && comm.isOpen() && !watch.caught() && sinceTaken.elapsed() < kSendTimeoutMs) {
        loop.exec();
    }
    look.stop();
    if (!comm.isOpen() || comm.bytesToWrite() == 0) return;
    if (const int signalNumber = watch.caught()) {
        const qint64 unsent = comm.bytesToWrite();
        comm.setIsOpen(false);
        throw CliFailure(ExitCodeForSignal(signalNumber),
                         QStringLiteral("interrupted while the bytes went out to %1: %2 of the "
                                        "%3 were not sent")
                             .arg(comm.portName())
                             .arg(unsent)
                             .arg(frameSize));
    }
    throw SerialError(SerialFault::Backlog,
                      QStringLiteral("%1 did not take the frame within %2 ms.")
                          .arg(comm.capitalizedPortName(), QString::number(kSendTimeoutMs)));
}

// Drops what waited on the line before a batch's next frame goes out (a late answer to the
// line before, a report the router sent unasked): it answers none of it. The capture still
// records it, as it was on the line.
void DropWaitingInput(SerialComm& comm) {
    QCoreApplication::processEvents();  // what the device holds, not only what was fetched
    comm.receivedText();
}

// Watches for the answer to `request`: to a Query, only the status of its destination.
AnswerWatch WatchFor(ProtocolId protocol, const FrameRequest* request) {
    AnswerWatch watch(protocol);
    if (request && request->op == Operation::Query) {
        watch.expectDestination(request->record.destinationNumber());
    }
    return watch;
}

JsonObject ReceivedJson(const std::string& time, const ByteString& bytes) {
    return JsonObject().text("direction", "received").text("time", time).bytes("bytes", bytes);
}

// What went out: a command's frame (request), DLE ACK (ack) or bytes as typed (neither).
void PrintSent(FrameFormat format, const std::optional<FrameRequest>& request, bool ack,
               const ByteString& frame) {
    switch (format) {
        case FrameFormat::Hex:
            WriteLine("sent: " + HexDump(frame));
            break;
        case FrameFormat::Text:
            WriteLine("sent: " + Cp437Utf8(frame));
            break;
        case FrameFormat::Json: {
            JsonObject sent;
            sent.text("direction", "sent");
            if (request) {
                sent = DescribeRequest(*request, std::move(sent));
            } else if (ack) {
                sent.text("op", "ack");
            }
            WriteLine(sent.bytes("bytes", frame).line());
            break;
        }
        case FrameFormat::Raw:
            break;  // only the answer goes to standard output
    }
}

void PrintReceived(FrameFormat format, const std::string& time, const ByteString& answer) {
    switch (format) {
        case FrameFormat::Hex:
            WriteLine("received: " + HexDump(answer));
            WriteLine("received text: " + Cp437Utf8(answer));
            break;
        case FrameFormat::Text:
            WriteLine("received: " + Cp437Utf8(answer));
            break;
        case FrameFormat::Json:
            WriteLine(ReceivedJson(time, answer).line());
            break;
        case FrameFormat::Raw:
            WriteBytes(answer);
            break;
    }
}

}  // namespace

void AddSendOptions(QCommandLineParser& parser) {
    AddFrameOptions(parser);
    AddPortOptions(parser);
    AddCaptureOption(parser);
    parser.addOptions({
        {QStringLiteral("read-ms"),
         QStringLiteral("After sending, print what comes back within this many milliseconds; "
                        "exit status 3 when nothing does (the frame was still sent). The wait "
                        "ends as soon as a complete answer is in: DLE ACK or DLE NAK on "
                        "pro-bell, the status answer to a Query on pesa-4 and pesa-6, of the "
                        "destination queried (--ack and --hex listen for the answer of "
                        "--protocol). The other protocols send no answer, so the whole time is "
                        "waited. Bytes that waited on the line before the frame went out are "
                        "printed too, but never end the wait."),
         QStringLiteral("ms")},
        {QStringLiteral("ack"),
         QStringLiteral("Send DLE ACK (10 06) instead of a frame; the frame options are not "
                        "used.")},
        {QStringLiteral("hex"),
         QStringLiteral("Send exactly these bytes, in hexadecimal such as \"10 02 41\", instead "
                        "of a frame (at most 64 KiB); --hex - reads the hex text from standard "
                        "input. The frame options are not used."),
         QStringLiteral("bytes")},
        {QStringLiteral("format"),
         QStringLiteral("hex: \"sent:\" and \"received:\" as the window's hex dump and "
                        "\"received text:\" as glyphs (default); text: \"sent:\" and "
                        "\"received:\" as code page 437 glyphs; raw: the answer's bytes alone, "
                        "as they came; json: one object per line, the frame with the keys "
                        "direction (\"sent\"), protocol, op, source, destination, levels, "
                        "source_label, destination_label, matrix and bytes (--ack: direction, "
                        "op \"ack\" and bytes; --hex: direction and bytes), then the answer with "
                        "direction (\"received\"), time (ISO 8601, UTC) and bytes."),
         QStringLiteral("format"), QStringLiteral("hex")},
        {QStringLiteral("batch"),
         QStringLiteral("Read one command a line from standard input as frame --batch does "
                        "(its frame options as words), send each on the port, opened once, "
                        "wait for its answer as --read-ms does, and print one line for each: "
                        "hex and text: \"sent:\" with the frame (hex dump or glyphs), a tab "
                        "and \"received:\" with the answer's hex dump; json: one object with "
                        "the frame's keys, bytes and, with --read-ms, answer. A bad line, or "
                        "one that got no answer within --read-ms, prints an empty line (json: "
                        "line, status, error) and its reason with its line number on standard "
                        "error, and the batch goes on; the exit status is 2 when a line was a "
                        "usage error, else 3 when a line gave no frame or no answer.")},
    });
}

namespace {

// send --batch: every line's frame on the one open port, each answer awaited before the next
// line is sent, so that an answer is never taken for the next command's.
int RunSendBatch(const QCommandLineParser& parser, FrameFormat format) {
    for (const QString& name : parser.optionNames()) {
        // No line takes these either: each line of a batch is a command's frame.
        if (name == QLatin1String("ack")) {
            UsageError(
                QStringLiteral("--ack sends DLE ACK alone: it is for a send without "
                               "--batch"));
        }
        if (name == QLatin1String("hex")) {
            UsageError(
                QStringLiteral("--hex sends the bytes given alone: it is for a send "
                               "without --batch"));
        }
        if (IsFrameOption(name)) {
            UsageError(QStringLiteral("--batch reads the frame options from each line of "
                                      "standard input, not --%1 on the command line")
                           .arg(name));
        }
    }
    if (format == FrameFormat::Raw) {
        UsageError(
            QStringLiteral("--batch prints one line a frame, which raw bytes cannot keep "
                           "apart: use --format hex, text or json"));
    }
    std::optional<int> readMs;
    if (parser.isSet(QStringLiteral("read-ms"))) {
        readMs = ReadNumber(parser, QStringLiteral("read-ms"), 0, kLongestWaitSeconds * 1000);
    }
    SerialComm comm;
    SetUpPort(parser, comm);
    QEventLoop loop;
    bool stopped = false;
    const SignalWatch interrupted([&] {
        stopped = true;
        loop.quit();
    });
    const Capture capture(parser, comm);
    OpenWatched(comm, loop, interrupted);
    QString lost;
    QObject::connect(&comm, &SerialComm::portLost, &loop, [&](const QString& description) {
        lost = description;
        loop.quit();
    });

    auto step = [&](const FrameRequest& request, const ByteString& frame) -> std::string {
        DropWaitingInput(comm);
        comm.sendText(frame, CommandNameText(request.op), request.protocol->id);
        WaitUntilSent(comm, loop, interrupted, frame.size());
        QElapsedTimer sinceSent;
        sinceSent.start();
        ByteString answer;
        if (readMs) {
            AnswerWatch watch = WatchFor(request.protocol->id, &request);
            auto hold = [&] {
                const ByteString chunk = comm.receivedText();
                answer += chunk;
                if (answer.size() > comm.receiveLimit())
                    answer.erase(0, answer.size() - comm.receiveLimit());
                if (watch.see(chunk)) loop.quit();
            };
            const QMetaObject::Connection arriving =
                QObject::connect(&comm, &SerialComm::bytesArrived, &loop, hold);
            QTimer deadline;
            deadline.setSingleShot(true);
            deadline.setTimerType(Qt::PreciseTimer);
            QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            deadline.start(static_cast<int>(std::max<qint64>(0, *readMs - sinceSent.elapsed())));
            hold();
            if (!stopped && lost.isEmpty() && !watch.answered()) loop.exec();
            deadline.stop();
            hold();
            QObject::disconnect(arriving);
        }
        if (!lost.isEmpty()) throw SerialError(SerialFault::LineLost, lost);
        if (readMs && answer.empty() && !stopped) {
            throw CliFailure(kExitNoFrame,
                             QStringLiteral("nothing came back from %1 within %2 ms; the frame "
                                            "was sent")
                                 .arg(comm.capitalizedPortName())
                                 .arg(*readMs));
        }
        if (format == FrameFormat::Json) {
            JsonObject line = DescribeRequest(request).bytes("bytes", frame);
            if (readMs) line.bytes("answer", answer);
            return line.line();
        }
        std::string line = "sent: " + FrameLine(format, request, frame);
        if (readMs) line += "\treceived: " + HexDump(answer);
        return line;
    };
    auto stop = [&] {
        if (const int signalNumber = interrupted.caught()) {
            comm.setIsOpen(false);
            throw CliFailure(ExitCodeForSignal(signalNumber),
                             QStringLiteral("interrupted: the batch was stopped"));
        }
    };
    const int status = RunBatch(format, step, stop);
    comm.setIsOpen(false);
    return status;
}

}  // namespace

int RunSend(const QCommandLineParser& parser) {
    const FrameFormat format = ReadFrameFormat(parser);
    if (parser.isSet(QStringLiteral("batch"))) return RunSendBatch(parser, format);
    const bool ack = parser.isSet(QStringLiteral("ack"));
    const bool typed = parser.isSet(QStringLiteral("hex"));
    if (ack && typed) UsageError(QStringLiteral("give either --ack or --hex BYTES, not both"));
    std::optional<FrameRequest> request;
    if (!ack && !typed) request = ReadFrameRequest(parser);
    ByteString frame(kDleAck);
    if (typed) frame = ReadTypedBytes(parser);
    std::optional<int> readMs;
    if (parser.isSet(QStringLiteral("read-ms"))) {
        readMs = ReadNumber(parser, QStringLiteral("read-ms"), 0, kLongestWaitSeconds * 1000);
    }
    // The protocol whose answer ends the wait; --ack and --hex read it from --protocol.
    const ProtocolId answering = !readMs   ? ProtocolId::None
                                 : request ? request->protocol->id
                                           : ReadProtocol(parser).id;
    SerialComm comm;
    SetUpPort(parser, comm);

    if (request) {
        const BuiltFrame built = BuildRequestedFrame(*request);
        if (!built.reason.isEmpty()) {
            throw CliFailure(
                kExitNoFrame,
                QStringLiteral("%1 not sent. %2.").arg(CommandNameText(request->op), built.reason));
        }
        frame = built.frame;
    }

    // Watched from before the port opens: Ctrl+C while it opens sends nothing, at any moment
    // later it closes the port, and one that comes before the wait for the answer has begun
    // still ends that wait.
    QEventLoop loop;
    bool stopped = false;
    const SignalWatch interrupted([&] {
        stopped = true;
        loop.quit();
    });
    const Capture capture(parser, comm);
    OpenWatched(comm, loop, interrupted);
    QString lost;
    // Raw bytes go out as they come, and the line is read only as fast as they can be
    // written: an answer of any length arrives whole.
    const bool streamed = readMs && format == FrameFormat::Raw;
    AnswerWatch watch = WatchFor(answering, request ? &*request : nullptr);
    // What waited on the line before the frame went out (bytes a device server sent while the
    // link was negotiated, the answer to a frame nobody waited for, a report sent unasked) is
    // printed with what comes back, but it answers none of it: it never ends the wait.
    bool sent = false;
    bool waiting = false;  // the wait for the answer has begun: an answer then ends it
    std::uint64_t streamedBytes = 0;
    auto passOn = [&] {
        const ByteString chunk = comm.receivedText();
        streamedBytes += chunk.size();
        WriteBytes(chunk);
        const bool answered = sent && watch.see(chunk);
        if (StandardOutputFailed() || (answered && waiting)) loop.quit();
    };
    if (streamed) QObject::connect(&comm, &SerialComm::bytesArrived, &loop, passOn);
    // Where an answer can end the wait, the bytes are fetched as they come so the frame reader
    // sees them; they are held as the port holds them, the newest receiveLimit() bytes.
    ByteString held;
    std::int64_t heldSinceUs = 0;  // when the held answer began to come
    std::uint64_t heldDropped = 0;
    auto hold = [&] {
        std::int64_t arrivedUs = 0;
        const ByteString chunk = comm.receivedText(&arrivedUs);
        heldDropped += comm.droppedBeforeFetch();
        if (chunk.empty()) return;
        if (held.empty() && heldDropped == 0) heldSinceUs = arrivedUs;
        held += chunk;
        if (held.size() > comm.receiveLimit()) {
            const std::size_t excess = held.size() - comm.receiveLimit();
            held.erase(0, excess);
            heldDropped += excess;
        }
        if (sent && watch.see(chunk) && waiting) loop.quit();
    };
    const bool holding = readMs && !streamed && watch.watching();
    if (holding) QObject::connect(&comm, &SerialComm::bytesArrived, &loop, hold);
    QObject::connect(&comm, &SerialComm::portLost, &loop, [&](const QString& description) {
        lost = description;
        loop.quit();
    });
    QCoreApplication::processEvents();  // what the device holds, fetched before the frame
    if (streamed) passOn();
    if (holding) hold();
    sent = true;
    if (request) {
        comm.sendText(frame, CommandNameText(request->op), request->protocol->id);
    } else if (ack) {
        comm.sendText(frame, QStringLiteral("Ack"));
    } else {
        comm.sendText(frame);  // bytes as typed: no command
    }
    WaitUntilSent(comm, loop, interrupted, frame.size());
    QElapsedTimer sinceSent;
    sinceSent.start();
    // A device server that refuses the link closes it right after the first frame: the frame
    // is reported sent only once that moment passed.
    if (const int refusalMs = comm.refusalWindowMs(); refusalMs > 0 && !stopped) {
        QTimer moment;
        moment.setSingleShot(true);
        QObject::connect(&moment, &QTimer::timeout, &loop, &QEventLoop::quit);
        moment.start(refusalMs);
        loop.exec();
    }
    if (!lost.isEmpty()) throw SerialError(SerialFault::LineLost, lost);
    PrintSent(format, request, ack, frame);

    if (readMs) {
        const auto rest = std::max<qint64>(0, *readMs - sinceSent.elapsed());
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(static_cast<int>(rest));
        waiting = true;
        if (streamed) passOn();  // what came before the wait began may be the whole answer
        if (holding) hold();
        if (!stopped && !StandardOutputFailed() && !watch.answered()) loop.exec();
        deadline.stop();
        ByteString answer;
        if (streamed) {
            passOn();
        } else {
            std::int64_t firstArrivalUs = 0;  // when the answer began to come
            std::uint64_t dropped = 0;
            if (holding) {
                hold();
                answer = std::move(held);
                firstArrivalUs = heldSinceUs;
                dropped = heldDropped;
            } else {
                answer = comm.receivedText(&firstArrivalUs);
                dropped = comm.droppedBeforeFetch();
            }
            if (!answer.empty()) PrintReceived(format, IsoTimeUtc(firstArrivalUs), answer);
            // Printed whole, an answer is held whole; past that bound its oldest bytes go.
            if (dropped) {
                WriteWarning(QStringLiteral("the answer was longer than the %1 MiB printed: its "
                                            "first %2 bytes are not shown (--format raw passes "
                                            "on every byte)")
                                 .arg(comm.receiveLimit() >> 20)
                                 .arg(dropped));
            }
        }
        if (!lost.isEmpty()) throw SerialError(SerialFault::LineLost, lost);
        if (answer.empty() && streamedBytes == 0) {
            const QString when = stopped ? QStringLiteral("before the wait was stopped")
                                         : QStringLiteral("within %1 ms").arg(*readMs);
            throw CliFailure(kExitNoFrame,
                             QStringLiteral("nothing came back from %1 %2; the frame was sent")
                                 .arg(comm.capitalizedPortName(), when));
        }
    }
    comm.setIsOpen(false);
    return kExitOk;
}

void AddMonitorOptions(QCommandLineParser& parser) {
    AddPortOptions(parser);
    AddCaptureOption(parser);
    parser.addOptions({
        {QStringLiteral("seconds"),
         QStringLiteral("Stop after this many seconds (fractions allowed) instead of at "
                        "Ctrl+C."),
         QStringLiteral("s")},
        {QStringLiteral("format"),
         QStringLiteral("hex: each chunk as milliseconds since the start, hex dump and glyphs "
                        "(default); json: one object per chunk with the keys direction "
                        "(\"received\"), time (ISO 8601, UTC) and bytes (two-digit hex, single "
                        "spaces), the banner on standard error."),
         QStringLiteral("format"), QStringLiteral("hex")},
        {QStringLiteral("timestamps"),
         QStringLiteral("relative: each chunk stamped with the milliseconds since the start "
                        "(default); wall: with the local time of day, ISO 8601 to the "
                        "millisecond."),
         QStringLiteral("relative|wall"), QStringLiteral("relative")},
    });
}

int RunMonitor(const QCommandLineParser& parser) {
    const bool json =
        ReadChoice(parser, QStringLiteral("format"),
                   {QStringLiteral("hex"), QStringLiteral("json")}) == QLatin1String("json");
    const bool wallClock =
        ReadChoice(parser, QStringLiteral("timestamps"),
                   {QStringLiteral("relative"), QStringLiteral("wall")}) == QLatin1String("wall");
    std::optional<int> stopMs;
    if (parser.isSet(QStringLiteral("seconds"))) {
        stopMs = ReadSecondsAsMs(parser, QStringLiteral("seconds"), kLongestWaitSeconds);
    }
    SerialComm comm;
    SetUpPort(parser, comm);
    QEventLoop loop;
    const SignalWatch interrupted([&] { loop.quit(); });
    const Capture capture(parser, comm);
    // The watch starts as the port opens: bytes that a device server sends while the link is
    // negotiated are stamped with the time they came.
    const std::int64_t startUs = WallClockMicroseconds();
    OpenWatched(comm, loop, interrupted);

    QString lost;
    std::string line;  // kept between chunks: a busy line reuses its room
    auto printChunk = [&] {
        std::int64_t arrivedUs = 0;
        const ByteString chunk = comm.receivedText(&arrivedUs);
        if (chunk.empty()) return;
        if (json) {
            WriteLine(ReceivedJson(IsoTimeUtc(arrivedUs), chunk).line());
        } else {
            line.assign(wallClock ? IsoTime(arrivedUs).toStdString() + "  "
                                  : Stamp(std::max<std::int64_t>(0, arrivedUs - startUs) / 1000));
            AppendHexDump(line, chunk);
            line += "| ";
            AppendCp437Utf8(line, chunk);
            line += '\n';
            WriteBytes(line);  // one write a chunk
        }
        // A full disk or a closed file ends the watch; main reports it.
        if (StandardOutputFailed()) loop.quit();
    };
    QObject::connect(&comm, &SerialComm::bytesArrived, &loop, printChunk);
    QObject::connect(&comm, &SerialComm::portLost, &loop, [&](const QString& description) {
        lost = description;
        loop.quit();
    });
    if (stopMs) QTimer::singleShot(*stopMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);

    const QString until = stopMs ? QStringLiteral("for %1 s").arg(*stopMs / 1000.0)
                                 : QStringLiteral("until interrupted (Ctrl+C)");
    const QString banner = QStringLiteral("Watching %1 %2.").arg(comm.portWithSettings(), until);
    WriteNotice(banner);  // standard output holds the data only
    printChunk();         // what came while the port opened
    if (!StandardOutputFailed()) loop.exec();

    printChunk();
    comm.setIsOpen(false);
    if (!lost.isEmpty()) throw SerialError(SerialFault::LineLost, lost);
    return kExitOk;
}

}  // namespace kvl::cli
