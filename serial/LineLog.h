#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <vector>

#include "ByteString.h"
#include "Dispatch.h"

namespace kvl {

enum class LineDirection { Sent, Received };

// One serial device as the log names it: its path and the line settings it was opened with.
struct LineDevice {
    QString name;      // "/dev/ttyUSB0"
    QString settings;  // "38400,N,8,1"
};

// One entry of the line: a frame written to the driver, or bytes received close together.
struct LineEntry {
    std::int64_t timeUs = 0;  // wall clock, microseconds since 1970-01-01 UTC
    LineDirection direction = LineDirection::Received;
    int device = 0;  // index into LineLog::devices()
    ByteString bytes;
    QString command;                         // sent frames: "Take", "Ack"
    ProtocolId protocol = ProtocolId::None;  // sent frames: the protocol box that built it
    // What is kept for it elsewhere (a tap's reading, a view's words), counted in the budget.
    std::size_t keptBeside = 0;
};

// What the heap holds for a text beyond the object itself: nothing for a short one kept in
// place, else its block with the allocator's header.
std::size_t HeapBytes(const std::string& text);
std::size_t HeapBytes(const QString& text);
// What one element of `elementBytes` takes of the heap in a std::deque, which keeps its
// elements in blocks of 512 bytes.
std::size_t DequeSlotBytes(std::size_t elementBytes);

// Microseconds since 1970-01-01 UTC, as the log stamps its entries.
std::int64_t WallClockMicroseconds();

// The recorder of the line: every frame written and every chunk received, in order, with
// their times. Received chunks that follow each other within the join gap form one entry,
// so an answer that trickles in over several reads reads as one row. Memory is bounded: the
// log keeps the newest entries whose bytes fit the payload budget and counts what it drops.
class LineLog : public QObject {
    Q_OBJECT

  public:
    static constexpr std::size_t kDefaultPayloadBudget = 16u << 20;
    static constexpr int kDefaultJoinGapMs = 20;
    // A continuous stream with no pause still ends an entry here, so no row grows forever.
    static constexpr std::size_t kLongestEntry = 512;
    // The most one capture packet holds: an entry of a capture-only log may be this long.
    static constexpr std::size_t kLongestCapturedEntry = 64u << 10;

    explicit LineLog(QObject* parent = nullptr);
    ~LineLog() override;

    void setPayloadBudget(std::size_t bytes);
    std::size_t payloadBudget() const { return budget_; }
    void setJoinGapMs(int ms);
    // Where a continuous stream ends its entry; kLongestEntry unless set.
    void setLongestEntry(std::size_t bytes) { longestEntry_ = bytes; }

    // A frame the driver took, stamped now (or at timeUs).
    void recordSent(const LineDevice& device, const ByteString& bytes, const QString& command,
                    ProtocolId protocol, std::int64_t timeUs = WallClockMicroseconds());
    // Bytes read from the line. They join the open received entry of the same device when
    // they follow it within the join gap.
    void recordReceived(const LineDevice& device, const ByteString& bytes,
                        std::int64_t timeUs = WallClockMicroseconds());
    // Bytes kept elsewhere for the entry at `index` of entries() (a tap's reading, a view's
    // words): counted in the budget as the entry's own and let go with it. Counted from an
    // entryAdded handler, the log is back within its budget as the handlers return; else from
    // the event loop, as the caller may still hold entries.
    void countKeptBeside(std::size_t index, std::size_t bytes);
    // Ends the open received entry now, rather than after the join gap.
    void flush();
    void clear();

    // Oldest first; only finished entries.
    const std::deque<LineEntry>& entries() const { return entries_; }
    const std::vector<LineDevice>& devices() const { return devices_; }
    std::size_t payloadBytes() const { return payload_; }
    // What the budget pushed out since the last clear.
    std::uint64_t droppedEntries() const { return droppedEntries_; }
    std::uint64_t droppedBytes() const { return droppedBytes_; }
    // "12 older entries (3,456 bytes) were dropped to keep the log within 16 MiB."; empty
    // when nothing was.
    QString droppedNotice() const;

  signals:
    // The entry entries().back() was just added.
    void entryAdded(const LineEntry& entry);
    // The oldest `count` entries were just removed to stay within the budget.
    void entriesDropped(int count);
    void cleared();

  private:
    int deviceIndex(const LineDevice& device);
    void append(LineEntry entry);
    void joinGapPassed();
    // Drops the oldest entries until the rest fit the budget; the newest always stays.
    void keepWithinBudget();
    void dropOldest();

    std::deque<LineEntry> entries_;
    std::vector<LineDevice> devices_;
    std::size_t budget_ = kDefaultPayloadBudget;
    std::size_t payload_ = 0;
    std::uint64_t droppedEntries_ = 0;
    std::uint64_t droppedBytes_ = 0;
    int adding_ = 0;           // within entryAdded's handlers
    bool trimQueued_ = false;  // a keepWithinBudget waits for the event loop

    bool pendingOpen_ = false;
    LineEntry pending_;
    std::int64_t pendingLastUs_ = 0;
    int joinGapMs_ = kDefaultJoinGapMs;
    std::size_t longestEntry_ = kLongestEntry;
    // Ends the open entry once the line has been quiet for the join gap: started again on each
    // chunk, it runs on for what is left of the gap should it fire early.
    QTimer joinTimer_;
    QElapsedTimer sinceLastChunk_;
};

}  // namespace kvl
