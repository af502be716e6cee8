#include "LineLog.h"

#include <QLocale>

#include <algorithm>
#include <chrono>

namespace kvl {

namespace {

// A block of the heap for `bytes`: glibc's header of one word, in steps of 16 bytes.
std::size_t HeapBlock(std::size_t bytes) {
    return (bytes + sizeof(std::size_t) + 15) & ~std::size_t{15};
}

// What an entry costs the heap, not its bytes alone: a chatty line of one-byte answers must
// not grow the log far past its budget in bookkeeping.
std::size_t Cost(const LineEntry& entry) {
    static const std::size_t slot = DequeSlotBytes(sizeof(LineEntry));
    return slot + std::max(entry.bytes.size(), HeapBytes(entry.bytes)) + HeapBytes(entry.command) +
           entry.keptBeside;
}

// Uses a larger unit only when it divides evenly: 1572864 gives "1536 KiB", 1536 gives "1536
// bytes".
QString SizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) {
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    }
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) {
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    }
    return QStringLiteral("%1 bytes").arg(QLocale::c().toString(static_cast<qulonglong>(bytes)));
}

}  // namespace

std::size_t HeapBytes(const std::string& text) {
    const char* object = reinterpret_cast<const char*>(&text);
    const bool inPlace = text.data() >= object && text.data() < object + sizeof text;
    return inPlace ? 0 : HeapBlock(text.capacity() + 1);
}

std::size_t HeapBytes(const QString& text) {
    // A literal's text is no block of the heap; an allocated one has Qt's header before it.
    if (text.capacity() == 0) return 0;
    return HeapBlock(sizeof(QArrayData) + static_cast<std::size_t>(text.capacity() + 1) * 2);
}

std::size_t DequeSlotBytes(std::size_t elementBytes) {
    constexpr std::size_t kBlock = 512;
    if (elementBytes >= kBlock) return HeapBlock(elementBytes);
    const std::size_t perBlock = kBlock / elementBytes;
    return (HeapBlock(kBlock) + perBlock - 1) / perBlock;
}

std::int64_t WallClockMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

LineLog::LineLog(QObject* parent) : QObject(parent) {
    joinTimer_.setSingleShot(true);
    joinTimer_.setInterval(joinGapMs_);
    connect(&joinTimer_, &QTimer::timeout, this, &LineLog::joinGapPassed);
}

LineLog::~LineLog() = default;

// Takes effect at the next append; entries already held are not trimmed here.
void LineLog::setPayloadBudget(std::size_t bytes) {
    budget_ = bytes;
}

void LineLog::setJoinGapMs(int ms) {
    joinGapMs_ = ms;
    joinTimer_.setInterval(ms);
}

// Name and settings together identify a device, so a port reopened at other settings gets a new
// index. Entries keep these indexes, so devices_ must not be reordered or cut while entries
// remain.
int LineLog::deviceIndex(const LineDevice& device) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].name == device.name && devices_[i].settings == device.settings) {
            return static_cast<int>(i);
        }
    }
    devices_.push_back(device);
    return static_cast<int>(devices_.size() - 1);
}

void LineLog::recordSent(const LineDevice& device, const ByteString& bytes, const QString& command,
                         ProtocolId protocol, std::int64_t timeUs) {
    flush();  // an answer already on the line came before this frame
    LineEntry entry;
    entry.timeUs = timeUs;
    entry.direction = LineDirection::Sent;
    entry.device = deviceIndex(device);
    entry.bytes = bytes;
    entry.command = command;
    entry.protocol = protocol;
    append(std::move(entry));
}

void LineLog::recordReceived(const LineDevice& device, const ByteString& bytes,
                             std::int64_t timeUs) {
    if (bytes.empty()) return;
    const int index = deviceIndex(device);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const bool joins = pendingOpen_ && pending_.device == index &&
                           timeUs - pendingLastUs_ <= std::int64_t{joinGapMs_} * 1000 &&
                           pending_.bytes.size() < longestEntry_;
        if (!joins) {
            flush();
            pendingOpen_ = true;
            pending_ = LineEntry{};
            pending_.timeUs = timeUs;
            pending_.direction = LineDirection::Received;
            pending_.device = index;
        }
        const std::size_t room = longestEntry_ - pending_.bytes.size();
        const std::size_t take = std::min(room, bytes.size() - done);
        pending_.bytes.append(bytes, done, take);
        done += take;
        pendingLastUs_ = timeUs;
    }
    // Started again on every chunk rather than once an entry: on a busy line a timer that ran
    // on would fire every gap only to find the line still busy, a wake-up of the program each
    // time.
    sinceLastChunk_.start();
    joinTimer_.start(joinGapMs_);
}

void LineLog::joinGapPassed() {
    // A coarse timer may fire a little early: the line is quiet only once the whole gap passed.
    const qint64 left = joinGapMs_ - sinceLastChunk_.elapsed();
    if (pendingOpen_ && left > 0) {
        joinTimer_.start(static_cast<int>(left));
        return;
    }
    flush();
}

void LineLog::flush() {
    joinTimer_.stop();
    if (!pendingOpen_) return;
    pendingOpen_ = false;
    append(std::move(pending_));
    pending_ = LineEntry{};
}

void LineLog::append(LineEntry entry) {
    const std::size_t cost = Cost(entry);
    int dropped = 0;
    while (!entries_.empty() && payload_ + cost > budget_) {
        dropOldest();
        ++dropped;
    }
    if (dropped > 0) emit entriesDropped(dropped);
    payload_ += cost;
    entries_.push_back(std::move(entry));
    ++adding_;
    emit entryAdded(entries_.back());
    --adding_;
    // What the handlers kept beside the new entry.
    if (adding_ == 0) keepWithinBudget();
}

void LineLog::dropOldest() {
    payload_ -= Cost(entries_.front());
    droppedBytes_ += entries_.front().bytes.size();
    entries_.pop_front();
    ++droppedEntries_;
}

void LineLog::keepWithinBudget() {
    int dropped = 0;
    while (entries_.size() > 1 && payload_ > budget_) {
        dropOldest();
        ++dropped;
    }
    if (dropped > 0) emit entriesDropped(dropped);
}

void LineLog::countKeptBeside(std::size_t index, std::size_t bytes) {
    if (index >= entries_.size() || bytes == 0) return;
    entries_[index].keptBeside += bytes;
    payload_ += bytes;
    if (payload_ <= budget_ || adding_ > 0 || trimQueued_) return;
    trimQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        trimQueued_ = false;
        keepWithinBudget();
    });
}

// Pending bytes are discarded, not logged; devices_ stays, so known devices keep their indexes.
void LineLog::clear() {
    joinTimer_.stop();
    pendingOpen_ = false;
    pending_ = LineEntry{};
    entries_.clear();
    payload_ = 0;
    droppedEntries_ = 0;
    droppedBytes_ = 0;
    emit cleared();
}

QString LineLog::droppedNotice() const {
    if (droppedEntries_ == 0) return {};
    const QLocale c = QLocale::c();
    return QStringLiteral("%1 older %2 (%3 bytes) %4 dropped to keep the log within %5.")
        .arg(c.toString(static_cast<qulonglong>(droppedEntries_)),
             droppedEntries_ == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
             c.toString(static_cast<qulonglong>(droppedBytes_)),
             droppedEntries_ == 1 ? QStringLiteral("was") : QStringLiteral("were"),
             SizeText(budget_));
}

}  // namespace kvl
