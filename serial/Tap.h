#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ByteString.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "LineCapture.h"
#include "LineLog.h"
#include "PortTable.h"
#include "SerialError.h"

namespace kvl {

class SerialComm;

// A tap between a control system and a router: two ports, each read as one stream, on one
// timeline. Listen writes nothing to either side (a monitoring Y-cable brings each direction
// to its own port); Bridge stands in the line and passes every chunk read from one side to
// the other at once, unchanged and in order.
enum class TapMode { Listen, Bridge };

// Where a tap stands: Opening while a network side connects, Stopping while bytes already
// read still go out to the other side.
enum class TapState { Stopped, Opening, Running, Stopping };

// The sides are numbered 0 and 1: side 0 is the controller's by default, side 1 the router's.
inline constexpr int kTapSides = 2;

// One side of the tap: any port the program opens, with its own line settings.
struct TapSide {
    QString name;        // what the operator calls it: "Controller"
    int portNumber = 0;  // 1 to 72 picks a port of the port table; 0 opens `device`
    QString device;      // "/dev/ttyUSB0", "tcp://host:4001", "rfc2217://host:4002"
    QString settings = QStringLiteral("9600,N,8,1");
};

struct TapOptions {
    TapMode mode = TapMode::Listen;
    std::array<TapSide, kTapSides> sides{
        TapSide{QStringLiteral("Controller"), 0, {}, QStringLiteral("9600,N,8,1")},
        TapSide{QStringLiteral("Router"), 0, {}, QStringLiteral("9600,N,8,1")}};
    // The frame reader each direction is read with; a protocol without one (None) reads each
    // entry as one transmission.
    ProtocolId protocol = ProtocolId::None;
};

// Bytes through the tap in one direction: read from side `from`, written to the other side.
// In Bridge, `written` counts what the driver or the network link took; it ends equal to
// `read` when nothing failed. In Listen it stays 0.
struct TapCounts {
    std::array<std::uint64_t, kTapSides> read{};     // [from]
    std::array<std::uint64_t, kTapSides> written{};  // [from]: bytes of side `from` sent on
};

// One frame read off one side, or a run of bytes that belongs to no frame (frame.unframed).
struct TapFrame {
    int side = 0;
    ReadFrame frame;           // frame.bytes: exactly its bytes on the line
    std::int64_t firstUs = 0;  // wall time of the chunk that brought its first byte
    std::int64_t lastUs = 0;   // and its last byte
    std::uint64_t end = 0;     // the side's bytes read, up to and with its last byte
    // The time from the end of the last frame from the other side to this frame's first
    // byte: the reply time a control system's timeout is checked against. Unset for the
    // first frame, for bytes of no frame, and when the other side's last frame ended later.
    std::optional<std::int64_t> replyUs;
};

// What one entry of the tap's log reads as: the frames its bytes completed, in order. A frame
// split across entries is read once, in the entry where it is complete.
struct TapReading {
    int side = 0;
    // The frames themselves come with entryRead only: the reading the tap keeps for each
    // entry holds its words and its reply time, so that a chatty line of short answers does
    // not keep a frame's fields and a second copy of its bytes beside every entry.
    std::vector<TapFrame> frames;
    // The reply time of the first frame here that has one; without a frame reader, of the
    // entry itself, from its first byte to the end of the other side's last entry.
    std::optional<std::int64_t> replyUs;
    // The frames in the operator's words joined by "; ", as the Line Log's meaning column:
    // "query destination 3; status ..."; empty when none completed here.
    std::string described;

    const std::string& meaning() const { return described; }
};

// Why a tap stopped. A failure names the side and the cause in the words Apply uses:
// "Router: /dev/ttyUSB1 was closed: the device was unplugged or stopped answering."
struct TapStop {
    bool failed = false;
    int side = -1;                               // the side that failed; -1 for a stop asked for
    SerialFault kind = SerialFault::OpenFailed;  // meaningful when failed
    // Empty for a plain stop asked for that lost nothing; bytes read and never passed on
    // follow the cause: "1,024 bytes from Controller never went out to Router."
    QString description;
};

// "12.345 ms", the reply time as the views show it.
QString ReplyTimeText(std::int64_t replyUs);
// A reading as text forms end a line: "ack · reply 3.215 ms", "reply 0.870 ms", "".
QString TapMeaningText(const TapReading& reading);

// The tap. Both sides are built on SerialComm, so each side locks its device, opens network
// device servers and words its errors as the window's port does. Entries go to log(), every
// one a received entry of its side's device; reading() tells its side and what it reads as.
class Tap : public QObject {
    Q_OBJECT

  public:
    // What may wait to go out to one side before the bridge stops.
    static constexpr std::size_t kBacklogLimit = 1u << 20;
    // How long Stop waits for bytes already read to go out to the other side.
    static constexpr int kDrainMs = 2000;

    explicit Tap(PortResolver resolver = PortDevice, QObject* parent = nullptr);
    ~Tap() override;

    // Opens both sides and returns at once; a serial side is opened before this returns, a
    // network side connects from the event loop. started() follows when both are open; a
    // failure to open either closes both and sends stopped() with the failure. Nothing is read
    // into the timeline before both sides are open. Ignored unless stopped.
    void start(const TapOptions& options);
    // Stops reading; bytes already read in Bridge still go out for up to kDrainMs, then both
    // sides close and stopped() follows. Nothing is lost unsaid: bytes that never went out
    // show in counts() and in the stop's description.
    void stop();

    // The last words of an open failure's advice, how the operator tries again: "press Start
    // again" unless set otherwise (the companion: "run the command again").
    void setRetryAdvice(const QString& words) { retryAdvice_ = words; }

    TapState state() const { return state_; }
    const TapOptions& options() const { return options_; }
    TapCounts counts() const;
    // "Controller (/dev/ttyUSB0 at 9600,N,8,1)".
    QString sideLabel(int side) const;
    // The port of a side, for its state and its words; a closed port before the first start.
    const SerialComm& port(int side) const;

    // The timeline. Entries stay, across starts, until clear(); bounded as the Line Log is.
    LineLog& log() { return log_; }
    const LineLog& log() const { return log_; }
    // The reading of log().entries()[index], with the side it came from, its words and its
    // reply time (its frames came with entryRead); null when out of range.
    const TapReading* reading(std::size_t index) const;
    void clear();

    // Every entry from the next one on, as it is finished, to a capture: pcapng (one
    // interface per side, named after the side, with its name, device and settings in its
    // description; each packet inbound on the side it was read from) or text lines, as the
    // Line Log's with the side's name for the device and the reading and reply time at the
    // end. Either begins with a comment naming both sides. Returns an empty text when
    // recording, else why not. A write that fails stops the recording and sends
    // recordingFailed; the tap goes on.
    // With `upcoming`, the options of the start to come, the capture's opening comment names
    // those sides, for a recording begun before start().
    QString startRecording(const QString& path, const TapOptions* upcoming = nullptr);
    void stopRecording();
    bool isRecording() const { return capture_ != nullptr; }
    // The whole timeline in one file, as startRecording writes it; empty when saved, else why
    // not.
    QString save(const QString& path) const;

  signals:
    void stateChanged(kvl::TapState state);
    // Both sides are open and read.
    void started();
    // Sent once for each start, from the event loop (never inside start() or stop()), after
    // both sides closed and the last entries were finished, read and recorded.
    void stopped(const kvl::TapStop& why);
    // The entry log().entries().back() was finished and read; sent after the log's entryAdded.
    void entryRead(const kvl::LineEntry& entry, const kvl::TapReading& reading);
    // At a stop, the frames a side's reader still held (a frame cut by the stop, bytes of no
    // frame) when that side's last entry was already finished: they belong to `entry`, whose
    // kept reading now ends in their words; `extra` holds them alone.
    void readingExtended(const kvl::LineEntry& entry, const kvl::TapReading& extra);
    // Bytes were read or passed on.
    void countsChanged();
    void recordingFailed(const QString& description);

  private:
    struct Side;
    // Fresh sides for a start, each reading with `frames` (none: nullptr).
    void makeSides(const FrameSyntax* frames);
    void sideOpened(int side);
    void sideFailed(int side, SerialFault kind, const QString& description);
    void takeChunk(int side);
    void readChunk(int side, const ByteString& chunk, std::int64_t timeUs);
    // Stamps frames the reader gave back with their times and reply times.
    void stampFrames(int side, std::vector<ReadFrame>& frames);
    void passOn(int from, const ByteString& chunk);
    void entryFinished(const LineEntry& entry);
    void entriesDropped(int count);
    void finish(TapStop why);
    void drainTick();
    // Reads again the input of a side held while the other side's backlog was high.
    void releaseHeld();
    void setState(TapState state);
    void record(const LineEntry& entry);
    // The side the current start reads an entry from; -1 for none.
    int sideOf(const LineEntry& entry) const;
    // The devices as captures name them: each side by its name, described in full.
    std::vector<LineDevice> captureDevices() const;
    QString captureNotice() const;
    QString captureNotice(const TapOptions& options) const;
    // Gives what a side's reader left at a stop to the side's last finished entry.
    void extendLastReading(int side);
    // "Controller: /dev/ttyUSB0 at 9600,N,8,1".
    QString sideDescription(int side) const;

    PortResolver resolver_;
    TapOptions options_;
    QString retryAdvice_ = QStringLiteral("press Start again");
    TapState state_ = TapState::Stopped;
    std::array<std::unique_ptr<Side>, kTapSides> sides_;
    LineLog log_;
    // The devices of the sides since the last clear, by log device index, as captures name
    // them; a side's name and device are kept from the start that read them.
    std::vector<LineDevice> captureDevices_;
    std::deque<TapReading> readings_;  // one per log entry, in step with log_.entries()
    std::unique_ptr<CaptureFile> capture_;
    QTimer drainTimer_;
    QTimer holdTimer_;
    std::int64_t drainStartedUs_ = 0;
    bool finishing_ = false;  // from the first stop or failure until stopped() is sent
};

}  // namespace kvl

Q_DECLARE_METATYPE(kvl::TapState)
Q_DECLARE_METATYPE(kvl::TapStop)
