// The crosspoint test's plan and checks, run against the router model as the router: what it
// sends, what each answer makes of a crosspoint, what it puts back, and its reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "AnswerWatch.h"
#include "ControlBytes.h"
#include "CrosspointReport.h"
#include "CrosspointTest.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "RouterModel.h"

namespace kvl {
namespace {

// Shared by the tests below. The 250 ms timeout travels only as data, since Router.run calls
// unanswered at once without waiting. The number does return in the reported texts, such as "no
// answer within 250 ms", so a change here means changing those expectations too.
CrosspointPlan Plan(ProtocolId protocol, std::vector<int> destinations, std::vector<int> sources,
                    std::vector<int> levels) {
    CrosspointPlan plan;
    plan.protocol = protocol;
    plan.destinations = std::move(destinations);
    plan.sources = std::move(sources);
    plan.levels = std::move(levels);
    plan.answerTimeoutMs = 250;
    return plan;
}

// The router model on the other end of the line, with a hand on it to make it misbehave.
class Router {
  public:
    explicit Router(ProtocolId protocol) : model(protocol) {}

    // Sends steps until the test is done, or `steps` of them; the number sent.
    std::size_t run(CrosspointTest& test, std::size_t steps = SIZE_MAX) {
        // Done leaves the loop before the increment, so the count covers sent steps alone. A
        // result below `steps` tells the caller that the test ran out of steps first.
        std::size_t count = 0;
        for (; count < steps; ++count) {
            const CrosspointStep step = test.next();
            if (step.kind == CrosspointStep::Kind::Done) break;
            // Recorded before the frame is heard, so that an ignore hook can read kinds.back() to
            // learn which step its frame belongs to. Recorded afterwards, the hook would see the
            // previous step.
            kinds.push_back(step.kind);
            const ByteString answer = hear(step.frame);
            // Each step is closed by exactly one of sent, answered or unanswered before next is
            // asked again. Where no answer is awaited, whatever the model replied is dropped.
            if (!step.awaitsAnswer) {
                test.sent();
                continue;
            }
            // A new watch for every step keeps the bytes of a broken answer from being joined to
            // the answer that follows.
            AnswerWatch watch(model.protocolId());
            if (watch.see(answer)) {
                test.answered(*watch.answer());
            } else {
                // The bytes are handed over although they make no whole answer, which lets the
                // report tell silence from an answer cut short.
                test.unanswered(answer);
            }
        }
        return count;
    }

    // Splits the bytes into frames as the router's reader does, applies them in order and joins
    // their answers. It leaves kinds alone, so takes sent directly through here do not show up in
    // the step counts.
    ByteString hear(const ByteString& frame) {
        ByteString answer;
        for (const ReadFrame& read : ReadFrames(*FramesOf(model.protocolId()), frame)) {
            // An ignored frame skips the model altogether: it switches nothing and adds nothing to
            // the answer.
            if (ignore && ignore(read)) continue;
            answer += model.apply(read).answer;
        }
        // Runs once per call, after the model has applied the frames, even when the answer is
        // empty. A hook can therefore falsify the answer to a take that really switched, and a
        // counter inside it counts calls, not answers.
        if (mangle) mangle(answer);
        return answer;
    }

    // Open to the tests, so they can compare what the router really holds with what the crosspoint
    // test concluded from its answers.
    RouterModel model;
    // Both hooks start empty and are tested before use, because calling an empty std::function
    // throws.
    std::function<bool(const ReadFrame&)> ignore;  // frames the router drops
    std::function<void(ByteString&)> mangle;       // what it does to its answer
    std::vector<CrosspointStep::Kind> kinds;
};

// Sets the router's crosspoints as a control system left them.
void Preset(Router& router, int destination, std::vector<int> sources) {
    // Sends one take per level, since each may need a different source. Levels count from 1 and
    // the list from 0. The flags below reach level 6, so a longer list would send takes that
    // select no level.
    for (int level = 1; level <= static_cast<int>(sources.size()); ++level) {
        const CommandRecord record = CommandRecord::Build(
            Operation::Take,
            {level == 1, level == 2, level == 3, level == 4, level == 5, level == 6},
            std::to_string(sources[level - 1]), std::to_string(destination), "", "");
        // These takes pass through the same hooks as the test's own frames. That is why the tests
        // preset first and install ignore or mangle afterwards.
        router.hear(BuildFrame(router.model.protocolId(), Operation::Take, record, {}).frame);
    }
}

// std::count gives a signed number; the cast lets it be compared with the unsigned literals in the
// tests without a signedness mismatch.
std::size_t Count(const std::vector<CrosspointStep::Kind>& kinds, CrosspointStep::Kind kind) {
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

// The kind of check shapes the steps seen in the later tests. A status protocol reads the sources
// first and checks each take with a query, an acknowledging one is judged by the answer to the
// take itself, and with no check there are takes alone.
TEST(CrosspointTest, EachProtocolIsCheckedAsItCanAnswer) {
    EXPECT_EQ(CheckOf(ProtocolId::Pesa4), CrosspointCheck::StatusQuery);
    EXPECT_EQ(CheckOf(ProtocolId::Pesa6), CrosspointCheck::StatusQuery);
    EXPECT_EQ(CheckOf(ProtocolId::ProBell), CrosspointCheck::Acknowledge);
    for (ProtocolId other : {ProtocolId::Leitch, ProtocolId::Utah, ProtocolId::NVision}) {
        EXPECT_EQ(CheckOf(other), CrosspointCheck::None);
    }
}

TEST(CrosspointTest, PesaReadsFirstChecksEveryLevelAndPutsTheSourcesBack) {
    Router router(ProtocolId::Pesa6);
    Preset(router, 3, {9, 10, 11, 12, 0, 0});
    Preset(router, 4, {20, 20, 20, 20, 0, 0});
    CrosspointTest test(Plan(ProtocolId::Pesa6, {3, 4}, {1, 2, 3}, {1, 2, 4}));
    router.run(test);

    ASSERT_TRUE(test.finished());
    EXPECT_FALSE(test.stopped());
    // 2 destinations, 3 sources and 3 levels make 18 outcomes but only 6 takes and 6 checks: one
    // frame switches all the levels of the plan, and one status answers for all of them.
    EXPECT_EQ(test.counts().passed, 2u * 3u * 3u);
    EXPECT_EQ(test.counts().failed, 0u);
    ASSERT_EQ(test.outcomes().size(), 18u);
    const CrosspointOutcome& first = test.outcomes().front();
    EXPECT_EQ(std::tie(first.destination, first.level, first.source), std::make_tuple(3, 1, 1));
    const CrosspointOutcome& last = test.outcomes().back();
    EXPECT_EQ(std::tie(last.destination, last.level, last.source), std::make_tuple(4, 4, 3));
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::ReadOriginal), 2u);
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Take), 6u);
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Check), 6u);
    // Destination 3 had a source a level: three takes; destination 4 one source on all.
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Restore), 4u);
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Confirm), 2u);
    EXPECT_FALSE(test.restoreFailed());
    // Runs over all six levels, including those outside the plan. Level 3 of destination 3 was not
    // tested and must still hold 11, which shows that neither the takes nor the restore touched
    // it.
    for (int level = 1; level <= 6; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(router.model.source(3, level),
                  (std::vector<int>{9, 10, 11, 12, 0, 0})[level - 1]);
        EXPECT_EQ(router.model.source(4, level), level <= 4 ? 20 : 0);
    }
    EXPECT_TRUE(test.notes().empty());
}

TEST(CrosspointTest, PesaFailuresSayWhatWasExpectedAndWhatTheRouterReported) {
    Router router(ProtocolId::Pesa4);
    Preset(router, 2, {5, 5, 5, 5});
    // Destination 2 level 2 is stuck; destination 7 does not answer at all.
    router.ignore = [](const ReadFrame& frame) {
        // Takes to destination 7 still reach the model; its queries alone are lost. So both the
        // reading before the test and every later check of that destination go unanswered.
        return frame.op == FrameOp::Query && frame.destination == 7;
    };
    router.mangle = [&](ByteString& answer) {
        // The three characters at offset 8 of the status carry level 2's source. Overwriting them
        // makes level 2 read as 5 whatever was taken, while level 1 is reported truthfully.
        if (answer.rfind("002", 0) == 0) answer = router.model.pesaStatus(2).replace(8, 3, "005");
    };
    CrosspointTest test(Plan(ProtocolId::Pesa4, {2, 7}, {1, 5}, {1, 2}));
    router.run(test);

    ASSERT_TRUE(test.finished());
    std::vector<std::string> failures;
    for (const CrosspointOutcome& outcome : test.outcomes()) {
        if (outcome.result != CrosspointResult::Failed) continue;
        failures.push_back(std::to_string(outcome.destination) + ":" +
                           std::to_string(outcome.level) + ":" + std::to_string(outcome.source) +
                           " expected " + outcome.expected + " reported " + outcome.reported);
    }
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "2:2:1 expected 1 reported 5",
                            "7:1:1 expected 1 reported no answer within 250 ms",
                            "7:2:1 expected 1 reported no answer within 250 ms",
                            "7:1:5 expected 5 reported no answer within 250 ms",
                            "7:2:5 expected 5 reported no answer within 250 ms",
                        }));
    // Destination 2 passes level 1 with both sources, and level 2 with source 5, because the stuck
    // value happens to match. It fails only level 2 with source 1; the other four failures are
    // destination 7's.
    EXPECT_EQ(test.counts().passed, 3u);
    EXPECT_EQ(test.counts().failed, 5u);
    // Destination 7's sources could not be read, so nothing is taken back there.
    ASSERT_EQ(test.notes().size(), 1u);
    EXPECT_NE(test.notes()[0].find("destination 7: the sources could not be read before the "
                                   "test (no answer within 250 ms), so they are not put back"),
              std::string::npos)
        << test.notes()[0];
    // 5 is the original source of destination 2 and also what the stuck level reports, so the
    // confirming status agrees and adds no second note.
    EXPECT_EQ(router.model.source(2, 1), 5);
}

TEST(CrosspointTest, PesaAnswerForAnotherDestinationOrWithJunkIsNoPass) {
    Router router(ProtocolId::Pesa4);
    router.mangle = [&](ByteString& answer) {
        // The substitute is a whole, well-formed status, so it counts as an answer and not as
        // silence. The crosspoint fails because the answer names destination 9 where 3 was asked
        // for.
        if (answer.rfind("003", 0) == 0) answer = router.model.pesaStatus(9);
    };
    CrosspointTest test(Plan(ProtocolId::Pesa4, {3}, {4}, {1}));
    router.run(test);
    ASSERT_EQ(test.outcomes().size(), 1u);
    EXPECT_EQ(test.outcomes()[0].result, CrosspointResult::Failed);
    EXPECT_EQ(test.outcomes()[0].reported, "the status of destination 9");
}

TEST(CrosspointTest, ALevelThatHadNoSourceIsNotedAndLeft) {
    Router router(ProtocolId::Pesa4);
    CrosspointTest test(Plan(ProtocolId::Pesa4, {1}, {2}, {1, 3}));
    router.run(test);
    // The takes themselves pass. A new model has source 0 on levels 1 and 3, which leaves nothing
    // to put back, and the two levels share one note for their destination.
    EXPECT_EQ(test.counts().passed, 2u);
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Restore), 0u);
    ASSERT_EQ(test.notes().size(), 1u);
    EXPECT_NE(test.notes()[0].find("destination 1: a level tested had no source before the test"),
              std::string::npos)
        << test.notes()[0];
}

TEST(CrosspointTest, ProBellTakesALevelAFrameAndNakOrSilenceFails) {
    Router router(ProtocolId::ProBell);
    int frames = 0;
    router.mangle = [&](ByteString& answer) {
        ++frames;
        // Levels change fastest: frame 1 is source 1 level 1, frame 2 source 1 level 3, frame 3
        // source 2 level 1, frame 4 source 2 level 3. The outcome index is therefore the frame
        // number less one.
        if (frames == 2) answer = ByteString(kDleNak);
        // A lone DLE could begin either an ACK or a NAK, so the watch finds no answer in it and
        // the byte is reported as what came before the timeout.
        if (frames == 3) answer = "\x10";
    };
    CrosspointTest test(Plan(ProtocolId::ProBell, {10}, {1, 2}, {1, 3}));
    router.run(test);
    ASSERT_TRUE(test.finished());
    ASSERT_EQ(test.outcomes().size(), 4u);
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Take), 4u);
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::ReadOriginal), 0u);
    EXPECT_EQ(test.outcomes()[0].result, CrosspointResult::Passed);
    EXPECT_EQ(test.outcomes()[1].level, 3);
    EXPECT_EQ(test.outcomes()[1].expected, "DLE ACK");
    EXPECT_EQ(test.outcomes()[1].reported, "DLE NAK");
    EXPECT_EQ(test.outcomes()[2].reported, "no answer within 250 ms, only 1 byte: 10");
    EXPECT_EQ(test.outcomes()[3].result, CrosspointResult::Passed);
    // Level 1 holds source 2 although that crosspoint failed: the model had switched before its
    // answer was cut short. A failure here means unproven, not necessarily unswitched.
    EXPECT_EQ(router.model.source(10, 1), 2);
    EXPECT_EQ(router.model.source(10, 3), 2);
}

TEST(CrosspointTest, WithoutAnAnswerEveryTakeIsSentAndNeverCalledPassed) {
    Router router(ProtocolId::Leitch);
    CrosspointTest test(Plan(ProtocolId::Leitch, {1, 2}, {5, 6, 7}, {1, 2}));
    router.run(test);
    ASSERT_TRUE(test.finished());
    // The total equals the number of takes, so no read, check or restore was sent. Each of the 6
    // frames covers both levels, which gives the 12 unverifiable crosspoints.
    EXPECT_EQ(router.kinds.size(), 6u);
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Take), 6u);
    EXPECT_EQ(test.counts().notVerifiable, 12u);
    EXPECT_EQ(test.counts().passed, 0u);
    // The last source of the plan stays in place, since the originals were not read and cannot be
    // put back.
    EXPECT_EQ(router.model.source(2, 1), 7);
}

TEST(CrosspointTest, StopPutsBackWhatWasTakenAndResumeGoesOnWhereItStopped) {
    Router router(ProtocolId::Pesa6);
    Preset(router, 1, {30, 30, 0, 0, 0, 0});
    Preset(router, 2, {40, 41, 0, 0, 0, 0});
    CrosspointTest test(Plan(ProtocolId::Pesa6, {1, 2, 3}, {1, 2}, {1, 2}));
    // Reads of the three destinations, then destination 1 whole and destination 2's first
    // take and check, then its second take, whose check is still to come.
    router.run(test, 3 + 4 + 2 + 1);
    // The stop falls between a take and its check: destination 2 already holds source 2, but no
    // outcome says so. Stopping leads into the restore, which has to cover that take as well.
    test.stop();
    EXPECT_TRUE(test.stopped());
    // Cleared so that the list compared below holds the restore steps alone. Destination 3 was
    // read but not taken to, so it has neither a restore nor a confirm.
    router.kinds.clear();
    router.run(test);
    ASSERT_TRUE(test.finished());
    // Destination 1's one source, destination 2's two, then a status of each to confirm.
    EXPECT_EQ(router.kinds, (std::vector<CrosspointStep::Kind>{
                                CrosspointStep::Kind::Restore, CrosspointStep::Kind::Restore,
                                CrosspointStep::Kind::Restore, CrosspointStep::Kind::Confirm,
                                CrosspointStep::Kind::Confirm}));
    EXPECT_FALSE(test.restoreFailed());
    EXPECT_EQ(router.model.source(1, 1), 30);
    EXPECT_EQ(router.model.source(1, 2), 30);
    EXPECT_EQ(router.model.source(2, 1), 40);
    EXPECT_EQ(router.model.source(2, 2), 41);
    // Four crosspoints of destination 1 and two of destination 2. The take that was still waiting
    // for its check does not count as done.
    EXPECT_EQ(test.counts().done(), 6u);

    test.resume();
    EXPECT_FALSE(test.stopped());
    router.kinds.clear();
    router.run(test);
    ASSERT_TRUE(test.finished());
    EXPECT_EQ(test.counts().passed, 3u * 2u * 2u);
    EXPECT_EQ(test.outcomes().size(), 12u) << "no crosspoint twice, none left out";
    // Index 6 follows the six finished crosspoints. The interrupted source 2 is taken again after
    // resuming, because the restore had meanwhile switched it away.
    EXPECT_EQ(test.outcomes()[6].destination, 2);
    EXPECT_EQ(test.outcomes()[6].source, 2);
    // The resumed run switched destination 2 once more, so its originals have to be put back a
    // second time.
    EXPECT_EQ(router.model.source(2, 2), 41);
    // Destination 3 had nothing routed: noted, not put back.
    EXPECT_EQ(router.model.source(3, 1), 2);
}

// After putting the sources back, one status a destination says whether they took: a level
// the router did not switch back is named with what it should have and what it has, a
// destination whose status does not come is said to be unconfirmed.
TEST(CrosspointTest, TheRestoreIsConfirmedByAStatusOfEachDestination) {
    Router router(ProtocolId::Pesa4);
    Preset(router, 2, {30, 31, 0, 0});
    Preset(router, 3, {40, 40, 0, 0});
    // The restore of destination 2 level 2 does not take; destination 3 gives no status once
    // the restore is being checked.
    router.ignore = [&](const ReadFrame& frame) {
        // The plan tests sources 1 and 2, so a take of 31 can only be the restore. The preset's
        // own take of 31 got through because this hook was not yet set.
        const bool restoringLevel2 =
            frame.op == FrameOp::Take && frame.destination == 2 && frame.source == 31;
        // Queries that read, check and confirm look alike on the line; the kind of the current
        // step is what tells them apart.
        const bool confirming3 = frame.op == FrameOp::Query && frame.destination == 3 &&
                                 router.kinds.back() == CrosspointStep::Kind::Confirm;
        return restoringLevel2 || confirming3;
    };
    CrosspointTest test(Plan(ProtocolId::Pesa4, {2, 3}, {1, 2}, {1, 2}));
    router.run(test);

    ASSERT_TRUE(test.finished());
    EXPECT_EQ(test.counts().passed, 8u) << "the test itself found nothing";
    EXPECT_EQ(Count(router.kinds, CrosspointStep::Kind::Confirm), 2u);
    EXPECT_EQ(router.model.source(2, 2), 2) << "the last source tested stayed";
    ASSERT_TRUE(test.restoreFailed());
    // Three shortfalls but two notes: one entry for destination 2 level 2, and one for each of
    // destination 3's two levels, which share a note.
    ASSERT_EQ(test.restoreShortfalls().size(), 3u);
    const RestoreShortfall& different = test.restoreShortfalls()[0];
    EXPECT_EQ(std::tie(different.destination, different.level, different.source),
              std::make_tuple(2, 2, 31));
    EXPECT_EQ(different.kind, RestoreShortfall::Kind::Different);
    EXPECT_EQ(different.reported, "2");
    EXPECT_EQ(test.restoreShortfalls()[1].kind, RestoreShortfall::Kind::Unconfirmed);
    EXPECT_EQ(test.notes(),
              (std::vector<std::string>{
                  "destination 2, level 2: put back to source 31, but the router reports source 2",
                  "destination 3: the sources were put back, but the router's status did not "
                  "confirm it (no answer within 250 ms)"}));

    // A sound router: every restore confirmed, nothing to say.
    Router sound(ProtocolId::Pesa4);
    Preset(sound, 2, {30, 31, 0, 0});
    CrosspointTest again(Plan(ProtocolId::Pesa4, {2}, {1, 2}, {1, 2}));
    sound.run(again);
    EXPECT_FALSE(again.restoreFailed());
    EXPECT_TRUE(again.notes().empty());
}

// Abandoned (a second Stop or Ctrl+C), the test sends nothing more and names each level that
// is not back and the source it should have, wherever the abandon came.
TEST(CrosspointTest, AbandonNamesEachLevelNotPutBack) {
    struct Case {
        std::size_t steps;  // sent before the abandon
        std::vector<std::string> shortfalls;
        std::vector<std::string> notes;
    };
    // Two reads; four takes and checks a destination; three restore takes (destination 1 one
    // source, destination 2 two); two confirming statuses.
    const std::string notBack = ": not put back, it should have source ";
    const std::string unchecked =
        ": the sources were put back, but not checked: the restore was abandoned first";
    const std::vector<Case> cases = {
        {1, {}, {}},
        {2 + 3,
         {"1:1:30 not put back", "1:2:30 not put back"},
         {"destination 1, level 1" + notBack + "30", "destination 1, level 2" + notBack + "30"}},
        {2 + 8,
         {"1:1:30 not put back", "1:2:30 not put back", "2:1:40 not put back",
          "2:2:41 not put back"},
         {"destination 1, level 1" + notBack + "30", "destination 1, level 2" + notBack + "30",
          "destination 2, level 1" + notBack + "40", "destination 2, level 2" + notBack + "41"}},
        {2 + 8 + 1,
         {"1:1:30 unchecked", "1:2:30 unchecked", "2:1:40 not put back", "2:2:41 not put back"},
         {"destination 2, level 1" + notBack + "40", "destination 2, level 2" + notBack + "41",
          "destination 1" + unchecked}},
        {2 + 8 + 3 + 1, {"2:1:40 unchecked", "2:2:41 unchecked"}, {"destination 2" + unchecked}},
    };
    // Steps 1 and 2 read, 3 to 6 test destination 1, 7 to 10 destination 2, 11 restores
    // destination 1, 12 and 13 destination 2, 14 and 15 confirm them. After 14 steps destination 1
    // is confirmed, so only destination 2 is named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Router router(ProtocolId::Pesa4);
        Preset(router, 1, {30, 30, 0, 0});
        Preset(router, 2, {40, 41, 0, 0});
        CrosspointTest test(Plan(ProtocolId::Pesa4, {1, 2}, {5, 6}, {1, 2}));
        // Proves that the abandon comes at the intended step and not after a test that ended
        // early.
        ASSERT_EQ(router.run(test, c.steps), c.steps);
        test.abandon();
        EXPECT_TRUE(test.abandoned());
        EXPECT_TRUE(test.stopped());
        EXPECT_TRUE(test.finished());
        EXPECT_EQ(test.next().kind, CrosspointStep::Kind::Done) << "nothing more is sent";
        EXPECT_EQ(test.position(), "abandoned");
        std::vector<std::string> shortfalls;
        for (const RestoreShortfall& entry : test.restoreShortfalls()) {
            shortfalls.push_back(std::to_string(entry.destination) + ":" +
                                 std::to_string(entry.level) + ":" + std::to_string(entry.source) +
                                 (entry.kind == RestoreShortfall::Kind::NotPutBack ? " not put back"
                                                                                   : " unchecked"));
        }
        EXPECT_EQ(shortfalls, c.shortfalls);
        EXPECT_EQ(test.notes(), c.notes);
        // Levels put back but not yet checked count as a failed restore too, as the last case
        // shows.
        EXPECT_EQ(test.restoreFailed(), !c.shortfalls.empty());
        // What the notes call back is back on the router.
        for (int destination : {1, 2}) {
            for (int level : {1, 2}) {
                // Gives the preset values: 30 on both levels of destination 1, and 40 and 41 on
                // destination 2.
                const int original = destination == 1 ? 30 : 39 + level;
                const bool named =
                    std::find(c.shortfalls.begin(), c.shortfalls.end(),
                              std::to_string(destination) + ":" + std::to_string(level) + ":" +
                                  std::to_string(original) + " not put back") != c.shortfalls.end();
                // Unchecked levels are tested here as well: their restore take did reach the
                // router, even though no status confirmed it.
                if (!named) {
                    EXPECT_EQ(router.model.source(destination, level), original);
                }
            }
        }
        test.resume();
        EXPECT_TRUE(test.finished()) << "an abandoned test does not resume";
    }
}

TEST(CrosspointTest, StopWhileReadingFirstSendsNothingMore) {
    Router router(ProtocolId::Pesa4);
    CrosspointTest test(Plan(ProtocolId::Pesa4, {1, 2}, {1}, {1}));
    router.run(test, 1);
    // One of the two reads is done and nothing has been taken, so there is nothing to restore. The
    // test ends without sending the second read.
    test.stop();
    EXPECT_EQ(test.next().kind, CrosspointStep::Kind::Done);
    EXPECT_TRUE(test.finished());
    EXPECT_EQ(test.position(), "stopped");
}

TEST(CrosspointTest, APlanTheProtocolCannotCarryIsRefusedBeforeAnythingIsSent) {
    struct Case {
        CrosspointPlan plan;
        std::string fault;  // a part of the reason; empty for a plan that runs
    };
    const std::vector<Case> cases = {
        {Plan(ProtocolId::Pesa6, {1, 1024}, {1, 1024}, {1, 6}), ""},
        {Plan(ProtocolId::Pesa4, {1}, {1}, {1, 5}), "has levels 1 to 4; level 5"},
        {Plan(ProtocolId::None, {1}, {1}, {1}), "no protocol"},
        {Plan(ProtocolId::Pesa4, {}, {1}, {1}), "no destination"},
        {Plan(ProtocolId::Pesa4, {1}, {1}, {}), "no level"},
        {Plan(ProtocolId::Bts, {1}, {1, 1024}, {1}), "Source 1024 does not fit"},
        {Plan(ProtocolId::GvgByName, {1}, {1}, {1}), "switches by label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string fault = PlanFault(c.plan);
        // An empty text is found in every string, so a plan that should run needs its own exact
        // comparison.
        if (c.fault.empty()) {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
    std::vector<int> all(1024);
    for (int i = 0; i < 1024; ++i) all[static_cast<std::size_t>(i)] = i + 1;
    // 1024 destinations by 1024 sources on one level make 1,048,576 crosspoints, which is
    // accepted. A second level doubles that to 2,097,152, which is refused.
    EXPECT_EQ(PlanFault(Plan(ProtocolId::Leitch, all, all, {1})), "");
    EXPECT_NE(
        PlanFault(Plan(ProtocolId::Leitch, all, all, {1, 2})).find("more than one test holds"),
        std::string::npos);
}

TEST(CrosspointTest, NumberListsReadAsAnOperatorWritesThem) {
    struct Case {
        std::string text;
        std::vector<int> numbers;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"1-4", {1, 2, 3, 4}, ""},
        {"7", {7}, ""},
        {"1,3,5-6", {1, 3, 5, 6}, ""},
        {" 2 - 3 , 9", {2, 3, 9}, ""},
        {"1024", {1024}, ""},
        {"0", {}, "\"0\" is not within 1 to 1024"},
        {"1-1025", {}, "is not within 1 to 1024"},
        {"5-2", {}, "runs backwards"},
        {"1,2,2", {}, "2 is given twice"},
        {"1-3,2", {}, "2 is given twice"},
        {"a", {}, "\"a\" is not a number"},
        {"", {}, "\"\" is not a number"},
        {"1,", {}, "is not a number"},
        {"-3", {}, "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        // Both limits are included. One bad item refuses the whole list: "1-1025" is not cut down
        // to 1024. Repeats are found after ranges are expanded, so "1-3,2" fails on 2.
        const auto numbers = ParseNumberList(c.text, 1, 1024, &why);
        if (c.why.empty()) {
            // ASSERT leaves the test here when the list was refused, before the empty optional is
            // dereferenced below.
            ASSERT_TRUE(numbers) << why;
            EXPECT_EQ(*numbers, c.numbers);
        } else {
            EXPECT_FALSE(numbers);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST(CrosspointReport, EachFormatHasAnEntryPerCrosspointAndLevel) {
    Router router(ProtocolId::ProBell);
    int frames = 0;
    router.mangle = [&](ByteString& answer) {
        // The second frame is the take of level 2, so every report has one passed and one failed
        // crosspoint to show.
        if (++frames == 2) answer = ByteString(kDleNak);
    };
    CrosspointTest test(Plan(ProtocolId::ProBell, {4}, {1}, {1, 2}));
    router.run(test);
    // The quotes in the port name are there to test escaping: JSON must write them with a
    // backslash, XML as an entity.
    const ReportHead head{"pro-bell", "/dev/pts/\"9\"", "2027-01-02T04:00:00.000Z", 1.5};

    // Rows end in CR LF, and a passed crosspoint leaves its last two columns empty.
    EXPECT_EQ(CrosspointReport(ReportFormat::Csv, test, head),
              "destination,level,source,result,expected,reported\r\n"
              "4,1,1,passed,,\r\n"
              "4,2,1,failed,DLE ACK,DLE NAK\r\n");
    const std::string json = CrosspointReport(ReportFormat::Json, test, head);
    EXPECT_NE(json.find("\"port\": \"/dev/pts/\\\"9\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"counts\": {\"passed\": 1, \"failed\": 1, \"not_verifiable\": 0}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"destination\": 4, \"level\": 2, \"source\": 1, \"result\": "
                        "\"failed\", \"expected\": \"DLE ACK\", \"reported\": \"DLE NAK\"}"),
              std::string::npos)
        << json;
    const std::string xml = CrosspointReport(ReportFormat::JUnit, test, head);
    // Each level counts as a test of its own, and the 1.5 seconds of the head are written with
    // three decimals.
    EXPECT_NE(xml.find("tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"1.500\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<failure type=\"failed\" message=\"expected DLE ACK, reported DLE NAK\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("value=\"/dev/pts/&quot;9&quot;\""), std::string::npos) << xml;

    // The ending decides the format regardless of case, with or without a directory in front; an
    // ending that is not known gives no format.
    EXPECT_EQ(ReportFormatOf("run.XML"), ReportFormat::JUnit);
    EXPECT_EQ(ReportFormatOf("a/b.csv"), ReportFormat::Csv);
    EXPECT_EQ(ReportFormatOf("r.json"), ReportFormat::Json);
    EXPECT_EQ(ReportFormatOf("r.txt"), std::nullopt);
}

}  // namespace
}  // namespace kvl
