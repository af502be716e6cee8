// The router on the desk: what each command does to its crosspoints and locks, and what it
// answers, with the frames the window sends read back by the protocol's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "Levels.h"
#include "Pesa.h"
#include "RouterModel.h"

namespace kvl {
namespace {

// The window's command sent to the router; the replies to each frame of the transmission.
std::vector<RouterReply> Send(RouterModel& router, Operation op, std::string_view levels,
                              std::string_view source, std::string_view destination,
                              std::string_view sourceLabel = "",
                              std::string_view destinationLabel = "") {
    // The levels text gives level 1 first, so "11100000" selects levels 1 to 3. A field that is
    // left as an empty text is one the test expects the protocol's frame not to need, such as the
    // numbers when a destination goes by label.
    const CommandRecord record = CommandRecord::Build(op, Levels(levels), source, destination,
                                                      sourceLabel, destinationLabel);
    const ByteString frame = BuildFrame(router.protocolId(), op, record, {}).frame;
    // An empty frame means the protocol cannot carry this operation with these fields. The check
    // records a failure but does not stop, and there is then nothing to reply to, so a caller that
    // reads the first reply must ask for a frame the protocol can build.
    EXPECT_FALSE(frame.empty());
    std::vector<RouterReply> replies;
    // The bytes go through the reader instead of handing the record to the model, so the router
    // acts on what the frame really carries. One command can be several frames: a Pro-Bell take on
    // three levels gives three replies, in the order sent.
    for (const ReadFrame& read : ReadFrames(*FramesOf(router.protocolId()), frame)) {
        replies.push_back(router.apply(read));
    }
    return replies;
}

// Raw bytes skip the record and the encoder, which is how a test sends what they would not build:
// a wrong checksum, another command byte or plain junk. Each piece the reader splits off gets its
// own reply, damaged frames and bytes of no frame included.
std::vector<RouterReply> SendBytes(RouterModel& router, const ByteString& bytes) {
    std::vector<RouterReply> replies;
    for (const ReadFrame& read : ReadFrames(*FramesOf(router.protocolId()), bytes)) {
        replies.push_back(router.apply(read));
    }
    return replies;
}

// A Pesa take, then a status query: the answer is what Decode reads, in the layout of the
// level count, with the A form above 999.
TEST(RouterModel, PesaQueryAnswersWhatDecodeReads) {
    struct Case {
        ProtocolId protocolId;
        int levelCount;
        ByteString answer;
        std::vector<int> sources;  // what the decoded record shows on levels 1 to 8
    };
    // The answer is the destination, a run of zeros (two in the four-level layout, three in the
    // six-level one), then three characters per level. So 012 00 005 005 005 000 is destination 12
    // with source 5 on levels 1 to 3 and nothing on level 4. Levels past the layout's count must
    // decode as source 0.
    const std::vector<Case> cases = {
        {ProtocolId::Pesa4, 4, "01200005005005000\r\n", {5, 5, 5, 0, 0, 0, 0, 0}},
        {ProtocolId::Pesa6, 6, "012000005005005000000000\r\n", {5, 5, 5, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelCount);
        RouterModel router(c.protocolId);
        EXPECT_EQ(Send(router, Operation::Take, "11100000", "5", "12")[0].outcome,
                  "took source 5 to destination 12 on levels 1,2,3");
        // The query selects no levels, yet the answer covers each level of the layout.
        const auto replies = Send(router, Operation::Query, "", "", "12");
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].answer, c.answer);
        const std::string status = PesaDecode(replies[0].answer, c.levelCount);
        // The decoded text opens with a letter and the destination in four digits.
        EXPECT_EQ(status.substr(0, 5), "P0012");
        for (int level = 1; level <= 8; ++level) {
            // Each level takes 12 characters of the decoded text and its source number starts at
            // 13 for level 1, so level 2 is read at 25 and level 8 at 97.
            EXPECT_EQ(status.substr(13 + 12 * (level - 1), 4), FourDigitForm(c.sources[level - 1]))
                << level;
        }
    }
    // Numbers above 999 travel in the A form and decode to themselves.
    RouterModel router(ProtocolId::Pesa6);
    // Two takes to one destination on different levels: the second must leave level 6 on source
    // 1024 while it sets level 1.
    Send(router, Operation::Take, "00000100", "1024", "1000");
    Send(router, Operation::Take, "10000000", "999", "1000");
    const ByteString answer = Send(router, Operation::Query, "", "", "1000")[0].answer;
    // In the A form the letter stands for ten hundreds: destination 1000 is written A00 and source
    // 1024 is A24, while 999 still fits as three digits.
    EXPECT_EQ(answer, "A00000999000000000000A24\r\n");
    const std::string status = PesaDecode(answer, 6);
    EXPECT_EQ(status.substr(1, 4), "1000");
    EXPECT_EQ(status.substr(13, 4), "0999");
    // Level 6 starts at 13 + 60 = 73, the last level this layout carries.
    EXPECT_EQ(status.substr(13 + 12 * 5, 4), "1024");
}

// Pro-Bell acknowledges every good frame and rejects a damaged one, which changes nothing.
TEST(RouterModel, ProBellAcknowledgesGoodFramesAndRejectsDamagedOnes) {
    RouterModel router(ProtocolId::ProBell);
    const auto replies = Send(router, Operation::Take, "10100000", "5", "12");
    ASSERT_EQ(replies.size(), 2u);  // one frame per level
    for (const RouterReply& reply : replies) EXPECT_EQ(reply.answer, Bytes({0x10, 0x06}));
    EXPECT_EQ(router.source(12, 1), 5);
    // Level 2 was not selected, so it still reads 0, the value of a crosspoint nothing has
    // switched.
    EXPECT_EQ(router.source(12, 2), 0);
    EXPECT_EQ(router.source(12, 3), 5);

    // The bytes from the command to the count add up to 19 hex, so the checksum should be E7 and
    // EB is wrong. The source byte 07 means source 8; had the frame been acted on, level 1 would
    // read 8 below instead of 5.
    const auto damaged = SendBytes(
        router, Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x07, 0x05, 0xEB, 0x10, 0x03}));
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].answer, Bytes({0x10, 0x15}));
    EXPECT_TRUE(damaged[0].refused);
    EXPECT_EQ(router.source(12, 1), 5);

    // A Pro-Bell query gets the bare acknowledgement, not a status, so these tests look at the
    // router's crosspoints directly.
    EXPECT_EQ(Send(router, Operation::Query, "1111", "", "12")[0].answer, Bytes({0x10, 0x06}));

    // A well-formed frame of a command it does not act on is acknowledged and changes nothing.
    const auto other = SendBytes(
        router, Bytes({0x10, 0x02, 0x03, 0x00, 0x00, 0x0B, 0x07, 0x05, 0xE6, 0x10, 0x03}));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].answer, Bytes({0x10, 0x06}));
    EXPECT_FALSE(other[0].refused);
    EXPECT_EQ(router.source(12, 1), 5);
}

// A locked destination refuses a take until it is unlocked; the locks are the destination's
// own, by the label that names it.
TEST(RouterModel, LockedDestinationRefusesTake) {
    RouterModel router(ProtocolId::GvgByName);
    // This protocol names both ends by label, so the numbers stay empty and the crosspoint is read
    // back through its label.
    Send(router, Operation::Take, "", "", "", "CAM1", "MON2");
    EXPECT_EQ(router.sourceLabelAt("MON2"), "CAM1");
    EXPECT_EQ(Send(router, Operation::Lock, "", "", "", "", "MON2")[0].outcome,
              "locked destination \"MON2\"");
    const auto refused = Send(router, Operation::Take, "", "", "", "CAM3", "MON2");
    EXPECT_TRUE(refused[0].refused);
    EXPECT_EQ(refused[0].outcome, "refused: destination \"MON2\" is locked");
    // The refused take must leave the earlier source in place, not merely report a refusal.
    EXPECT_EQ(router.sourceLabelAt("MON2"), "CAM1");
    // MON2 is still locked at this point, so a take to MON4 going through shows that the lock does
    // not reach other destinations.
    Send(router, Operation::Take, "", "", "", "CAM3", "MON4");
    EXPECT_EQ(router.sourceLabelAt("MON4"), "CAM3");
    Send(router, Operation::Unlock, "", "", "", "", "MON2");
    EXPECT_FALSE(Send(router, Operation::Take, "", "", "", "CAM3", "MON2")[0].refused);
    EXPECT_EQ(router.sourceLabelAt("MON2"), "CAM3");
}

// Damaged frames and junk are never acted on, and the protocols without an answer stay
// silent.
TEST(RouterModel, NoAnswerWhereTheProtocolHasNone) {
    RouterModel pesa(ProtocolId::Pesa4);
    // Both frames arrive in one stream. The take should end in 2: but ends in 2; and is refused,
    // and the query behind it must still be read and answered. Its all-zero answer shows as well
    // that the take switched nothing.
    const auto damaged = SendBytes(pesa, "H0120050050050002;\r\nY012><\r\n");
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_TRUE(damaged[0].refused);
    // Unlike Pro-Bell, Pesa has no reject to send: the refusal shows only in the reply's flag, and
    // nothing goes back on the line.
    EXPECT_TRUE(damaged[0].answer.empty());
    EXPECT_EQ(pesa.source(12, 1), 0);
    EXPECT_EQ(damaged[1].answer, "01200000000000000\r\n");
    const auto junk = SendBytes(pesa, "\x7f");
    // Bytes of no frame still produce a reply, so a log can tell that they were seen.
    ASSERT_EQ(junk.size(), 1u);
    EXPECT_EQ(junk[0].outcome, "ignored 1 byte of no frame");

    // A protocol added to this list must be one that answers neither a take nor a query. An
    // operation it has no encoder for is skipped, since Send would fail on the empty frame.
    for (int id : {1, 3, 5, 8, 11, 12, 13, 14, 15, 16, 17, 18}) {
        SCOPED_TRACE(id);
        RouterModel router(ProtocolOfBox(id));
        for (Operation op : {Operation::Take, Operation::Query}) {
            if (FrameCell(ProtocolOfBox(id), op) != CellKind::Encoder) continue;
            // Numbers, levels and labels are all given, so one call serves the protocols that
            // address by number and those that address by label.
            for (const RouterReply& reply :
                 Send(router, op, "11100000", "5", "12", "CAM1", "MON2")) {
                EXPECT_TRUE(reply.answer.empty()) << reply.outcome;
                EXPECT_FALSE(reply.refused) << reply.outcome;
            }
        }
    }
    RouterModel sony(ProtocolId::Sony);
    Send(sony, Operation::Take, "", "5", "12");
    // The Sony frame names no levels, and the model then switches all eight.
    for (int level = 1; level <= 8; ++level) EXPECT_EQ(sony.source(12, level), 5);
    RouterModel videoQuip(ProtocolId::VideoQuip);
    Send(videoQuip, Operation::Take, "", "7", "");
    // The VideoQuip frame carries only a source, so the model files the take under destination 1.
    EXPECT_EQ(videoQuip.source(1, 1), 7);
}

// Every fault text the companion's --fault takes, and each mistake named by the part that is
// wrong.
TEST(RouterFaults, FaultTextsAndTheirMistakes) {
    struct Case {
        std::vector<std::string> texts;
        std::string error;   // of the last text; empty when all are taken
        std::string faults;  // what the faults read as afterwards
    };
    // The shape of a text is checked before its numbers, and a number out of range is quoted as
    // typed, even 99999999999, which does not fit 32 bits. The faults read back as stuck, wrong,
    // drop, nak whatever order they were given in, with crosspoints sorted, repeats merged and
    // drop=0 left out.
    const std::vector<Case> cases = {
        {{"stuck=12:2"}, "", "stuck=12:2"},
        {{"wrong=5:2:7"}, "", "wrong=5:2:7"},
        {{"drop=10"}, "", "drop=10"},
        {{"nak=100"}, "", "nak=100"},
        {{"stuck=1024:8", "wrong=1:1:1024", "drop=0"}, "", "stuck=1024:8 wrong=1:1:1024"},
        // Several combine; a crosspoint or a percent given again alike is no mistake.
        {{"nak=25", "stuck=2:3", "wrong=4:1:7", "stuck=1:1", "drop=5", "stuck=2:3", "drop=5"},
         "",
         "stuck=1:1 stuck=2:3 wrong=4:1:7 drop=5 nak=25"},
        {{"wrong=5:2"}, "wrong=5:2 needs DEST:LEVEL:SOURCE, such as wrong=12:2:5", ""},
        {{"wrong=5:2:7:1"}, "wrong=5:2:7:1 needs DEST:LEVEL:SOURCE, such as wrong=12:2:5", ""},
        {{"stuck=12"}, "stuck=12 needs DEST:LEVEL, such as stuck=12:2", ""},
        {{"stuck"}, "stuck needs DEST:LEVEL, such as stuck=12:2", ""},
        {{"stuck=12:2:5"}, "stuck=12:2:5 needs DEST:LEVEL, such as stuck=12:2", ""},
        {{"stuck=0:2"}, "stuck=0:2: destination 0 is not 1 to 1024", ""},
        {{"stuck=1025:2"}, "stuck=1025:2: destination 1025 is not 1 to 1024", ""},
        {{"stuck=12:9"}, "stuck=12:9: level 9 is not 1 to 8", ""},
        {{"stuck=12:0"}, "stuck=12:0: level 0 is not 1 to 8", ""},
        {{"stuck=a:2"}, "stuck=a:2: destination \"a\" is not a number", ""},
        {{"stuck=:2"}, "stuck=:2: destination \"\" is not a number", ""},
        {{"stuck=12: 2"}, "stuck=12: 2: level \" 2\" is not a number", ""},
        {{"wrong=12:2:0"}, "wrong=12:2:0: source 0 is not 1 to 1024", ""},
        {{"wrong=12:2:x"}, "wrong=12:2:x: source \"x\" is not a number", ""},
        {{"wrong=12:2:5", "wrong=12:2:6"},
         "wrong=12:2:6: destination 12 level 2 already reports source 5",
         "wrong=12:2:5"},
        {{"drop=101"}, "drop=101: the percent 101 is not 0 to 100", ""},
        {{"drop=-1"}, "drop=-1: the percent -1 is not 0 to 100", ""},
        {{"drop=99999999999"}, "drop=99999999999: the percent 99999999999 is not 0 to 100", ""},
        {{"drop=ten"}, "drop=ten: the percent \"ten\" is not a number", ""},
        {{"drop="}, "drop= needs PERCENT, such as drop=10", ""},
        {{"nak"}, "nak needs PERCENT, such as nak=10", ""},
        {{"drop=10", "drop=20"}, "drop=20: drop is already 10; give it once", "drop=10"},
        {{"jam=3"},
         "a fault is stuck=DEST:LEVEL, wrong=DEST:LEVEL:SOURCE, drop=PERCENT or nak=PERCENT, "
         "not \"jam=3\"",
         ""},
        {{""},
         "a fault is stuck=DEST:LEVEL, wrong=DEST:LEVEL:SOURCE, drop=PERCENT or nak=PERCENT, "
         "not \"\"",
         ""},
        {{"STUCK=12:2"},
         "a fault is stuck=DEST:LEVEL, wrong=DEST:LEVEL:SOURCE, drop=PERCENT or nak=PERCENT, "
         "not \"STUCK=12:2\"",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.back());
        // Each case starts from an empty set, because a crosspoint or percent left by an earlier
        // case would count as already given.
        RouterFaults faults;
        std::string error;
        for (const std::string& text : c.texts) {
            error = AddFault(faults, text);
            // Only the last text of a case is meant to fail. If an earlier one does, the loop
            // stops there and its message fails the comparison below.
            if (!error.empty()) break;
        }
        EXPECT_EQ(error, c.error);
        // A refused text must leave the set as it was: after drop=10 and then drop=20, the faults
        // still read drop=10.
        EXPECT_EQ(faults.text(), c.faults);
        EXPECT_EQ(faults.any(), !c.faults.empty());
    }
}

RouterFaults Faults(const std::vector<std::string>& texts) {
    RouterFaults faults;
    // A text that is refused fails the test here, so a typing mistake in a case cannot pass for a
    // fault that has no effect.
    for (const std::string& text : texts) EXPECT_EQ(AddFault(faults, text), "") << text;
    return faults;
}

// A take of source 5 to destination 12 on levels 1 to 3, then a status query of destination 12:
// what the router then holds, what its answers say and how it tells what the fault did.
TEST(RouterFaults, WhatTheRouterDoesAndReportsWithEachFault) {
    // The crosspoints and the answer are kept apart because a wrong fault makes them differ: the
    // router can hold source 5 on a level while its answer reports 7. takeAnswers has one entry
    // per frame of the take, so three for Pro-Bell and one for Pesa.
    struct Case {
        const char* name;
        ProtocolId protocolId;
        std::vector<std::string> faults;
        std::array<int, 4> held;  // the router's own source on levels 1 to 4 afterwards
        std::vector<ByteString> takeAnswers;
        ByteString queryAnswer;
        std::string takeOutcome;   // a part of the take's outcome
        std::string queryOutcome;  // a part of the query's outcome
    };
    const ByteString ack = Bytes({0x10, 0x06});
    const ByteString nak = Bytes({0x10, 0x15});
    // Under the two wrong faults the router holds 5, 5, 5, 0 but answers 005 005 007 A24: level 3
    // reports 7 and level 4 reports 1024. Under stuck=12:2 the held source and the answer agree on
    // 0, as the crosspoint really did not move.
    const std::vector<Case> cases = {
        {"no fault",
         ProtocolId::Pesa4,
         {},
         {5, 5, 5, 0},
         {""},
         "01200005005005000\r\n",
         "took source 5 to destination 12 on levels 1,2,3",
         "answered the status of destination 12"},
        {"stuck keeps its source, and the answer says so",
         ProtocolId::Pesa4,
         {"stuck=12:2"},
         {5, 0, 5, 0},
         {""},
         "01200005000005000\r\n",
         "on levels 1,2,3; level 2 is stuck (stuck fault) on source 0",
         "answered the status of destination 12"},
        {"stuck elsewhere changes nothing here",
         ProtocolId::Pesa4,
         {"stuck=13:2", "stuck=12:5"},
         {5, 5, 5, 0},
         {""},
         "01200005005005000\r\n",
         "took source 5 to destination 12 on levels 1,2,3",
         "answered the status of destination 12"},
        {"wrong reports its source; the crosspoint itself switched",
         ProtocolId::Pesa4,
         {"wrong=12:3:7", "wrong=12:4:1024"},
         {5, 5, 5, 0},
         {""},
         "01200005005007A24\r\n",
         "took source 5 to destination 12 on levels 1,2,3",
         "; level 3 reports source 7 (wrong fault), not 5; level 4 reports source 1024 (wrong "
         "fault), not 0"},
        {"wrong on a level the layout has not is not in the answer",
         ProtocolId::Pesa4,
         {"wrong=12:5:7"},
         {5, 5, 5, 0},
         {""},
         "01200005005005000\r\n",
         "took source 5",
         "answered the status of destination 12"},
        {"drop=100 hears nothing",
         ProtocolId::Pesa4,
         {"drop=100"},
         {0, 0, 0, 0},
         {""},
         "",
         "dropped the frame (drop fault)",
         "dropped the frame (drop fault)"},
        {"nak is for Pro-Bell only",
         ProtocolId::Pesa4,
         {"nak=100"},
         {5, 5, 5, 0},
         {""},
         "01200005005005000\r\n",
         "took source 5",
         "answered the status"},
        {"Pro-Bell stuck still acknowledges",
         ProtocolId::ProBell,
         {"stuck=12:1"},
         {0, 5, 5, 0},
         {ack, ack, ack},
         ack,
         "level 1 is stuck (stuck fault) on source 0",
         "queried destination 12"},
        {"Pro-Bell nak=100 refuses every good frame and switches nothing",
         ProtocolId::ProBell,
         {"nak=100"},
         {0, 0, 0, 0},
         {nak, nak, nak},
         nak,
         "refused a good frame (nak fault): take source 5 destination 12 levels 1",
         "refused a good frame (nak fault): query destination 12"},
        {"Pro-Bell drop=100 answers nothing",
         ProtocolId::ProBell,
         {"drop=100"},
         {0, 0, 0, 0},
         {"", "", ""},
         "",
         "dropped the frame",
         "dropped the frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouterModel router(c.protocolId);
        // The faults are set before any take, so a stuck crosspoint holds source 0 here.
        router.setFaults(Faults(c.faults));
        const auto takes = Send(router, Operation::Take, "11100000", "5", "12");
        // This has to stop the test on a mismatch, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ(takes.size(), c.takeAnswers.size());
        for (std::size_t i = 0; i < takes.size(); ++i) {
            EXPECT_EQ(takes[i].answer, c.takeAnswers[i]) << i;
            // The flag is expected only when the case's whole fault list is the single text
            // drop=100. A new case that drops at another rate or adds a second fault needs this
            // comparison changed.
            EXPECT_EQ(takes[i].dropped, c.faults == std::vector<std::string>{"drop=100"});
        }
        // Only the first frame's outcome is compared. For Pro-Bell that is the frame for level 1,
        // which is why those cases name level 1.
        EXPECT_NE(takes[0].outcome.find(c.takeOutcome), std::string::npos) << takes[0].outcome;
        const auto queries = Send(router, Operation::Query, "1111", "", "12");
        ASSERT_EQ(queries.size(), 1u);
        EXPECT_EQ(queries[0].answer, c.queryAnswer);
        EXPECT_NE(queries[0].outcome.find(c.queryOutcome), std::string::npos) << queries[0].outcome;
        // This reads the crosspoints themselves, not the reported sources, and after the query, so
        // it also shows that asking for the status switches nothing.
        for (int level = 1; level <= 4; ++level) {
            EXPECT_EQ(router.source(12, level), c.held[level - 1]) << level;
        }
    }
}

// A crosspoint made stuck keeps the source it holds; unsticking it lets the next take through.
TEST(RouterFaults, StuckKeepsWhatTheCrosspointHeld) {
    RouterModel router(ProtocolId::Pesa6);
    // This take runs without faults so that level 1 holds source 5, not 0, when it becomes stuck.
    Send(router, Operation::Take, "11000000", "5", "12");
    router.setFaults(Faults({"stuck=12:1"}));
    // The take covers both levels, but only level 1 is stuck: it stays on 5 while level 2 moves to
    // 9.
    Send(router, Operation::Take, "11000000", "9", "12");
    EXPECT_EQ(router.source(12, 1), 5);
    EXPECT_EQ(router.source(12, 2), 9);
    // A stuck crosspoint reports what it really holds; only a wrong fault makes the two differ.
    EXPECT_EQ(router.reportedSource(12, 1), 5);
    // Setting the faults replaces the whole set and leaves the crosspoints alone, so an empty set
    // clears the stuck fault.
    router.setFaults({});
    Send(router, Operation::Take, "11000000", "9", "12");
    EXPECT_EQ(router.source(12, 1), 9);
}

// drop and nak strike at their rate, and the same seed strikes the same frames again.
TEST(RouterFaults, DropAndNakAreSeeded) {
    auto strikes = [](ProtocolId protocolId, const std::vector<std::string>& texts,
                      std::uint32_t seed) {
        // A new router for each run starts the draws from the seed, so two runs can be compared
        // frame by frame.
        RouterModel router(protocolId);
        RouterFaults faults = Faults(texts);
        // The seed travels with the faults, so it has to be in place before they are handed to the
        // router.
        faults.seed = seed;
        router.setFaults(faults);
        std::vector<bool> struck;
        for (int i = 0; i < 1000; ++i) {
            const auto replies = Send(router, Operation::Query, "1111", "", "12");
            EXPECT_EQ(replies.size(), 1u);
            // A strike shows in one of two ways: a dropped frame sets the flag, and a refused one
            // is answered with the reject bytes. A good query gets a status from Pesa or the
            // acknowledgement from Pro-Bell, and neither equals the reject.
            struck.push_back(replies[0].dropped || replies[0].answer == Bytes({0x10, 0x15}));
        }
        return struck;
    };
    // The bounds allow 50 either side of the expected count: 30 percent of 1000 queries is 300, so
    // 250 to 350. The seed is fixed, so the count does not vary between runs. At 0 and 100 percent
    // the count must be exact.
    for (const auto& [protocolId, fault, low, high] :
         {std::tuple{ProtocolId::Pesa4, "drop=30", 250, 350},
          std::tuple{ProtocolId::ProBell, "nak=25", 200, 300},
          std::tuple{ProtocolId::ProBell, "drop=0", 0, 0},
          std::tuple{ProtocolId::ProBell, "nak=100", 1000, 1000}}) {
        SCOPED_TRACE(fault);
        const std::vector<bool> first = strikes(protocolId, {fault}, kDefaultFaultSeed);
        const auto count = std::count(first.begin(), first.end(), true);
        EXPECT_GE(count, low);
        EXPECT_LE(count, high);
        EXPECT_EQ(strikes(protocolId, {fault}, kDefaultFaultSeed), first);
        // At 0 or 100 percent each seed gives the same result, none or all struck, so another seed
        // can be told apart only where the bounds differ.
        if (low != high) {
            EXPECT_NE(strikes(protocolId, {fault}, 77), first);
        }
    }
    // Setting the faults again starts the draws again.
    RouterModel router(ProtocolId::Pesa4);
    router.setFaults(Faults({"drop=50"}));
    std::vector<bool> once;
    std::vector<bool> again;
    for (int i = 0; i < 64; ++i)
        once.push_back(Send(router, Operation::Query, "", "", "1")[0].dropped);
    // The same router is used on purpose: without a restart the second 64 draws would carry on
    // from the first. At 50 percent, two unrelated runs of 64 would agree by chance about once in
    // 2 to the power 64.
    router.setFaults(Faults({"drop=50"}));
    for (int i = 0; i < 64; ++i)
        again.push_back(Send(router, Operation::Query, "", "", "1")[0].dropped);
    EXPECT_EQ(once, again);
}

}  // namespace
}  // namespace kvl
