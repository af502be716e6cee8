#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteString.h"
#include "Dispatch.h"
#include "FrameReader.h"

// The crosspoint test: every source taken to every destination on every level asked for, each
// take checked where the protocol can answer. It switches a live router, so where the router
// reports its state, each destination's sources are read first and put back at the end or on
// Stop. This is the plan and its checks; a runner sends the frames it asks for and hands back
// what came.
namespace kvl {

// What checks a take.
enum class CrosspointCheck {
    StatusQuery,  // Pesa: a status Query must report the source on every level taken
    Acknowledge,  // Pro-Bell: DLE ACK for each take frame, one a level; DLE NAK fails
    None,         // no answer: the take is sent, and not verifiable
};
CrosspointCheck CheckOf(ProtocolId protocol);

enum class CrosspointResult : std::uint8_t { Passed, Failed, NotVerifiable };
// "passed", "failed", "not verifiable": the words of every report.
std::string_view ResultWord(CrosspointResult result);

// One crosspoint on one level and what the check found. expected and reported are set only
// for a failure: a source number ("7"), "DLE ACK", and what the router said instead ("3",
// "DLE NAK", "no answer within 500 ms").
struct CrosspointOutcome {
    int destination = 0;
    int level = 0;
    int source = 0;
    CrosspointResult result = CrosspointResult::NotVerifiable;
    std::string expected;
    std::string reported;
};

struct CrosspointPlan {
    ProtocolId protocol = ProtocolId::None;
    std::vector<int> destinations;
    std::vector<int> sources;
    std::vector<int> levels;  // 1 to 8
    int matrixNumber = 0;     // Pro-Bell's matrix, 0 to 2
    int answerTimeoutMs = 1000;

    // Crosspoints times levels: the entries of a report.
    std::size_t entryCount() const { return destinations.size() * sources.size() * levels.size(); }
};

// The most entries one test holds: 1024 destinations by 1024 sources on one level. A larger
// test is split by destination ranges.
inline constexpr std::size_t kMostCrosspointEntries = std::size_t{1} << 20;

// How much of the router the plan switches, as the question before it is asked: "4096
// crosspoints on 2 levels" (64 destinations by 64 sources).
std::string CrosspointCountText(const CrosspointPlan& plan);

// Why the plan cannot run, in the operator's words; empty when it can. Every frame it needs is
// tried, so a number the protocol cannot carry is told before anything is sent.
std::string PlanFault(const CrosspointPlan& plan);

// Numbers as an operator writes them: "1-64", "1,3,5-8", "7". Each from low to high; a list
// with a number twice, a range upside down, or text that is no number is refused with the
// reason in *why. The numbers come back in the order written.
std::optional<std::vector<int>> ParseNumberList(std::string_view text, int low, int high,
                                                std::string* why);

// One frame the test asks to be sent.
struct CrosspointStep {
    enum class Kind {
        ReadOriginal,  // a Query before the test, for the sources to put back
        Take,          // a crosspoint under test
        Check,         // the Query that checks the take before it
        Restore,       // a Take that puts a destination's sources back
        Confirm,       // the Query after the restore: are the sources back?
        Done,          // nothing more to send
    };
    Kind kind = Kind::Done;
    ByteString frame;
    Operation op = Operation::Take;
    // Wait for the protocol's answer (up to the plan's answerTimeoutMs) before the next step.
    bool awaitsAnswer = false;
    int destination = 0;
    int source = 0;  // of a Take or Restore

    // The minimum interval between takes applies to this step.
    bool isTake() const { return kind == Kind::Take || kind == Kind::Restore; }
};

// A level the test switched that is not known to be back on the source it had before.
struct RestoreShortfall {
    enum class Kind : std::uint8_t {
        NotPutBack,   // the take that puts it back was never sent: the restore was abandoned
        Different,    // put back, and the router reports another source there
        Unconfirmed,  // put back, and the router's status did not come to show it took
        Unchecked,    // put back, and the restore was abandoned before its check
    };
    int destination = 0;
    int level = 0;
    int source = 0;  // the source it had before the test
    Kind kind = Kind::NotPutBack;
    // Different: the source the router reports ("5"); Unconfirmed: what came instead.
    std::string reported;
};

struct CrosspointCounts {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t notVerifiable = 0;
    std::size_t done() const { return passed + failed + notVerifiable; }
};

class CrosspointTest {
  public:
    // The plan must have no PlanFault.
    explicit CrosspointTest(CrosspointPlan plan);

    const CrosspointPlan& plan() const { return plan_; }

    // The next frame to send. After a step that awaits an answer, answered() or unanswered()
    // comes before the next call; after any other, sent().
    CrosspointStep next();
    void answered(const ReadFrame& answer);
    // No answer came within the time; `received` is what came instead, perhaps nothing.
    void unanswered(const ByteString& received);
    void sent();
    // The step next() gave was not sent after all (a take held back for the interval when the
    // test stopped): it counts for nothing, and its destination was not switched by it.
    void unsent() { inFlight_.reset(); }

    // Stops testing: the steps that follow put back the sources of every destination taken so
    // far, then Done. The step in flight, if any, counts for nothing; its crosspoint is tested
    // again on resume().
    void stop();
    // Goes on with the next crosspoint not yet tested (not after abandon()).
    void resume();
    // Sends nothing more, not even what puts the sources back, and tells which levels are not
    // back (restoreShortfalls(), notes()): the operator had to leave a restore that hangs.
    void abandon();
    bool stopped() const { return stopped_; }
    bool abandoned() const { return abandoned_; }
    bool finished() const;

    const std::vector<CrosspointOutcome>& outcomes() const { return outcomes_; }
    const CrosspointCounts& counts() const { return counts_; }
    // Where the test stands: "destination 12, source 7", or the restore.
    std::string position() const;
    // What the operator should know beyond the outcomes: a destination whose sources could not
    // be read first and so are not put back, a level that had no source to put back, and each
    // level the restore did not put back as it was found.
    const std::vector<std::string>& notes() const { return notes_; }
    // The levels of the last restore that are not known to be back, in the order tested.
    const std::vector<RestoreShortfall>& restoreShortfalls() const { return shortfalls_; }
    // A level is not back as it was found, or not known to be.
    bool restoreFailed() const { return !shortfalls_.empty(); }

  private:
    enum class Phase { ReadOriginals, Test, Restore, Confirm, Done };

    ByteString frameFor(Operation op, int destination, int source,
                        const std::vector<int>& levels) const;
    // What came back for the step in flight: its answer, or none and what came instead.
    void settle(const ReadFrame* answer, const ByteString& received);
    void record(int destination, int level, int source, CrosspointResult result,
                std::string expected = {}, std::string reported = {});
    void checkStatus(const CrosspointStep& step, const ReadFrame* answer,
                     const ByteString& received);
    void checkAcknowledge(const CrosspointStep& step, const ReadFrame* answer,
                          const ByteString& received);
    void advance();
    // A destination whose sources could not be read first, and why.
    void unread(int destination, std::string why);
    void originalRead();
    // One note for every destination not read: a dead line would otherwise give one each.
    void noteUnread();
    void planRestore();
    void confirmRestore(const CrosspointStep& step, const ReadFrame* answer,
                        const ByteString& received);
    // The levels of the destination (an index of the plan's) that the restore puts back.
    std::vector<int> restoredLevels(std::size_t destinationIndex) const;
    void shortfall(std::size_t destinationIndex, int level, RestoreShortfall::Kind kind,
                   std::string reported = {});
    void note(std::string text);
    // notes_: the notes of the run, then those of the restore's shortfalls.
    void rebuildNotes();
    std::string noAnswer(const ByteString& received) const;

    CrosspointPlan plan_;
    CrosspointCheck check_;
    Phase phase_;
    bool stopped_ = false;
    // Where the test stands: the destination, source and (Pro-Bell) level index of the next
    // crosspoint; a Pesa take waits for its check.
    std::size_t destinationIndex_ = 0;
    std::size_t sourceIndex_ = 0;
    std::size_t levelIndex_ = 0;
    bool takeSent_ = false;
    std::size_t originalIndex_ = 0;
    std::optional<CrosspointStep> inFlight_;

    // Per destination index: the sources read before the test, one a level; unset where
    // they could not be read.
    std::vector<std::optional<std::array<int, kFrameLevelCount>>> originals_;
    std::vector<bool> touched_;
    std::vector<CrosspointStep> restores_;
    std::vector<std::size_t> restoreOf_;  // the destination index of each restore take
    std::size_t restoreIndex_ = 0;
    std::vector<std::size_t> confirms_;  // destination indexes to query after the restore
    std::size_t confirmIndex_ = 0;
    std::vector<RestoreShortfall> shortfalls_;
    bool abandoned_ = false;

    std::vector<CrosspointOutcome> outcomes_;
    CrosspointCounts counts_;
    std::vector<std::string> runNotes_;
    std::vector<std::string> notes_;
    std::vector<int> unread_;
    std::string unreadWhy_;
};

}  // namespace kvl
