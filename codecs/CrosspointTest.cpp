/*
 * Walks a router through a plan of takes and judges each crosspoint, without doing any input or
 * output itself. The caller asks next() for a step, sends its frame, then reports back: sent() for
 * a step that awaits no answer, answered() or unanswered() for one that does. One step is in
 * flight at a time, and the indexes into the plan move only once it is settled. Where the protocol
 * can report status, the run reads the original sources, tests, puts the sources back and confirms
 * them; otherwise it starts with the takes and has no originals to restore. stop() goes to the
 * restore early, resume() carries on from the kept indexes, and abandon() ends the run at once and
 * notes what was left undone.
 */
#include "CrosspointTest.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <tuple>

#include "CommandRecord.h"
#include "FrameDescription.h"
#include "HexDump.h"

namespace kvl {

namespace {

// How many bytes of what came instead of an answer a failure quotes.
constexpr std::size_t kQuotedBytes = 16;

// Levels count from 1 and flags from 0, so levels 1 and 3 set flags 0 and 2. There is no range
// check here: PlanFault tests the levels before its first Build.
std::array<bool, CommandRecord::kLevelCount> LevelFlags(const std::vector<int>& levels) {
    std::array<bool, CommandRecord::kLevelCount> flags{};
    for (int level : levels) flags[static_cast<std::size_t>(level - 1)] = true;
    return flags;
}

// Numbers travel as decimal text. A query has no source of its own, so callers pass 0 for it. A
// frame that could not be built comes back empty, with the reason in the outcome.
FrameOutcome Build(const CrosspointPlan& plan, Operation op, int destination, int source,
                   const std::vector<int>& levels) {
    const CommandRecord record =
        CommandRecord::Build(op, LevelFlags(levels), std::to_string(source),
                             std::to_string(destination), std::string_view{}, std::string_view{});
    return BuildFrame(plan.protocol, op, record, CommandContext{plan.matrixNumber});
}

// Why the frame was not built, where BuildFrame gives no notice of its own.
std::string FaultWords(const FrameOutcome& outcome, std::string_view caption, Operation op) {
    if (!outcome.notice.empty()) return outcome.notice;
    const std::string command(CommandName(op));
    // Faults without a case of their own all get the wording about labels.
    switch (outcome.fault) {
        case FrameFault::NoOperation:
            return std::string(caption) + " has no " + command + " frame";
        case FrameFault::NoLevel:
            return "no level is selected";
        default:
            return std::string(caption) + " builds no " + command +
                   " frame from numbers alone: it switches by label";
    }
}

// A take read back names its destination by label (GVG-7000 by name).
bool SwitchesByLabel(ProtocolId protocol, const ByteString& take) {
    // Judged by reading the built take back with the protocol's own syntax and looking at the
    // first frame. A protocol without a syntax, or a take that reads back as nothing, counts as
    // switching by number.
    const FrameSyntax* frames = FramesOf(protocol);
    if (!frames) return false;
    const std::vector<ReadFrame> read = ReadFrames(*frames, take);
    return !read.empty() && read.front().destinationLabel.has_value();
}

std::optional<int> Number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Counted after the spaces are trimmed, so a value is at most 999999 and fits an int; leading
    // zeros count towards the six characters.
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" is refused. from_chars accepts a minus sign, which
    // is why it is tested apart: in "1--5" the part after the first dash is "-5".
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-') {
        return std::nullopt;
    }
    return value;
}

// "destination 4", "destinations 1, 3-5 and 9".
std::string Destinations(const std::vector<int>& numbers) {
    std::vector<std::string> runs;
    // Joins neighbours into runs: 1, 3, 4, 5, 9 becomes "1", "3-5", "9". Only ascending neighbours
    // join, so the numbers should come sorted for the shortest text; 5, 4 stays as two runs.
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        runs.push_back(std::to_string(numbers[i]) +
                       (j > i ? "-" + std::to_string(numbers[j]) : std::string()));
        i = j + 1;
    }
    std::string text = numbers.size() == 1 ? "destination " : "destinations ";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
        text += runs[i];
    }
    return text;
}

}  // namespace

CrosspointCheck CheckOf(ProtocolId protocol) {
    // Status is asked for first: it names the source really at the destination, while an
    // acknowledgement only tells that the frame was accepted. A protocol with both is therefore
    // checked by status.
    if (IsAnswerOf(protocol, FrameOp::Status)) return CrosspointCheck::StatusQuery;
    if (IsAnswerOf(protocol, FrameOp::Ack)) return CrosspointCheck::Acknowledge;
    return CrosspointCheck::None;
}

std::string_view ResultWord(CrosspointResult result) {
    switch (result) {
        case CrosspointResult::Passed:
            return "passed";
        case CrosspointResult::Failed:
            return "failed";
        case CrosspointResult::NotVerifiable:
            break;
    }
    return "not verifiable";
}

std::string CrosspointCountText(const CrosspointPlan& plan) {
    // Counts pairs of destination and source, with the levels named apart: 2 destinations, 3
    // sources and 2 levels are 6 crosspoints on 2 levels, though the run records 12 outcomes.
    return Plural(plan.destinations.size() * plan.sources.size(), "crosspoint", "crosspoints") +
           " on " + Plural(plan.levels.size(), "level", "levels");
}

// Returns an empty text when the plan can run, otherwise the first fault found. The order matters:
// empty lists are refused before the ends of the ranges are dereferenced, and levels are checked
// before Build uses them as indexes.
std::string PlanFault(const CrosspointPlan& plan) {
    const ProtocolInfo* info = FindProtocol(plan.protocol);
    if (!info) return "no protocol is chosen";
    if (!info->selectable) return std::string(info->caption) + " cannot be chosen in this program";
    if (plan.destinations.empty()) return "no destination to test";
    if (plan.sources.empty()) return "no source to test";
    if (plan.levels.empty()) return "no level to test";
    for (int level : plan.levels) {
        if (level < 1 || level > kFrameLevelCount) {
            return "level " + std::to_string(level) + " is not 1 to 8";
        }
        // A levelCount of 0 sets no limit of the protocol's own, so only the general range
        // applies.
        if (info->levelCount > 0 && level > info->levelCount) {
            return std::string(info->caption) + " has levels 1 to " +
                   std::to_string(info->levelCount) + "; level " + std::to_string(level) +
                   " is not one of them";
        }
    }
    if (plan.entryCount() > kMostCrosspointEntries) {
        return std::to_string(plan.entryCount()) +
               " crosspoints and levels are more than one test holds (at most " +
               std::to_string(kMostCrosspointEntries) + "): test fewer destinations at a time";
    }
    // The numbers at both ends of each range: every other number lies between them.
    const auto [lowDestination, highDestination] =
        std::minmax_element(plan.destinations.begin(), plan.destinations.end());
    const auto [lowSource, highSource] =
        std::minmax_element(plan.sources.begin(), plan.sources.end());
    // Destinations 1-64 with sources 1-32 are tried as 1/1, 1/32, 64/1 and 64/32. The run itself
    // builds its frames through frameFor, which drops the reason for a failure, so a number the
    // protocol cannot carry has to be caught here.
    for (int destination : {*lowDestination, *highDestination}) {
        for (int source : {*lowSource, *highSource}) {
            const FrameOutcome take =
                Build(plan, Operation::Take, destination, source, plan.levels);
            if (take.frame.empty()) return FaultWords(take, info->caption, Operation::Take);
            if (SwitchesByLabel(plan.protocol, take.frame)) {
                return std::string(info->caption) +
                       " switches by label, and the crosspoint test sends numbers: choose the "
                       "protocol's by-number form";
            }
        }
        // Queries are sent only where the status is the check, so other protocols need not be able
        // to build one.
        if (CheckOf(plan.protocol) == CrosspointCheck::StatusQuery) {
            const FrameOutcome query = Build(plan, Operation::Query, destination, 0, plan.levels);
            if (query.frame.empty()) return FaultWords(query, info->caption, Operation::Query);
        }
    }
    return {};
}

std::optional<std::vector<int>> ParseNumberList(std::string_view text, int low, int high,
                                                std::string* why) {
    // Keeps the order in which the numbers were written: "5,1-3" gives 5, 1, 2, 3, and the test
    // follows that order. Any fault gives no list at all, and `why` may be null when the caller
    // does not want the reason.
    std::vector<int> numbers;
    std::set<int> seen;
    auto fail = [&](std::string reason) -> std::optional<std::vector<int>> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const std::string bounds = std::to_string(low) + " to " + std::to_string(high);
    std::size_t start = 0;
    // The comparison includes the end of the text so that an empty text, or the nothing after a
    // trailing comma, is still read as a part and refused. After the last part `start` is one past
    // the size, which ends the loop.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view part = text.substr(start, comma - start);
        start = comma + 1;
        const std::size_t dash = part.find('-');
        const std::optional<int> first = Number(part.substr(0, dash));
        // A part without a dash is a range with the same number at both ends, so the checks and
        // the loop below serve both forms.
        const std::optional<int> last =
            dash == std::string_view::npos ? first : Number(part.substr(dash + 1));
        if (!first || !last) {
            return fail("\"" + std::string(part) + "\" is not a number or a range such as 1-64");
        }
        // Both ends are held against both bounds, so with 1 to 64 the part "70-2" is reported as
        // out of bounds, not as backwards. It also comes before the loop, so "1-999999" is refused
        // without being spelled out.
        if (*first < low || *last > high || *first > high || *last < low) {
            return fail("\"" + std::string(part) + "\" is not within " + bounds);
        }
        if (*first > *last) {
            return fail("\"" + std::string(part) + "\" runs backwards: write the low number first");
        }
        for (int number = *first; number <= *last; ++number) {
            // Catches overlapping ranges as well as plain repeats: in "1-4,3" the 3 is given
            // twice.
            if (!seen.insert(number).second) {
                return fail(std::to_string(number) + " is given twice");
            }
            numbers.push_back(number);
        }
    }
    return numbers;
}

// Expects a plan PlanFault found nothing wrong with, since next() uses the first destination,
// source and level without checking that they exist. originals_ and touched_ are indexed by
// position in plan_.destinations, not by destination number.
CrosspointTest::CrosspointTest(CrosspointPlan plan)
    : plan_(std::move(plan)),
      check_(CheckOf(plan_.protocol)),
      phase_(check_ == CrosspointCheck::StatusQuery ? Phase::ReadOriginals : Phase::Test),
      originals_(plan_.destinations.size()),
      touched_(plan_.destinations.size()) {
    outcomes_.reserve(plan_.entryCount());
}

ByteString CrosspointTest::frameFor(Operation op, int destination, int source,
                                    const std::vector<int>& levels) const {
    // A build failure shows only as an empty frame here; PlanFault has tried the ends of the
    // ranges beforehand.
    return Build(plan_, op, destination, source, levels).frame;
}

bool CrosspointTest::finished() const {
    // Turns true inside next() or abandon(), not when the last answer arrives: after the last step
    // the caller has to ask next() once more.
    return phase_ == Phase::Done;
}

CrosspointStep CrosspointTest::next() {
    // Asking again before the step is settled gives the same step, so no crosspoint is skipped.
    if (inFlight_) return *inFlight_;
    CrosspointStep step;
    switch (phase_) {
        case Phase::ReadOriginals: {
            step.kind = CrosspointStep::Kind::ReadOriginal;
            step.op = Operation::Query;
            step.destination = plan_.destinations[originalIndex_];
            step.frame = frameFor(Operation::Query, step.destination, 0, plan_.levels);
            step.awaitsAnswer = true;
            break;
        }
        case Phase::Test: {
            // All destinations are tested. planRestore() moves the phase on, so the nested call
            // cannot come back here; with nothing to restore or confirm it runs straight through
            // to Done.
            if (destinationIndex_ >= plan_.destinations.size()) {
                planRestore();
                return next();
            }
            step.destination = plan_.destinations[destinationIndex_];
            step.source = plan_.sources[sourceIndex_];
            // With a status check each source takes two steps, the take and then a query for the
            // same destination. takeSent_ tells which of the two is due.
            if (check_ == CrosspointCheck::StatusQuery && takeSent_) {
                step.kind = CrosspointStep::Kind::Check;
                step.op = Operation::Query;
                step.frame = frameFor(Operation::Query, step.destination, 0, plan_.levels);
                step.awaitsAnswer = true;
                break;
            }
            step.kind = CrosspointStep::Kind::Take;
            // Pro-Bell acknowledges each frame, and its frames switch one level each.
            const bool oneLevel = check_ == CrosspointCheck::Acknowledge;
            // For levels 1 and 2 an acknowledging protocol gets two takes, each judged by its own
            // answer; the others get one take that names both levels.
            const std::vector<int> levels =
                oneLevel ? std::vector<int>{plan_.levels[levelIndex_]} : plan_.levels;
            step.frame = frameFor(Operation::Take, step.destination, step.source, levels);
            // False for a protocol without any check too, so its takes are settled by sent().
            step.awaitsAnswer = oneLevel;
            break;
        }
        case Phase::Restore:
            if (restoreIndex_ < restores_.size()) {
                step = restores_[restoreIndex_];
                break;
            }
            // Every source is back on the line; now each destination's status says whether
            // they took.
            phase_ = Phase::Confirm;
            confirmIndex_ = 0;
            return next();
        case Phase::Confirm:
            if (confirmIndex_ < confirms_.size()) {
                step.kind = CrosspointStep::Kind::Confirm;
                step.op = Operation::Query;
                step.destination = plan_.destinations[confirms_[confirmIndex_]];
                step.frame = frameFor(Operation::Query, step.destination, 0, plan_.levels);
                step.awaitsAnswer = true;
                break;
            }
            phase_ = Phase::Done;
            // confirmRestore() only collects the shortfalls; they reach the notes here.
            rebuildNotes();
            return step;
        case Phase::Done:
            return step;
    }
    // Reached only with a step to carry out. Done returns earlier, so nothing is ever in flight
    // after the end.
    inFlight_ = step;
    return step;
}

void CrosspointTest::record(int destination, int level, int source, CrosspointResult result,
                            std::string expected, std::string reported) {
    CrosspointOutcome outcome;
    outcome.destination = destination;
    outcome.level = level;
    outcome.source = source;
    outcome.result = result;
    // The two texts are kept for failures alone; callers leave them out for the other results.
    if (result == CrosspointResult::Failed) {
        outcome.expected = std::move(expected);
        outcome.reported = std::move(reported);
    }
    outcomes_.push_back(std::move(outcome));
    // Counted here and nowhere else, so the counts always add up to the number of outcomes.
    switch (result) {
        case CrosspointResult::Passed:
            ++counts_.passed;
            break;
        case CrosspointResult::Failed:
            ++counts_.failed;
            break;
        case CrosspointResult::NotVerifiable:
            ++counts_.notVerifiable;
            break;
    }
}

std::string CrosspointTest::noAnswer(const ByteString& received) const {
    std::string words = "no answer within " + std::to_string(plan_.answerTimeoutMs) + " ms";
    if (received.empty()) return words;
    words += ", only " + Plural(received.size(), "byte", "bytes") + ": " +
             HexBytes(std::string_view(received).substr(0, kQuotedBytes));
    // Marks a cut: 20 bytes show the first 16 and the dots, exactly 16 show no dots.
    if (received.size() > kQuotedBytes) words += " ...";
    return words;
}

void CrosspointTest::sent() {
    // Does nothing for a step that awaits an answer: such a step stays in flight until answered()
    // or unanswered() settles it.
    if (!inFlight_ || inFlight_->awaitsAnswer) return;
    // Copied because the reset on the next line destroys the step in flight.
    const CrosspointStep step = *inFlight_;
    inFlight_.reset();
    switch (step.kind) {
        case CrosspointStep::Kind::Take:
            // From here on the destination may differ from its original, so it has to be put back
            // whatever the check says.
            touched_[destinationIndex_] = true;
            if (check_ == CrosspointCheck::StatusQuery) {
                // The indexes stay where they are, so that next() queries the destination just
                // taken; checkStatus() moves them on.
                takeSent_ = true;
                return;
            }
            // Nothing can confirm this take, so each level it named gets its own outcome at once.
            for (int level : plan_.levels) {
                record(step.destination, level, step.source, CrosspointResult::NotVerifiable);
            }
            advance();
            return;
        case CrosspointStep::Kind::Restore:
            ++restoreIndex_;
            return;
        default:
            return;
    }
}

void CrosspointTest::answered(const ReadFrame& answer) {
    settle(&answer, {});
}

void CrosspointTest::unanswered(const ByteString& received) {
    settle(nullptr, received);
}

void CrosspointTest::settle(const ReadFrame* answer, const ByteString& received) {
    // A null answer means the wait ran out, and `received` then holds what came instead. A report
    // that arrives with nothing in flight, such as one that comes late after stop(), is dropped.
    if (!inFlight_ || !inFlight_->awaitsAnswer) return;
    const CrosspointStep step = *inFlight_;
    inFlight_.reset();
    switch (step.kind) {
        case CrosspointStep::Kind::ReadOriginal:
            if (!answer) {
                // The original stays empty when the read fails, and planRestore() passes over such
                // a destination.
                unread(step.destination, noAnswer(received));
            } else if (answer->op == FrameOp::Status && answer->destination == step.destination &&
                       answer->levelSources) {
                originals_[originalIndex_] = *answer->levelSources;
            } else {
                // An answer that carries no destination is worded as destination 0.
                unread(step.destination, "the router answered with the status of destination " +
                                             std::to_string(answer->destination.value_or(0)));
            }
            // Moves on after a failed read as well: each destination is asked once, without a
            // retry.
            originalRead();
            return;
        case CrosspointStep::Kind::Check:
            checkStatus(step, answer, received);
            return;
        case CrosspointStep::Kind::Take:
            checkAcknowledge(step, answer, received);
            return;
        case CrosspointStep::Kind::Confirm:
            confirmRestore(step, answer, received);
            return;
        default:
            return;
    }
}

void CrosspointTest::unread(int destination, std::string why) {
    // Only the first reason is kept, since the note quotes one for all. The test has to come
    // before the push, which ends the emptiness.
    if (unread_.empty()) unreadWhy_ = std::move(why);
    unread_.push_back(destination);
}

void CrosspointTest::originalRead() {
    // The first take waits until every destination has been asked, so no original is read after
    // the test has changed something.
    if (++originalIndex_ < plan_.destinations.size()) return;
    phase_ = Phase::Test;
    noteUnread();
}

void CrosspointTest::noteUnread() {
    if (unread_.empty()) return;
    note(Destinations(unread_) + ": the sources could not be read before the test (" + unreadWhy_ +
         (unread_.size() > 1 ? ", and alike" : "") + "), so they are not put back");
    // Cleared so that a later stop() does not write the same note again, and so that reads after a
    // resume keep a first reason of their own.
    unread_.clear();
}

void CrosspointTest::checkStatus(const CrosspointStep& step, const ReadFrame* answer,
                                 const ByteString& received) {
    // The next call of next() is to send a take again, for whatever crosspoint advance() arrives
    // at.
    takeSent_ = false;
    const std::string expected = std::to_string(step.source);
    // One answer settles all levels of the take. If source 7 was taken on levels 1 and 2 and the
    // status carries 7 and 3, level 1 passes and level 2 fails with "3" reported. Silence or the
    // status of another destination fails every level.
    for (int level : plan_.levels) {
        if (!answer) {
            record(step.destination, level, step.source, CrosspointResult::Failed, expected,
                   noAnswer(received));
        } else if (answer->destination != step.destination || !answer->levelSources) {
            record(step.destination, level, step.source, CrosspointResult::Failed, expected,
                   "the status of destination " + std::to_string(answer->destination.value_or(0)));
        } else if (const int got = (*answer->levelSources)[static_cast<std::size_t>(level - 1)];
                   got != step.source) {
            record(step.destination, level, step.source, CrosspointResult::Failed, expected,
                   std::to_string(got));
        } else {
            record(step.destination, level, step.source, CrosspointResult::Passed);
        }
    }
    advance();
}

void CrosspointTest::checkAcknowledge(const CrosspointStep& step, const ReadFrame* answer,
                                      const ByteString& received) {
    // Set even on a refusal or silence. It leads to no restore in this mode, because originals are
    // read only where the status can be queried.
    touched_[destinationIndex_] = true;
    const int level = plan_.levels[levelIndex_];
    // Passing rests on the acknowledgement alone; the source at the destination is not read back.
    if (answer && answer->op == FrameOp::Ack) {
        record(step.destination, level, step.source, CrosspointResult::Passed);
    } else {
        record(step.destination, level, step.source, CrosspointResult::Failed, "DLE ACK",
               answer ? std::string(answer->op == FrameOp::Nak ? "DLE NAK" : DescribeFrame(*answer))
                      : noAnswer(received));
    }
    advance();
}

void CrosspointTest::advance() {
    // Counts like an odometer, levels fastest and destinations slowest. Levels count only where
    // each has its own take: with 2 levels and 2 sources a destination then needs four advances,
    // otherwise two.
    if (check_ == CrosspointCheck::Acknowledge && ++levelIndex_ < plan_.levels.size()) return;
    levelIndex_ = 0;
    if (++sourceIndex_ < plan_.sources.size()) return;
    sourceIndex_ = 0;
    // Reaching the number of destinations is the sign for next() that the test is over.
    ++destinationIndex_;
}

void CrosspointTest::planRestore() {
    // Runs at the end of the test and on each stop, so the lists of an earlier restore are emptied
    // first.
    phase_ = Phase::Restore;
    restores_.clear();
    restoreOf_.clear();
    restoreIndex_ = 0;
    confirms_.clear();
    confirmIndex_ = 0;
    std::vector<int> unrouted;  // destinations with a level that had no source
    for (std::size_t index = 0; index < plan_.destinations.size(); ++index) {
        // Only a destination that was taken to since the last restore, and whose sources were
        // read, can be put back.
        if (!touched_[index] || !originals_[index]) continue;
        const int destination = plan_.destinations[index];
        // What an earlier restore found here is superseded by this one.
        std::erase_if(shortfalls_, [destination](const RestoreShortfall& shortfall) {
            return shortfall.destination == destination;
        });
        // One take for each source the levels had: a Pesa take carries a source a level and
        // leaves a level it does not select as it is.
        std::map<int, std::vector<int>> levelsOfSource;
        // Groups the levels by their original source: levels 1, 2, 3 with sources 5, 5, 9 give one
        // take of 5 on levels 1 and 2 and one of 9 on level 3.
        for (int level : plan_.levels) {
            levelsOfSource[(*originals_[index])[static_cast<std::size_t>(level - 1)]].push_back(
                level);
        }
        for (const auto& [source, levels] : levelsOfSource) {
            // Source 0 stands for a level that had none, for which there is no take to send.
            if (source == 0) {
                if (unrouted.empty() || unrouted.back() != destination) {
                    unrouted.push_back(destination);
                }
                continue;
            }
            CrosspointStep step;
            step.kind = CrosspointStep::Kind::Restore;
            step.op = Operation::Take;
            step.destination = destination;
            step.source = source;
            step.frame = frameFor(Operation::Take, destination, source, levels);
            restores_.push_back(std::move(step));
            // Runs parallel to restores_, so abandon() can find the destination a take belongs to.
            restoreOf_.push_back(index);
            // The takes of one destination follow each other, so comparing with the last entry is
            // enough to list it once: two takes still get a single confirming query.
            if (confirms_.empty() || confirms_.back() != index) confirms_.push_back(index);
        }
    }
    if (!unrouted.empty()) {
        note(Destinations(unrouted) +
             ": a level tested had no source before the test; no take puts "
             "\"no source\" back, so the last source tested stays there");
    }
    // After a resume only destinations taken to from then on are restored again.
    std::fill(touched_.begin(), touched_.end(), false);
    // Needed even without a new note, since shortfalls erased above must vanish from the notes.
    rebuildNotes();
}

std::vector<int> CrosspointTest::restoredLevels(std::size_t destinationIndex) const {
    std::vector<int> levels;
    // Gives the levels that planRestore() made takes for, which are those with a source other than
    // 0; the rest cannot be expected back and are not checked.
    if (!originals_[destinationIndex]) return levels;
    for (int level : plan_.levels) {
        if ((*originals_[destinationIndex])[static_cast<std::size_t>(level - 1)] != 0) {
            levels.push_back(level);
        }
    }
    return levels;
}

void CrosspointTest::shortfall(std::size_t destinationIndex, int level, RestoreShortfall::Kind kind,
                               std::string reported) {
    RestoreShortfall entry;
    entry.destination = plan_.destinations[destinationIndex];
    entry.level = level;
    // Requires that the originals of this destination were read. Callers ensure it by going
    // through restoredLevels(), which yields no level otherwise.
    entry.source = (*originals_[destinationIndex])[static_cast<std::size_t>(level - 1)];
    entry.kind = kind;
    entry.reported = std::move(reported);
    shortfalls_.push_back(std::move(entry));
}

void CrosspointTest::confirmRestore(const CrosspointStep& step, const ReadFrame* answer,
                                    const ByteString& received) {
    // Moves on before the answer is looked at, so each destination is queried once whatever came
    // back.
    const std::size_t index = confirms_[confirmIndex_++];
    for (int level : restoredLevels(index)) {
        // A level that is back leaves no trace. With original 5 and a status of 9 the level is
        // entered as different, while a missing or foreign status leaves it unconfirmed.
        const int original = (*originals_[index])[static_cast<std::size_t>(level - 1)];
        if (!answer) {
            shortfall(index, level, RestoreShortfall::Kind::Unconfirmed, noAnswer(received));
        } else if (answer->destination != step.destination || !answer->levelSources) {
            shortfall(index, level, RestoreShortfall::Kind::Unconfirmed,
                      "the status of destination " +
                          std::to_string(answer->destination.value_or(0)) + " came instead");
        } else if (const int got = (*answer->levelSources)[static_cast<std::size_t>(level - 1)];
                   got != original) {
            shortfall(index, level, RestoreShortfall::Kind::Different, std::to_string(got));
        }
    }
}

void CrosspointTest::abandon() {
    if (phase_ == Phase::Done || abandoned_) return;
    // What a stop would put back is what is now left as it is.
    if (phase_ == Phase::ReadOriginals || phase_ == Phase::Test) stop();
    // By now the restore is planned, by the stop() above or by the test having ended, so the lists
    // below name everything that was to be put back.
    inFlight_.reset();
    // Bars resume(): the router no longer stands as it did before the test.
    abandoned_ = true;
    stopped_ = true;
    // Destinations whose confirming query was settled have had their shortfalls entered already. A
    // query still in flight does not count.
    const std::set<std::size_t> confirmed(
        confirms_.begin(), confirms_.begin() + static_cast<std::ptrdiff_t>(confirmIndex_));
    for (std::size_t take = 0; take < restores_.size(); ++take) {
        const std::size_t index = restoreOf_[take];
        if (confirmed.count(index)) continue;
        // Takes before restoreIndex_ were reported as sent. With three takes and an index of 1,
        // the first is unchecked and the other two were not put back; a take in flight but not yet
        // reported belongs to the latter.
        const auto kind = take < restoreIndex_ ? RestoreShortfall::Kind::Unchecked
                                               : RestoreShortfall::Kind::NotPutBack;
        // A destination may have several takes, so each enters only the levels that had its
        // source; otherwise a level would be named once for every take.
        for (int level : restoredLevels(index)) {
            if ((*originals_[index])[static_cast<std::size_t>(level - 1)] ==
                restores_[take].source) {
                shortfall(index, level, kind);
            }
        }
    }
    phase_ = Phase::Done;
    rebuildNotes();
}

void CrosspointTest::note(std::string text) {
    // runNotes_ holds the lasting notes. notes_ is rebuilt from it, so a text pushed there
    // directly would be lost at the next rebuild.
    runNotes_.push_back(std::move(text));
    rebuildNotes();
}

void CrosspointTest::rebuildNotes() {
    // Starting afresh keeps repeated calls from doubling the lines about shortfalls.
    notes_ = runNotes_;
    // Sorted so that the levels of one destination stand together, which the comparisons with
    // back() below rely on, and so that Destinations() can join runs.
    std::stable_sort(shortfalls_.begin(), shortfalls_.end(),
                     [](const RestoreShortfall& a, const RestoreShortfall& b) {
                         return std::tie(a.destination, a.level) < std::tie(b.destination, b.level);
                     });
    // A level not back is named on its own; a dead line or an abandoned check would name every
    // destination alike, so those are one note.
    std::vector<int> unconfirmed;
    std::vector<int> unchecked;
    std::string unconfirmedWhy;
    for (const RestoreShortfall& entry : shortfalls_) {
        const std::string where = "destination " + std::to_string(entry.destination) + ", level " +
                                  std::to_string(entry.level);
        switch (entry.kind) {
            case RestoreShortfall::Kind::NotPutBack:
                notes_.push_back(where + ": not put back, it should have source " +
                                 std::to_string(entry.source));
                break;
            case RestoreShortfall::Kind::Different:
                notes_.push_back(where + ": put back to source " + std::to_string(entry.source) +
                                 ", but the router reports source " + entry.reported);
                break;
            case RestoreShortfall::Kind::Unconfirmed:
                // The first reason speaks for all of them. If destinations 1 and 2 fail on two
                // levels each, the four entries become one note for destinations 1-2.
                if (unconfirmed.empty()) unconfirmedWhy = entry.reported;
                if (unconfirmed.empty() || unconfirmed.back() != entry.destination) {
                    unconfirmed.push_back(entry.destination);
                }
                break;
            case RestoreShortfall::Kind::Unchecked:
                if (unchecked.empty() || unchecked.back() != entry.destination) {
                    unchecked.push_back(entry.destination);
                }
                break;
        }
    }
    if (!unconfirmed.empty()) {
        notes_.push_back(Destinations(unconfirmed) +
                         ": the sources were put back, but the router's status did not confirm "
                         "it (" +
                         unconfirmedWhy + (unconfirmed.size() > 1 ? ", and alike" : "") + ")");
    }
    if (!unchecked.empty()) {
        notes_.push_back(Destinations(unchecked) +
                         ": the sources were put back, but not checked: the restore was "
                         "abandoned first");
    }
}

void CrosspointTest::stop() {
    if (phase_ == Phase::Done) return;
    // Set during a restore too, so that the run ends as stopped and may be resumed.
    stopped_ = true;
    if (phase_ == Phase::Restore || phase_ == Phase::Confirm) return;  // putting back goes on
    // Nothing is put back here: this only plans the restore, and the caller goes on with next()
    // until finished().
    if (inFlight_) {
        // A take may be on the line already: its destination is put back all the same.
        if (inFlight_->kind == CrosspointStep::Kind::Take) touched_[destinationIndex_] = true;
        inFlight_.reset();
    }
    // The check of a take is lost, so the crosspoint is taken again on resume.
    takeSent_ = false;
    // Names the destinations that failed to read before the stop, as originalRead() does so only
    // after the last one.
    noteUnread();
    planRestore();
}

void CrosspointTest::resume() {
    // Waits for the restore after a stop to end, so a resumed test never mixes with it.
    if (!stopped_ || phase_ != Phase::Done || abandoned_) return;
    stopped_ = false;
    // The indexes were left alone by stop(), so reading or testing goes on where it broke off. A
    // protocol without status queries has read no originals and goes straight to the test.
    const bool originalsRead = originalIndex_ == plan_.destinations.size();
    phase_ = check_ == CrosspointCheck::StatusQuery && !originalsRead ? Phase::ReadOriginals
                                                                      : Phase::Test;
}

std::string CrosspointTest::position() const {
    switch (phase_) {
        case Phase::ReadOriginals:
            return "reading the sources of destination " +
                   std::to_string(plan_.destinations[originalIndex_]);
        case Phase::Test:
            // An index may stand past its list until next() moves the phase on, so it is checked
            // before it is used, here and in the two phases below.
            if (destinationIndex_ >= plan_.destinations.size()) break;
            return "destination " + std::to_string(plan_.destinations[destinationIndex_]) +
                   ", source " + std::to_string(plan_.sources[sourceIndex_]);
        case Phase::Restore:
            if (restoreIndex_ >= restores_.size()) break;
            return "putting back destination " +
                   std::to_string(restores_[restoreIndex_].destination);
        case Phase::Confirm:
            if (confirmIndex_ >= confirms_.size()) break;
            return "checking destination " +
                   std::to_string(plan_.destinations[confirms_[confirmIndex_]]) + " is back";
        case Phase::Done:
            break;
    }
    // abandoned_ is asked first because abandon() sets stopped_ as well.
    return abandoned_ ? "abandoned" : stopped_ ? "stopped" : "done";
}

}  // namespace kvl
