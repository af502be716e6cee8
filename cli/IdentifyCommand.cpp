// identify, read --protocol auto and read --capture: which protocol a line speaks, and the
// frames of a line read back from a capture file.
#include <QCommandLineParser>
#include <QDateTime>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CaptureInput.h"
#include "Cli.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "FrameRows.h"
#include "HexDump.h"
#include "Identify.h"
#include "Json.h"
#include "Options.h"
#include "Output.h"

namespace kvl::cli {

namespace {

// Shared by the option's definition and its lookups, so that the two cannot drift apart.
const QString kCapture = QStringLiteral("capture");
const QString kTcpPort = QStringLiteral("tcp-port");

// read --protocol auto decides on this much of the input (or all of it, when less comes).
constexpr std::size_t kIdentifyPrefix = std::size_t{64} << 10;

// The caption is passed with its length because a string view need not end in a null character.
QString Caption(const ProtocolInfo& protocol) {
    return QString::fromLatin1(protocol.caption.data(),
                               static_cast<qsizetype>(protocol.caption.size()));
}

// "2026-12-22T05:23:45.123456Z": a capture's time in UTC to the microsecond it was stamped with.
std::string CaptureTime(std::int64_t timeUs) {
    // The microseconds within the millisecond, brought into 0 to 999 for times before 1970 too,
    // where % alone gives a negative rest. For -1 it is 999, and (-1 - 999) / 1000 is -1 ms, which
    // prints as 23:59:59.999 followed by 999Z. Taking micro off first also makes the division
    // exact.
    const std::int64_t micro = ((timeUs % 1000) + 1000) % 1000;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch((timeUs - micro) / 1000, Qt::UTC);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%03dZ", static_cast<int>(micro));
    // Qt's format stops at milliseconds, so the last three digits and the Z are added by hand: 1
    // us gives .000 and then 001Z.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + tail;
}

// Gives the command's input to `chunk`, a piece at a time: the --capture file, --hex, or the raw
// bytes on standard input (one stream, no time, no direction). Returns why a capture stopped
// short, or an empty text.
QString ForEachInput(const QCommandLineParser& parser,
                     const std::function<void(const CaptureChunk&)>& chunk) {
    // The sources are tried in a fixed order: capture, --hex, then standard input. The checks rely
    // on UsageError not returning.
    if (parser.isSet(kCapture)) {
        if (parser.isSet(QStringLiteral("hex"))) {
            UsageError(QStringLiteral("give --capture FILE or --hex, not both"));
        }
        CaptureOptions options;
        if (parser.isSet(kTcpPort)) options.tcpPort = ReadNumber(parser, kTcpPort, 1, 65535);
        return ReadCapture(parser.value(kCapture), options, chunk);
    }
    if (parser.isSet(kTcpPort)) {
        UsageError(
            QStringLiteral("--tcp-port chooses a connection in a --capture file; give "
                           "--capture FILE too"));
    }
    // The whole answer arrives as a single chunk. It is a view into bytes, valid only during the
    // call, so a receiver that wants to keep it must copy it.
    if (parser.isSet(QStringLiteral("hex"))) {
        const ByteString bytes = ReadAnswer(parser);
        chunk(CaptureChunk{0, 0, CaptureDirection::Unknown, std::string_view(bytes)});
        return {};
    }
    // Static, so that 256 KiB do not sit on the stack. Each read overwrites it, which ends the
    // life of the view given with the chunk before.
    static char buffer[256 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A signal that interrupts the read is no error and no end of input, so the read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // Must not return: n is negative here and would become a huge length below.
        if (n < 0) StandardInputFailed(errno);
        if (n == 0) break;
        chunk(CaptureChunk{0, 0, CaptureDirection::Unknown,
                           std::string_view(buffer, static_cast<std::size_t>(n))});
        // Without this check an endless input would be read on after its rows can no longer be
        // written. The text returned is empty all the same, so callers ask StandardOutputFailed
        // themselves.
        if (StandardOutputFailed()) break;
    }
    return {};
}

// One scorer per stream of the input: a frame never runs from one direction into the other.
class StreamScores {
  public:
    // The scorer of a stream is made at its first chunk and keeps its state from then on, so a
    // frame may be split over several chunks of the same stream.
    void feed(const CaptureChunk& chunk) {
        auto& scorer = scorers_[chunk.stream];
        if (!scorer) scorer = std::make_unique<ProtocolScorer>();
        scorer->feed(chunk.bytes);
    }
    // Ends every scorer and adds them into a fresh total. Call it once, after the last feed,
    // because the scorers are finished by it.
    std::vector<ProtocolScore> ranking() {
        ProtocolScorer total;
        for (auto& [stream, scorer] : scorers_) {
            scorer->finish();
            total.add(*scorer);
        }
        return total.ranking();
    }

  private:
    std::map<int, std::unique_ptr<ProtocolScorer>> scorers_;
};

std::string ShareText(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", share);
    return text;
}

// The lookup is used without a null check, so each twin's id has to be in the protocol table.
std::vector<std::string> TwinNames(const ProtocolScore& score) {
    std::vector<std::string> names;
    for (ProtocolId twin : score.twins) names.emplace_back(FindProtocol(twin)->name);
    return names;
}

// "pesa-4  share 0.982  frames 120  damaged 0  twins pesa-6".
std::string ScoreText(const ProtocolScore& score) {
    // Room for the longest numbers: 14 for the name, 7 + 5 for the share, 9 + 20 for frames and 10
    // + 20 for damaged make 85 characters and the null. The twins, whose number is open, are added
    // to the string afterwards.
    char head[96];
    std::snprintf(head, sizeof head, "%-14s share %s  frames %zu  damaged %zu",
                  std::string(FindProtocol(score.id)->name).c_str(),
                  ShareText(score.share()).c_str(), score.frames, score.damaged);
    std::string text = head;
    const std::vector<std::string> twins = TwinNames(score);
    // The first twin brings the label, the others a comma; without twins the row ends after the
    // damaged count.
    for (std::size_t i = 0; i < twins.size(); ++i) text += (i == 0 ? "  twins " : ",") + twins[i];
    return text;
}

JsonObject ScoreJson(const ProtocolScore& score) {
    JsonObject object;
    object.text("protocol", FindProtocol(score.id)->name);
    object.json("share", ShareText(score.share()));
    object.number("frames", static_cast<long long>(score.frames));
    object.number("damaged", static_cast<long long>(score.damaged));
    // The key is left out when there are no twins, as the --format help promises.
    if (!score.twins.empty()) object.texts("twins", TwinNames(score));
    return object;
}

// Why the best score names no protocol.
QString NoProtocol(const std::vector<ProtocolScore>& ranking) {
    // The empty check comes first because front() needs an element. The cases then run from no
    // bytes, through no clean frame, to a best score that is too weak, so the last message has
    // real numbers to show, such as 41.3 % for a share of 0.4127.
    if (ranking.empty() || ranking.front().totalBytes() == 0) {
        return QStringLiteral("no protocol: there are no bytes to read");
    }
    const ProtocolScore& best = ranking.front();
    if (best.frames == 0) {
        return QStringLiteral("no protocol: no reader finds a clean frame in the %1 bytes")
            .arg(best.totalBytes());
    }
    return QStringLiteral(
               "no protocol: the best, %1, reads only %2 % of the %3 bytes cleanly "
               "(%4 clean frames, %5 damaged)")
        .arg(QLatin1String(FindProtocol(best.id)->name.data(),
                           static_cast<qsizetype>(FindProtocol(best.id)->name.size())))
        .arg(best.share() * 100, 0, 'f', 1)
        .arg(best.totalBytes())
        .arg(best.frames)
        .arg(best.damaged);
}

// Reads each stream of the input with one protocol's reader and prints a row per frame, stamped
// with the time of the packet its first byte came in where the input is a capture.
class StreamRows {
  public:
    // FramesOf is dereferenced at once, so the protocol must have a frame syntax;
    // RunReadIdentified checks this for a named protocol. The protocol and the syntax are kept as
    // references and must outlive this object.
    StreamRows(const ProtocolInfo& protocol, bool json, bool captured)
        : protocol_(protocol), format_(*FramesOf(protocol.id)), json_(json), captured_(captured) {}

    void feed(const CaptureChunk& chunk) {
        Stream& stream = stream_(chunk);
        // The packet is noted at the stream's offset before its bytes are counted: packets of 10
        // and 10 bytes are noted at 0 and 10. The reader may return a frame only some chunks
        // later, and print finds its time through these offsets.
        stream.times.push_back({stream.fed, chunk.timeUs});
        stream.fed += chunk.bytes.size();
        stream.reader.feed(chunk.bytes, frames_);
        print(stream);
    }
    // Call once after the last chunk: the readers then give up what they still held, such as an
    // unfinished frame. Streams come out in the order of their numbers, not of their times.
    void finish() {
        for (auto& [number, stream] : streams_) {
            stream->reader.finish(frames_);
            print(*stream);
        }
    }
    bool damaged() const { return damaged_; }

  private:
    // What one stream needs between chunks. fed and printed are byte offsets from the stream's
    // start: what went into the reader and what came out of it as rows. times holds the offset and
    // the capture time of packets that rows may still need.
    struct Stream {
        explicit Stream(const kvl::FrameSyntax& format) : reader(format) {}
        FrameReader reader;
        CaptureDirection direction = CaptureDirection::Unknown;
        std::deque<std::pair<std::uint64_t, std::int64_t>> times;  // where each packet began
        std::uint64_t fed = 0;
        std::uint64_t printed = 0;
    };

    Stream& stream_(const CaptureChunk& chunk) {
        auto& stream = streams_[chunk.stream];
        if (!stream) {
            stream = std::make_unique<Stream>(format_);
            // Taken from the stream's first chunk and not looked at again, so a stream has one
            // direction throughout.
            stream->direction = chunk.direction;
        }
        return *stream;
    }

    void print(Stream& stream) {
        for (const ReadFrame& frame : frames_) {
            // Once set it stays set, over all streams, and decides the exit status at the end.
            damaged_ = damaged_ || !frame.clean();
            // printed is the offset of this frame's first byte. Packets are dropped while the next
            // one begins at or before it. With packets at 0 and 10, a frame of 15 bytes takes the
            // first time; the frame after it starts at 15, and as 10 <= 15 it takes the second.
            // The last packet is kept, as later frames may still begin in it.
            while (stream.times.size() > 1 && stream.times[1].first <= stream.printed) {
                stream.times.pop_front();
            }
            const std::int64_t timeUs = stream.times.empty() ? 0 : stream.times.front().second;
            // Moved on only after the time was looked up, and for damaged and unframed bytes too.
            // The times stay right only while the reader hands back every byte in exactly one
            // frame.
            stream.printed += frame.bytes.size();
            if (json_) {
                AppendOpenFrameJson(rows_, protocol_, frame);
                if (captured_) {
                    rows_.append(",\"time\":\"");
                    rows_.append(CaptureTime(timeUs));
                    rows_.append("\"");
                    // The key is missing when the capture does not tell the direction; the text
                    // row below keeps its column instead.
                    if (stream.direction != CaptureDirection::Unknown) {
                        rows_.append(",\"direction\":");
                        rows_.append(JsonString(DirectionName(stream.direction)));
                    }
                }
                rows_.append("}\n");
            } else {
                if (captured_) {
                    rows_.append(CaptureTime(timeUs));
                    rows_.append("  ");
                    // The direction in a column of eight.
                    const std::string_view direction = DirectionName(stream.direction).substr(0, 8);
                    rows_.append(direction);
                    // Fills up to eight: "sent" gets four spaces. The cut to eight above keeps the
                    // subtraction from going below zero.
                    rows_.append(std::string_view("        ", 8 - direction.size()));
                    rows_.append("  ");
                }
                AppendFrameText(rows_, frame);
                rows_.append("\n");
            }
        }
        // frames_ is shared by all streams, so it has to be empty before another stream's reader
        // adds to it.
        frames_.clear();
        // One write for the chunk's rows; the buffer's room is kept for the next.
        WriteBytes(rows_.text());
        rows_.clear();
    }

    const ProtocolInfo& protocol_;
    const kvl::FrameSyntax& format_;
    bool json_;
    bool captured_;
    bool damaged_ = false;
    std::map<int, std::unique_ptr<Stream>> streams_;
    std::vector<ReadFrame> frames_;
    RowBuffer rows_;
};

// A chunk held until the protocol is known.
struct HeldChunk {
    int stream;
    std::int64_t timeUs;
    CaptureDirection direction;
    std::string bytes;
};

}  // namespace

// Both options must be defined on a parser before ReadsThroughIdentify or ForEachInput asks for
// them.
void AddCaptureOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {kCapture,
         QStringLiteral("Read the bytes from a pcap or pcapng capture instead of standard input: "
                        "this program's own captures of a serial line, each device and direction "
                        "read apart, or a capture of router control over the network, the TCP "
                        "payload of each direction read in sequence order."),
         QStringLiteral("file")},
        {kTcpPort,
         QStringLiteral("With --capture of network traffic: the router's (the device server's) "
                        "TCP port; bytes to it are sent, bytes from it received. Default: the "
                        "port the first connection in the capture was opened to."),
         QStringLiteral("port")},
    });
}

// --tcp-port alone counts as well, so that ForEachInput can answer it with its usage error.
bool ReadsThroughIdentify(const QCommandLineParser& parser) {
    return parser.isSet(kCapture) || parser.isSet(kTcpPort) ||
           parser.value(QStringLiteral("protocol"))
                   .compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
}

int RunReadIdentified(const QCommandLineParser& parser) {
    const bool json = ReadJsonFormat(parser);
    const bool captured = parser.isSet(kCapture);
    const bool automatic = parser.value(QStringLiteral("protocol"))
                               .compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
    // Null means that the protocol is not yet known; the input callback and the end of the input
    // both go by this.
    std::unique_ptr<StreamRows> rows;
    auto readAs = [&](const ProtocolInfo& protocol) {
        rows = std::make_unique<StreamRows>(protocol, json, captured);
    };
    // A named protocol is settled before any input is read, so a wrong option fails without
    // waiting for standard input.
    if (!automatic) {
        if (!parser.isSet(QStringLiteral("protocol"))) {
            UsageError(
                QStringLiteral("--protocol is required: give the protocol of the frames, "
                               "such as pesa-4, or auto (kvlrtr-cli protocols lists them)"));
        }
        const ProtocolInfo& protocol = ReadProtocol(parser);
        if (!FramesOf(protocol.id)) {
            UsageError(
                QStringLiteral("%1 has no frames to read: it has no codec").arg(Caption(protocol)));
        }
        readAs(protocol);
    }

    // Used only for auto: the bytes are scored and held at once, because the rows must start with
    // the first byte and the protocol is known only later.
    std::vector<HeldChunk> held;
    std::size_t heldBytes = 0;
    StreamScores scores;
    // Names the protocol that reads the held bytes best and reads them with it.
    auto decide = [&] {
        const std::vector<ProtocolScore> ranking = scores.ranking();
        if (ranking.empty() || !Identified(ranking.front())) {
            throw CliFailure(kExitNoFrame, NoProtocol(ranking));
        }
        const ProtocolScore& best = ranking.front();
        const ProtocolInfo& protocol = *FindProtocol(best.id);
        // The two names fill %1 and %2 in one call, then the share and the count take the next
        // free numbers. The bare % sign has no digit after it and stays as it is.
        QString notice = QStringLiteral(
                             "kvlrtr-cli: reading as %1 (%2): %3 % of the first %4 "
                             "bytes read cleanly")
                             .arg(QLatin1String(protocol.name.data(),
                                                static_cast<qsizetype>(protocol.name.size())),
                                  Caption(protocol))
                             .arg(best.share() * 100, 0, 'f', 1)
                             .arg(heldBytes);
        for (ProtocolId twin : best.twins) {
            notice +=
                QStringLiteral("; %1 has the same frames and reads them alike")
                    .arg(QLatin1String(FindProtocol(twin)->name.data(),
                                       static_cast<qsizetype>(FindProtocol(twin)->name.size())));
        }
        WriteNotice(notice);
        readAs(protocol);
        // The held chunks go through in the order they came, with their own stream, time and
        // direction, so the rows are the same as if the protocol had been named.
        for (const HeldChunk& chunk : held) {
            rows->feed(CaptureChunk{chunk.stream, chunk.timeUs, chunk.direction, chunk.bytes});
        }
        held.clear();
    };
    const QString cut = ForEachInput(parser, [&](const CaptureChunk& chunk) {
        if (rows) {
            rows->feed(chunk);
            return;
        }
        scores.feed(chunk);
        held.push_back({chunk.stream, chunk.timeUs, chunk.direction, std::string(chunk.bytes)});
        heldBytes += chunk.bytes.size();
        // Checked after the whole chunk is held, so the decision may rest on more than the prefix:
        // a first read of 262144 bytes is scored entire. The chunk that crosses the mark is
        // replayed from held and not fed a second time. Until then no row appears.
        if (heldBytes >= kIdentifyPrefix) decide();
    });
    // The input ended before the prefix was full, or was empty. For a capture cut short that names
    // no protocol, this failure comes first and the reason for the cut is not reported.
    if (!rows) decide();
    rows->finish();
    // A failed output outranks the other results. The cut is reported only now, after finish has
    // printed the rows before it.
    if (StandardOutputFailed()) return kExitOutput;
    if (!cut.isEmpty()) throw CliFailure(kExitNoFrame, cut);
    return rows->damaged() ? kExitNoFrame : kExitOk;
}

// ForEachInput looks up the hex, capture and tcp-port options, so all three are added here.
void AddIdentifyOptions(QCommandLineParser& parser) {
    AddHexAnswerOption(parser);
    AddCaptureOptions(parser);
    AddTextOrJsonFormatOption(
        parser,
        QStringLiteral("one line per protocol that reads a clean frame, best first: its short "
                       "name, the share of the bytes it read cleanly, its clean and damaged "
                       "frames, and the protocols with the same frames (twins)"),
        QStringLiteral("protocol (the short name), share (of the bytes read cleanly, 0 to 1), "
                       "frames (clean), damaged (frames), twins (the protocols that read the "
                       "same frames alike, only where there are any)"));
}

int RunIdentify(const QCommandLineParser& parser) {
    const bool json = ReadJsonFormat(parser);
    StreamScores scores;
    // Scores the whole input, not just a prefix, and holds no bytes, so a long input costs time
    // but not memory for its contents.
    const QString cut =
        ForEachInput(parser, [&](const CaptureChunk& chunk) { scores.feed(chunk); });
    const std::vector<ProtocolScore> ranking = scores.ranking();
    for (const ProtocolScore& score : ranking) {
        // A protocol without a clean frame gets no row, though it may still lead the ranking and
        // be named by NoProtocol.
        if (score.frames == 0) continue;
        BufferLine(json ? ScoreJson(score).line() : ScoreText(score));
    }
    if (StandardOutputFailed()) return kExitOutput;
    if (!cut.isEmpty()) throw CliFailure(kExitNoFrame, cut);
    // Judged after the rows are out: a best score too weak to name a protocol still shows its row,
    // and the command ends with kExitNoFrame. A cut capture is reported before this, unlike in
    // RunReadIdentified with auto.
    if (ranking.empty() || !Identified(ranking.front())) {
        throw CliFailure(kExitNoFrame, NoProtocol(ranking));
    }
    return kExitOk;
}

}  // namespace kvl::cli
