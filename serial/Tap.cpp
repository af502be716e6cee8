/*
 * Reads two serial ports at once, passes each one's bytes to the other in bridge mode, and keeps
 * one timeline of both. A chunk goes from takeChunk to readChunk, which sends it on, feeds the
 * side's frame reader and then logs it. The log's signal brings each finished entry back to
 * entryFinished, which gives it a TapReading. readings_ runs parallel to the log's entries, so one
 * index serves both. A run goes from Stopped through Opening and Running to Stopping; finish, the
 * one way back to Stopped, closes the ports on a later turn of the event loop.
 */
#include "Tap.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <iterator>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include "FrameDescription.h"
#include "SerialComm.h"

namespace kvl {

namespace {

constexpr int kDrainTickMs = 10;
// A pseudo-terminal's input is held while this much waits to go out to the other side, and
// read again once it is down to kReleaseBelow.
constexpr qint64 kHoldAbove = 256 << 10;
// The gap between the marks keeps input from being held and released chunk by chunk: held above
// 262144 bytes waiting, it comes back only below 65536.
constexpr qint64 kReleaseBelow = 64 << 10;

// Unix98 pseudo-terminal slaves: their writer waits while the tap holds their input, where a
// serial port's driver would drop what its buffer cannot hold.
bool IsPseudoTerminal(const QString& device) {
#ifndef Q_OS_WIN
    struct stat status {};
    // A device that cannot be looked up counts as no pseudo-terminal, so its input is not held.
    if (::stat(QFile::encodeName(device).constData(), &status) != 0) return false;
    const unsigned int kind = major(status.st_rdev);
    // Linux gives these slaves character majors 136 to 143: /dev/pts/3 has major 136 and matches,
    // /dev/ttyS0 has major 4 and does not.
    return S_ISCHR(status.st_mode) && kind >= 136 && kind <= 143;
#else
    Q_UNUSED(device);
    return false;
#endif
}

int OtherSide(int side) {
    return 1 - side;
}

}  // namespace

// One side: its port, the stream of what it read, and the frame reader reading it.
struct Tap::Side {
    explicit Side(const PortResolver& resolver) : port(resolver) {}

    SerialComm port;
    // Filled in by sideOpened; an empty name means that this has not happened yet in this start.
    // sideOf matches log entries against it.
    LineDevice device;
    // Null when the protocol has no frame syntax; each log entry then counts as one transmission.
    std::unique_ptr<FrameReader> reader;
    // Where each chunk still held by the reader begins in the stream, with its time, so that
    // a frame is stamped with the times its first and last bytes came.
    std::deque<std::pair<std::uint64_t, std::int64_t>> chunks;
    std::uint64_t fed = 0;         // bytes fed to the reader
    std::uint64_t consumed = 0;    // bytes the reader gave back in frames
    std::vector<TapFrame> frames;  // read, and not yet in a finished entry
    std::uint64_t logged = 0;      // bytes of the side's finished entries
    // The end of this side's latest frame, unframed bytes aside. The other side's reply times are
    // measured from it.
    std::optional<std::int64_t> lastFrameEndUs;
    std::int64_t lastChunkUs = 0;
    std::uint64_t read = 0;
    std::uint64_t handedOn = 0;  // of what this side read, bytes handed to the other side
    bool holdable = false;       // a pseudo-terminal, whose input may wait in the driver
    bool described = false;      // its device is described for captures as this start names it
    // Set by finish just before the ports close, so that counts() no longer depends on the queue
    // of a closed port.
    std::optional<std::uint64_t> writtenAtClose;

    // Finds the first chunk that begins after the offset and takes the one before it. With chunks
    // beginning at 0 and 10, offset 9 gets the time of the first and offset 10 that of the second.
    // With no chunk held, the last chunk's time stands in.
    std::int64_t timeAt(std::uint64_t offset) const {
        auto after =
            std::upper_bound(chunks.begin(), chunks.end(), offset,
                             [](std::uint64_t at, const auto& chunk) { return at < chunk.first; });
        return after == chunks.begin() ? lastChunkUs : std::prev(after)->second;
    }
};

// 1500 microseconds read "1.500 ms"; the C locale keeps the decimal point whatever the user's
// locale is.
QString ReplyTimeText(std::int64_t replyUs) {
    return QLocale::c().toString(static_cast<double>(replyUs) / 1000.0, 'f', 3) +
           QStringLiteral(" ms");
}

// The dot goes only between two parts, so a reading without a meaning is just its reply time. Both
// record and save word their entries with this, so a live recording and a saved timeline read
// alike.
QString TapMeaningText(const TapReading& reading) {
    QString text = QString::fromStdString(reading.meaning());
    if (reading.replyUs) {
        if (!text.isEmpty()) text += QStringLiteral(" \u00B7 ");
        text += QStringLiteral("reply ") + ReplyTimeText(*reading.replyUs);
    }
    return text;
}

Tap::Tap(PortResolver resolver, QObject* parent) : QObject(parent), resolver_(std::move(resolver)) {
    connect(&log_, &LineLog::entryAdded, this, &Tap::entryFinished);
    connect(&log_, &LineLog::entriesDropped, this, &Tap::entriesDropped);
    connect(&log_, &LineLog::cleared, this, [this] { readings_.clear(); });
    drainTimer_.setInterval(kDrainTickMs);
    connect(&drainTimer_, &QTimer::timeout, this, &Tap::drainTick);
    holdTimer_.setInterval(1);
    connect(&holdTimer_, &QTimer::timeout, this, &Tap::releaseHeld);
    // The sides exist from here on, without readers, so that port() and the descriptions have
    // something to refer to before the first start.
    makeSides(nullptr);
}

// Replaces both sides. The old Side goes with its port, that port's connections, its stream
// offsets and its counts, so each start counts from zero. The lambdas hold the side's number
// rather than a pointer to it, and look the Side up when they run.
void Tap::makeSides(const FrameSyntax* frames) {
    for (int side = 0; side < kTapSides; ++side) {
        auto made = std::make_unique<Side>(resolver_);
        if (frames) made->reader = std::make_unique<FrameReader>(*frames);
        SerialComm* port = &made->port;
        port->setRetryAdvice(retryAdvice_);
        port->setBacklogLimit(static_cast<qint64>(kBacklogLimit));
        connect(port, &SerialComm::opened, this, [this, side] { sideOpened(side); });
        connect(port, &SerialComm::openFailed, this, [this, side](const SerialError& error) {
            sideFailed(side, error.kind(), error.description());
        });
        connect(port, &SerialComm::portLost, this, [this, side](const QString& description) {
            sideFailed(side, SerialFault::LineLost, description);
        });
        connect(port, &SerialComm::bytesArrived, this, [this, side] { takeChunk(side); });
        sides_[side] = std::move(made);
    }
}

Tap::~Tap() {
    // Closing sends nothing: the sides are plain ports.
    capture_.reset();
}

// A state set twice is signalled once: finish sets Stopping again after a drain, and listeners
// hear nothing of it.
void Tap::setState(TapState state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void Tap::start(const TapOptions& options) {
    if (state_ != TapState::Stopped) return;
    options_ = options;
    // A side left unnamed keeps its default name, so that every message can name it.
    const TapOptions defaults;
    for (int side = 0; side < kTapSides; ++side) {
        QString& name = options_.sides[side].name;
        name = name.trimmed();
        if (name.isEmpty()) name = defaults.sides[side].name;
    }
    // Still set from the last finish. While it is set, sideOpened, sideFailed and takeChunk return
    // at once, so this start could neither run nor report a failure.
    finishing_ = false;
    makeSides(FramesOf(options_.protocol));
    // Comes before the checks below, because sideFailed ignores what happens while the state is
    // Stopped: a side without a port would otherwise go unreported.
    setState(TapState::Opening);
    // The two sides' devices, as the ports name them, must differ: one port cannot be both.
    std::array<QString, kTapSides> devices;
    for (int side = 0; side < kTapSides; ++side) {
        const TapSide& wanted = options_.sides[side];
        SerialComm& port = sides_[side]->port;
        if (wanted.portNumber == 0 && wanted.device.isEmpty()) {
            sideFailed(side, SerialFault::NoSuchDevice,
                       QStringLiteral("no port is chosen for this side: choose one and %1.")
                           .arg(retryAdvice_));
            return;
        }
        try {
            // A port number other than 0 wins over a device name.
            if (wanted.portNumber != 0) {
                port.setPortNumber(wanted.portNumber);
            } else {
                port.setDevice(wanted.device);
            }
            port.setLineSettings(wanted.settings);
            port.setReceiveOnly(options_.mode == TapMode::Listen);
        } catch (const SerialError& error) {
            sideFailed(side, error.kind(), error.description());
            return;
        }
        devices[side] = port.device();
    }
    // Compared after both ports have taken their choice, so a port number and a device name that
    // lead to the same device are caught too. Empty names are not compared.
    if (!devices[0].isEmpty() && devices[0] == devices[1]) {
        sideFailed(1, SerialFault::InUse,
                   QStringLiteral("%1 is the %2 side's device too: a tap needs two ports.")
                       .arg(devices[1], options_.sides[0].name));
        return;
    }
    // Nothing has been opened up to here. The finishing_ test leaves the second port alone when
    // opening the first has already ended the start.
    for (int side = 0; side < kTapSides && !finishing_; ++side) {
        try {
            sides_[side]->port.startOpening();
        } catch (const SerialError& error) {
            sideFailed(side, error.kind(), error.description());
            return;
        }
    }
    // Takes up ports that are open by now. A repeated call for a side does no harm: sideOpened
    // only notes the same device again, or returns once the state has left Opening.
    for (int side = 0; side < kTapSides && !finishing_; ++side) {
        if (sides_[side]->port.isOpen()) sideOpened(side);
    }
}

void Tap::sideOpened(int side) {
    if (finishing_ || state_ != TapState::Opening) return;
    Side& opened = *sides_[side];
    opened.device = {opened.port.device(), opened.port.lineSettingsInUse()};
    opened.holdable = IsPseudoTerminal(opened.device.name);
    // Running needs both ports open and both devices noted. If both are open at the end of start
    // and neither is noted, the call for side 0 returns here, as side 1 has no name yet, and the
    // call for side 1 goes on.
    if (!sides_[OtherSide(side)]->port.isOpen() || sides_[OtherSide(side)]->device.name.isEmpty()) {
        return;
    }
    // Must precede takeChunk, which fetches nothing in any other state. The loop below tests the
    // state again because a handler of started, or a failure on the first side's bytes, may have
    // ended the run.
    setState(TapState::Running);
    emit started();
    // What came while the other side still opened, in the order it came.
    for (int each = 0; each < kTapSides && state_ == TapState::Running; ++each) takeChunk(each);
}

// The first failure gives the reason, since finish sets finishing_ and later ones return here.
// During a drain finishing_ is still false, so a port lost then ends the drain at once and the
// stop is reported as failed.
void Tap::sideFailed(int side, SerialFault kind, const QString& description) {
    if (finishing_ || state_ == TapState::Stopped) return;
    TapStop why;
    why.failed = true;
    why.side = side;
    why.kind = kind;
    why.description = QStringLiteral("%1: %2").arg(options_.sides[side].name, description);
    finish(why);
}

void Tap::takeChunk(int side) {
    // In the other states the bytes stay in the port. While opening they wait for sideOpened;
    // while draining they wait for finish, so new input does not lengthen the queues that the
    // drain is waiting on.
    if (state_ != TapState::Running || finishing_) return;
    SerialComm& port = sides_[side]->port;
    std::int64_t timeUs = 0;
    const ByteString chunk = port.receivedText(&timeUs);
    if (port.droppedBeforeFetch() > 0) {
        sideFailed(side, SerialFault::Backlog,
                   QStringLiteral("%1 bytes from %2 were more than its receive buffer holds "
                                  "while the other side opened, and were lost.")
                       .arg(QString::number(port.droppedBeforeFetch()), port.portName()));
    }
    // Reached after a loss too: the chunk that did arrive is logged, but not passed on, as
    // finishing_ is set by then.
    if (!chunk.empty()) readChunk(side, chunk, timeUs);
}

void Tap::readChunk(int side, const ByteString& chunk, std::int64_t timeUs) {
    Side& from = *sides_[side];
    // Passed on first: the other side waits for nothing the timeline does.
    if (options_.mode == TapMode::Bridge && !finishing_) passOn(side, chunk);
    // Counts what was read whether or not it was passed on; finish takes what was written from
    // this to find the bytes that never went out.
    from.read += chunk.size();
    // Read before it is logged: a chunk longer than an entry finishes entries as it is logged,
    // and each takes the frames that end within it.
    if (from.reader) {
        // Noted before feed, because a frame that comes back may begin or end in this very chunk,
        // and stampFrames looks its times up here.
        from.chunks.emplace_back(from.fed, timeUs);
        from.fed += chunk.size();
        std::vector<ReadFrame> frames;
        from.reader->feed(chunk, frames);
        stampFrames(side, frames);
    }
    log_.recordReceived(from.device, chunk, timeUs);
    // Set after logging. If this chunk makes the log finish the entry before it, entryFinished
    // takes lastChunkUs as that entry's end, which must still be the previous chunk's time.
    from.lastChunkUs = timeUs;
    emit countsChanged();
}

// Places frames in the stream by length alone, so they must come in order and without gaps. With
// 20 bytes consumed, a frame of 5 has its first byte at offset 20, its last at 24 and its end at
// 25.
void Tap::stampFrames(int side, std::vector<ReadFrame>& frames) {
    Side& from = *sides_[side];
    const Side& other = *sides_[OtherSide(side)];
    for (ReadFrame& frame : frames) {
        TapFrame read;
        read.side = side;
        const std::uint64_t length = frame.bytes.size();
        read.firstUs = from.timeAt(from.consumed);
        // The test for zero keeps the unsigned length - 1 from wrapping on an empty frame.
        read.lastUs = from.timeAt(from.consumed + (length > 0 ? length - 1 : 0));
        from.consumed += length;
        read.end = from.consumed;
        if (!frame.unframed) {
            // A reply is timed only if the other side had finished before this frame began: an end
            // at 10000 and a start at 11500 give 1500 microseconds, while overlapping frames give
            // none.
            if (other.lastFrameEndUs && *other.lastFrameEndUs <= read.firstUs) {
                read.replyUs = read.firstUs - *other.lastFrameEndUs;
            }
            from.lastFrameEndUs = read.lastUs;
        }
        read.frame = std::move(frame);
        from.frames.push_back(std::move(read));
    }
    // Drops chunks that lie wholly before the next byte to be consumed. With chunks at 0, 10 and
    // 20 and 10 bytes consumed, the first goes and the second stays. The last one is kept, so
    // timeAt still finds a chunk.
    while (from.chunks.size() > 1 && from.chunks[1].first <= from.consumed) {
        from.chunks.pop_front();
    }
}

void Tap::passOn(int from, const ByteString& chunk) {
    const int to = OtherSide(from);
    try {
        SerialComm& out = sides_[to]->port;
        out.sendText(chunk);
        // Counted only once sendText has returned; a chunk that it throws on stays uncounted and
        // appears among the bytes that never went out.
        sides_[from]->handedOn += chunk.size();
        // A writer that can wait is made to, rather than filling the backlog to its bound.
        if (sides_[from]->holdable && out.bytesToWrite() > kHoldAbove) {
            sides_[from]->port.setInputHeld(true);
            // The timer runs only while some input is held; releaseHeld stops it.
            if (!holdTimer_.isActive()) holdTimer_.start();
        }
    } catch (const SerialError& error) {
        // The side that could not send is the one named, not the side the bytes came from.
        sideFailed(to, error.kind(), error.description());
    }
}

void Tap::releaseHeld() {
    bool stillHeld = false;
    for (int side = 0; side < kTapSides; ++side) {
        SerialComm& in = sides_[side]->port;
        if (!in.isInputHeld()) continue;
        // The queue that matters is the other side's, where this side's input goes. With
        // finishing_ set the hold is lifted however long that queue is, so that finish can still
        // read what waited.
        if (sides_[OtherSide(side)]->port.bytesToWrite() < kReleaseBelow || finishing_) {
            in.setInputHeld(false);
        } else {
            stillHeld = true;
        }
    }
    if (!stillHeld) holdTimer_.stop();
}

// Adds exactly one reading for each entry, even when no side matches, because the shared index
// would shift otherwise. It relies on readChunk having stamped the frames before it logged their
// bytes.
void Tap::entryFinished(const LineEntry& entry) {
    TapReading reading;
    reading.side = sideOf(entry);
    if (reading.side >= 0) {
        // Captures name the device after the side that read it, described in full.
        const auto index = static_cast<std::size_t>(entry.device);
        // Indexed as the log's own devices are. Slots skipped by the resize keep an empty name,
        // and captureDevices leaves the log's wording in those places.
        if (captureDevices_.size() <= index) captureDevices_.resize(index + 1);
        const QString& name = options_.sides[reading.side].name;
        // Worded once for each start, not for every entry.
        if (captureDevices_[index].name != name || !sides_[reading.side]->described) {
            captureDevices_[index] = {name, sideDescription(reading.side)};
            sides_[reading.side]->described = true;
        }
    }
    if (reading.side >= 0 && sides_[reading.side]) {
        Side& side = *sides_[reading.side];
        Side& other = *sides_[OtherSide(reading.side)];
        if (side.reader) {
            // The frames whose last byte is in this entry; those ending later wait for theirs.
            side.logged += entry.bytes.size();
            // Frame ends and logged are offsets in the same stream. If the first entry has 8 bytes
            // and frames end at 5, 8 and 13, the first two belong to it and the third waits for a
            // later entry.
            const auto later =
                std::find_if(side.frames.begin(), side.frames.end(),
                             [&side](const TapFrame& frame) { return frame.end > side.logged; });
            reading.frames.assign(std::make_move_iterator(side.frames.begin()),
                                  std::make_move_iterator(later));
            side.frames.erase(side.frames.begin(), later);
            for (const TapFrame& frame : reading.frames) {
                if (!reading.described.empty()) reading.described += "; ";
                reading.described += DescribeFrame(frame.frame);
            }
            // The entry shows the reply time of its first frame that has one.
            for (const TapFrame& frame : reading.frames) {
                if (frame.replyUs) {
                    reading.replyUs = frame.replyUs;
                    break;
                }
            }
        } else {
            // Without a frame reader each entry is one transmission.
            if (other.lastFrameEndUs && *other.lastFrameEndUs <= entry.timeUs) {
                reading.replyUs = entry.timeUs - *other.lastFrameEndUs;
            }
            // lastChunkUs is the time of the last chunk logged before this one was finished, so a
            // long transmission ends with its last chunk and not at the entry's start.
            side.lastFrameEndUs = side.lastChunkUs;
        }
    }
    readings_.push_back(std::move(reading));
    emit entryRead(entry, readings_.back());
    // Whole frames are there for the receivers of entryRead only; what stays is their description.
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<TapFrame>().swap(readings_.back().frames);
    // On a line of short answers the readings outweigh the entries: they count in the bound.
    log_.countKeptBeside(log_.entries().size() - 1, DequeSlotBytes(sizeof(TapReading)) +
                                                        HeapBytes(readings_.back().described));
    // record takes its text from readings_.back(), so it comes after the push and before another
    // entry is finished.
    record(entry);
}

// Takes the frames that no entry claimed, such as one cut at the stream's end after its last entry
// was finished, and adds them to the side's latest reading. If the side has no reading left, they
// are let go.
void Tap::extendLastReading(int side) {
    std::vector<TapFrame>& left = sides_[side]->frames;
    if (left.empty()) return;
    TapReading extra;
    extra.side = side;
    extra.frames = std::move(left);
    left.clear();
    for (const TapFrame& frame : extra.frames) {
        if (!extra.described.empty()) extra.described += "; ";
        extra.described += DescribeFrame(frame.frame);
    }
    // Testing before decrementing runs the unsigned index from the last reading down to 0 without
    // wrapping.
    for (std::size_t i = readings_.size(); i-- > 0;) {
        if (readings_[i].side != side) continue;
        TapReading& kept = readings_[i];
        const std::size_t heldBefore = HeapBytes(kept.described);
        kept.described += (kept.described.empty() ? "" : "; ") + extra.described;
        const std::size_t heldAfter = HeapBytes(kept.described);
        // Only the growth is reported, since the earlier size was counted when the entry was
        // finished.
        log_.countKeptBeside(i, heldAfter > heldBefore ? heldAfter - heldBefore : 0);
        emit readingExtended(log_.entries()[i], extra);
        return;
    }
}

// The log drops its oldest entries, so as many readings leave the front and the indexes stay
// paired.
void Tap::entriesDropped(int count) {
    const auto drop = std::min(readings_.size(), static_cast<std::size_t>(count));
    readings_.erase(readings_.begin(), readings_.begin() + static_cast<std::ptrdiff_t>(drop));
}

// Name and settings must both match, so an entry from an earlier start on another device, or at
// other settings, gives -1.
int Tap::sideOf(const LineEntry& entry) const {
    if (entry.device < 0 || static_cast<std::size_t>(entry.device) >= log_.devices().size()) {
        return -1;
    }
    const LineDevice& device = log_.devices()[static_cast<std::size_t>(entry.device)];
    for (int side = 0; side < kTapSides; ++side) {
        if (sides_[side] && sides_[side]->device.name == device.name &&
            sides_[side]->device.settings == device.settings) {
            return side;
        }
    }
    return -1;
}

std::vector<LineDevice> Tap::captureDevices() const {
    std::vector<LineDevice> devices = log_.devices();
    for (std::size_t i = 0; i < devices.size() && i < captureDevices_.size(); ++i) {
        if (!captureDevices_[i].name.isEmpty()) devices[i] = captureDevices_[i];
    }
    return devices;
}

QString Tap::captureNotice() const {
    QStringList sides;
    for (int side = 0; side < kTapSides; ++side) sides << sideDescription(side);
    return QStringLiteral("Tap (%1): %2")
        .arg(options_.mode == TapMode::Bridge ? QStringLiteral("bridge") : QStringLiteral("listen"),
             sides.join(QStringLiteral("; ")));
}

QString Tap::captureNotice(const TapOptions& options) const {
    QStringList sides;
    for (const TapSide& side : options.sides) {
        // Worded as the side's port will word itself once it opens.
        SerialComm port(resolver_);
        QString words;
        try {
            if (side.portNumber != 0) {
                port.setPortNumber(side.portNumber);
            } else {
                port.setDevice(side.device);
            }
            port.setLineSettings(side.settings);
            words = port.portWithSettings();
        } catch (const SerialError&) {
            // What the port refuses is shown as it was entered, so the notice still names both
            // sides.
            words = side.portNumber != 0 ? QString::number(side.portNumber) : side.device;
        }
        const QString name = side.name.trimmed();
        sides << QStringLiteral("%1: %2").arg(name, words);
    }
    return QStringLiteral("Tap (%1): %2")
        .arg(options.mode == TapMode::Bridge ? QStringLiteral("bridge") : QStringLiteral("listen"),
             sides.join(QStringLiteral("; ")));
}

QString Tap::sideDescription(int side) const {
    const QString& name = options_.sides[side].name;
    if (!sides_[side]) return name;
    return QStringLiteral("%1: %2").arg(name, sides_[side]->port.portWithSettings());
}

// The pointer leads into readings_, so it holds only until that entry is dropped or the timeline
// is cleared.
const TapReading* Tap::reading(std::size_t index) const {
    return index < readings_.size() ? &readings_[index] : nullptr;
}

void Tap::clear() {
    // readings_ is emptied by the handler of the log's cleared signal, set up in the constructor.
    log_.clear();
}

TapCounts Tap::counts() const {
    TapCounts counts;
    for (int side = 0; side < kTapSides; ++side) {
        if (!sides_[side]) continue;
        const Side& from = *sides_[side];
        counts.read[side] = from.read;
        if (from.writtenAtClose) {
            counts.written[side] = *from.writtenAtClose;
        } else {
            const auto waiting = static_cast<std::uint64_t>(
                std::max<qint64>(0, sides_[OtherSide(side)]->port.bytesToWrite()));
            // What was handed on less what still waits in the other port: 500 handed on and 120
            // waiting make 380 written. The min keeps the unsigned difference from wrapping.
            counts.written[side] = from.handedOn - std::min(waiting, from.handedOn);
        }
    }
    return counts;
}

QString Tap::sideLabel(int side) const {
    const TapSide& wanted = options_.sides[side];
    if (!sides_[side]) return wanted.name;
    return QStringLiteral("%1 (%2)").arg(wanted.name, sides_[side]->port.portWithSettings());
}

const SerialComm& Tap::port(int side) const {
    return sides_[side]->port;
}

// Only a running bridge with output still waiting drains first; otherwise the tap finishes at
// once. A second call during the drain changes nothing.
void Tap::stop() {
    if (state_ == TapState::Stopped || finishing_ || drainTimer_.isActive()) return;
    if (state_ == TapState::Running && options_.mode == TapMode::Bridge &&
        (sides_[0]->port.bytesToWrite() > 0 || sides_[1]->port.bytesToWrite() > 0)) {
        setState(TapState::Stopping);
        drainStartedUs_ = WallClockMicroseconds();
        drainTimer_.start();
        return;
    }
    finish(TapStop{});
}

void Tap::drainTick() {
    const bool drained = sides_[0]->port.bytesToWrite() == 0 && sides_[1]->port.bytesToWrite() == 0;
    // Past kDrainMs the tap finishes with output still waiting, and finish reports those bytes as
    // not sent.
    if (!drained && WallClockMicroseconds() - drainStartedUs_ < std::int64_t{kDrainMs} * 1000) {
        return;
    }
    drainTimer_.stop();
    finish(TapStop{});
}

void Tap::finish(TapStop why) {
    if (finishing_) return;
    finishing_ = true;
    drainTimer_.stop();
    // Taken before the state is overwritten. A start that failed while opening has no timeline to
    // complete, so its last bytes and cut frames are skipped.
    const bool wasRunning = state_ == TapState::Running || state_ == TapState::Stopping;
    setState(TapState::Stopping);
    // The ports close outside the read notification or open callback this may come from.
    QTimer::singleShot(0, this, [this, why, wasRunning]() mutable {
        releaseHeld();  // what waits in a driver still belongs on the timeline
        for (int side = 0; side < kTapSides; ++side) {
            Side& each = *sides_[side];
            if (wasRunning && each.port.isOpen()) {
                // What the line brought before the stop belongs on the timeline.
                std::int64_t timeUs = 0;
                const ByteString last = each.port.receivedText(&timeUs);
                // finishing_ is set, so these bytes are logged but not passed on, and a bridge
                // lists them as unsent.
                if (!last.empty()) readChunk(side, last, timeUs);
            }
        }
        // A frame still held is cut where the stream ends; it goes with the side's open entry,
        // or, when the side's last entry was finished before, with that one.
        for (int side = 0; side < kTapSides; ++side) {
            if (!wasRunning || !sides_[side]->reader) continue;
            std::vector<ReadFrame> frames;
            sides_[side]->reader->finish(frames);
            stampFrames(side, frames);
        }
        // Comes after the cut frames are stamped, so that entryFinished finds them for the entries
        // finished here; extendLastReading then sees only those left over.
        log_.flush();
        for (int side = 0; side < kTapSides; ++side) extendLastReading(side);
        // Bytes read and never passed on are said, per direction, after the cause.
        QStringList unsent;
        for (int side = 0; side < kTapSides; ++side) {
            Side& from = *sides_[side];
            const auto waiting = static_cast<std::uint64_t>(
                std::max<qint64>(0, sides_[OtherSide(side)]->port.bytesToWrite()));
            // Worked out while the ports are still open. With 1000 bytes read, 900 handed on and
            // 100 of those waiting, 800 were written and 200 are reported.
            from.writtenAtClose = from.handedOn - std::min(waiting, from.handedOn);
            const std::uint64_t left = from.read - *from.writtenAtClose;
            if (options_.mode == TapMode::Bridge && left > 0) {
                unsent << QStringLiteral("%1 %2 from %3 never went out to %4.")
                              .arg(QLocale::c().toString(static_cast<qulonglong>(left)),
                                   left == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
                                   options_.sides[side].name, options_.sides[OtherSide(side)].name);
            }
        }
        for (auto& side : sides_) side->port.setIsOpen(false);
        if (!unsent.isEmpty()) {
            if (!why.description.isEmpty()) why.description += QLatin1Char(' ');
            why.description += unsent.join(QLatin1Char(' '));
        }
        // Set before stopped is emitted, so that a handler may call start again straight away.
        setState(TapState::Stopped);
        emit stopped(why);
    });
}

// Returns an empty string on success. An earlier recording ends first, even if the new file then
// fails to open. upcoming words the heading for a tap about to start, whose options are not in
// options_ yet.
QString Tap::startRecording(const QString& path, const TapOptions* upcoming) {
    stopRecording();
    auto file = std::make_unique<CaptureFile>(path);
    if (!file->open(upcoming ? captureNotice(*upcoming) : captureNotice())) {
        return QStringLiteral("Recording did not start: %1 cannot be written: %2.")
            .arg(path, file->error());
    }
    capture_ = std::move(file);
    return {};
}

void Tap::stopRecording() {
    capture_.reset();
}

void Tap::record(const LineEntry& entry) {
    if (!capture_) return;
    const TapReading& reading = readings_.back();
    if (capture_->write(entry, captureDevices(),
                        [&reading](const LineEntry&) { return TapMeaningText(reading); })) {
        return;
    }
    const QString description = QStringLiteral("Recording to %1 stopped: %2. The tap goes on.")
                                    .arg(capture_->path(), capture_->error());
    // The message above reads the path and error from capture_, so it is built before this. With
    // capture_ gone, later entries are not written and the failure is reported once.
    capture_.reset();
    emit recordingFailed(description);
}

QString Tap::save(const QString& path) const {
    CaptureFile file(path);
    const QString dropped = log_.droppedNotice();
    bool done = file.open(dropped.isEmpty() ? captureNotice()
                                            : captureNotice() + QStringLiteral(". ") + dropped);
    const auto& entries = log_.entries();
    const std::vector<LineDevice> devices = captureDevices();
    // The first failed write ends the loop, and file.error() then gives the reason for the
    // message.
    for (std::size_t i = 0; done && i < entries.size(); ++i) {
        const TapReading* read = reading(i);
        done = file.write(entries[i], devices, [read](const LineEntry&) {
            return read ? TapMeaningText(*read) : QString();
        });
    }
    if (done) return {};
    return QStringLiteral("The tap's timeline was not saved to %1: %2.").arg(path, file.error());
}

}  // namespace kvl
