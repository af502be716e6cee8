#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "CrosspointState.h"
#include "Dispatch.h"
#include "FrameReader.h"

namespace kvl {

class RouterModel;

// The router's crosspoints at a glance: a row per destination of the range shown, a column per
// level, each cell the source last known there, a lock mark on a locked destination, where the
// knowledge came from and when in the tool tip and by a quiet colour. A crosspoint that changed
// is marked for a moment. It holds what is known of every destination, shown or not. The data
// is current at once; the view hears of changes a few dozen times a second at most.
class CrosspointModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The mark of a change lasts this long unless set otherwise.
    static constexpr int kDefaultMarkMs = 1500;

    explicit CrosspointModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The destinations shown, first to last, within 1 to CrosspointState::kDestinations.
    void setRange(int first, int last);
    int first() const { return first_; }
    int last() const { return last_; }
    // The row of a destination shown; -1 outside the range.
    int rowOf(int destination) const;
    int destinationAt(int row) const { return first_ + row; }

    // What one frame of the protocol tells, or each frame read off the bytes.
    void applyFrame(ProtocolId protocol, const ReadFrame& frame, Knowledge from,
                    std::int64_t timeUs);
    void applyBytes(ProtocolId protocol, std::string_view bytes, Knowledge from,
                    std::int64_t timeUs);
    // A frame seen on the tap between a control system and the router.
    void seenOnTap(ProtocolId protocol, const ReadFrame& frame, std::int64_t timeUs);
    // The simulated router's own state at one destination, or at every one.
    void followModel(const RouterModel& model, int destination, std::int64_t timeUs);
    void followModel(const RouterModel& model, std::int64_t timeUs);

    // A poll's query of the destination went unanswered (the row says so until an answer
    // comes), or was answered.
    void setUnanswered(int destination, std::int64_t timeUs, int waitedMs);
    void setAnswered(int destination);
    bool unanswered(int destination) const;

    const CrosspointState& state() const { return state_; }
    // Forgets everything known.
    void clear();

    // How long a change stays marked; 0 marks none.
    void setMarkMs(int ms) { markMs_ = ms; }
    bool marked(int destination, int level) const;

    // The colour of a cell known from `knowledge`, and of one just changed.
    static QColor KnowledgeColour(Knowledge knowledge);
    static QColor ChangedColour();

  private:
    void show(const std::vector<CrosspointState::Touch>& touched);
    // The rows' cells (and headers) are repainted at the next repaint tick.
    void repaintRows(int first, int last, bool headers);
    void flushRepaint();
    void unmarkExpired();
    std::int64_t nowMs() const { return clock_.elapsed(); }
    QString cellToolTip(int destination, int level) const;

    CrosspointState state_;
    int first_ = 1;
    int last_ = CrosspointState::kDestinations;
    int markMs_ = kDefaultMarkMs;
    QElapsedTimer clock_;
    // Per destination and level, when its change mark ends (clock_ milliseconds); 0 unmarked.
    std::vector<std::int64_t> markedUntil_;
    struct Mark {
        int cell;  // destination * kLevels + level - 1
        std::int64_t until;
    };
    std::deque<Mark> markedCells_;  // the marks made, oldest first, for the unmark tick
    QTimer unmarkTick_;
    QTimer repaintTick_;
    int dirtyFirst_ = -1;  // rows to repaint at the next tick; -1 none
    int dirtyLast_ = -1;
    bool dirtyHeaders_ = false;
    struct Unanswered {
        std::int64_t timeUs = 0;  // 0: answered, or never polled
        int waitedMs = 0;
    };
    std::vector<Unanswered> unanswered_;  // per destination
};

}  // namespace kvl
