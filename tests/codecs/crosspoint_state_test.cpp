// What is known of a router's crosspoints: the frames this program sends, the router's status
// answers and the simulated router's own state, each with where it came from and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandRecord.h"
#include "CrosspointState.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "Levels.h"
#include "Pesa.h"
#include "RouterModel.h"

namespace kvl {
namespace {

ByteString Frame(ProtocolId protocol, Operation op, std::string_view levels,
                 std::string_view source, std::string_view destination) {
    const CommandRecord record =
        CommandRecord::Build(op, Levels(levels), source, destination, "", "");
    const ByteString frame = BuildFrame(protocol, op, record, {}).frame;
    EXPECT_FALSE(frame.empty()) << FindProtocol(protocol)->name;
    return frame;
}

// The sources known on levels 1 to 8 of a destination, 0 where nothing is known.
std::vector<int> Sources(const CrosspointState& state, int destination) {
    std::vector<int> sources;
    for (int level = 1; level <= CrosspointState::kLevels; ++level) {
        const auto& point = state.crosspoint(destination, level);
        sources.push_back(point.knowledge == Knowledge::None ? -1 : point.source);
    }
    return sources;
}

// A take of every protocol with a codec, as the window sends it, sets the levels the frame
// names (every level where the protocol's frames name none) and nothing else.
TEST(CrosspointState, TakeSentSetsTheLevelsItNames) {
    struct Case {
        ProtocolId protocol;
        std::vector<int> sources;  // levels 1 to 8 after source 5 to destination 12, levels 1-3
    };
    const std::vector<int> threeLevels = {5, 5, 5, -1, -1, -1, -1, -1};
    const std::vector<int> everyLevel(8, 5);
    const std::vector<Case> cases = {
        {ProtocolId::Leitch, threeLevels},     {ProtocolId::ProBell, threeLevels},
        {ProtocolId::Pesa4, threeLevels},      {ProtocolId::Pesa6, threeLevels},
        {ProtocolId::Quartz, threeLevels},     {ProtocolId::Sony, everyLevel},
        {ProtocolId::GvgByNumber, everyLevel}, {ProtocolId::RossNk, everyLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FindProtocol(c.protocol)->name));
        CrosspointState state;
        const auto touched =
            state.applyBytes(c.protocol, Frame(c.protocol, Operation::Take, "11100000", "5", "12"),
                             Knowledge::Sent, 1000);
        EXPECT_EQ(Sources(state, 12), c.sources);
        EXPECT_EQ(Sources(state, 11), std::vector<int>(8, -1));
        ASSERT_FALSE(touched.empty());
        for (const auto& touch : touched) {
            EXPECT_EQ(touch.destination, 12);
            EXPECT_TRUE(touch.changed);
        }
        EXPECT_EQ(state.crosspoint(12, 1).knowledge, Knowledge::Sent);
        EXPECT_EQ(state.crosspoint(12, 1).timeUs, 1000);
    }
}

TEST(CrosspointState, NewsReplacesWhatWasKnownAndMarksOnlyAChange) {
    CrosspointState state;
    state.applyBytes(ProtocolId::Pesa4, Frame(ProtocolId::Pesa4, Operation::Take, "1", "5", "12"),
                     Knowledge::Sent, 1000);
    // The router reports the same source on level 1: renewed, not changed; level 2 is news.
    const auto touched = state.applyBytes(ProtocolId::Pesa4, PesaStatusAnswer(12, {5, 7, 0, 0}),
                                          Knowledge::Router, 2000);
    ASSERT_EQ(touched.size(), 4u);
    EXPECT_FALSE(touched[0].changed);
    EXPECT_TRUE(touched[1].changed);
    EXPECT_EQ(state.crosspoint(12, 1).knowledge, Knowledge::Router);
    EXPECT_EQ(state.crosspoint(12, 1).timeUs, 2000);
    EXPECT_EQ(Sources(state, 12), (std::vector<int>{5, 7, 0, 0, -1, -1, -1, -1}));
}

// A lock frame that names its destination by number. The frames this program builds lock by
// label (GVG-7000) or not at all, so the frame is made as another controller's reader gives it.
ReadFrame LockFrame(FrameOp op, int destination) {
    ReadFrame frame;
    frame.op = op;
    frame.destination = destination;
    return frame;
}

TEST(CrosspointState, LockAndUnlockFollowTheDestination) {
    CrosspointState state;
    const auto locked =
        state.apply(ProtocolId::Quartz, LockFrame(FrameOp::Lock, 9), Knowledge::Tap, 10);
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0].level, 0);
    EXPECT_TRUE(locked[0].changed);
    EXPECT_TRUE(state.lock(9).locked);
    EXPECT_EQ(state.lock(9).knowledge, Knowledge::Tap);
    const auto unlocked =
        state.apply(ProtocolId::Quartz, LockFrame(FrameOp::Unlock, 9), Knowledge::Tap, 20);
    ASSERT_EQ(unlocked.size(), 1u);
    EXPECT_TRUE(unlocked[0].changed);
    EXPECT_FALSE(state.lock(9).locked);
    EXPECT_EQ(state.lock(9).timeUs, 20);
}

// Nothing but a clean frame that names a destination by number tells anything.
TEST(CrosspointState, QueriesDamagedFramesAndLabelsTellNothing) {
    struct Case {
        const char* what;
        ProtocolId protocol;
        ByteString bytes;
    };
    ByteString damaged = Frame(ProtocolId::Pesa4, Operation::Take, "1", "5", "12");
    damaged[damaged.size() - 3] ^= 1;  // the checksum
    const CommandRecord byName =
        CommandRecord::Build(Operation::Take, Levels(""), "1", "1", "CAM1", "MON1");
    const std::vector<Case> cases = {
        {"query", ProtocolId::Pesa4, Frame(ProtocolId::Pesa4, Operation::Query, "", "", "12")},
        {"damaged take", ProtocolId::Pesa4, damaged},
        {"junk", ProtocolId::Pesa4, "\x01\x02\x03"},
        {"take by name", ProtocolId::GvgByName,
         BuildFrame(ProtocolId::GvgByName, Operation::Take, byName, {}).frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrosspointState state;
        EXPECT_TRUE(state.applyBytes(c.protocol, c.bytes, Knowledge::Sent, 1).empty());
        EXPECT_EQ(Sources(state, 12), std::vector<int>(8, -1));
    }
}

// A status answer sets every level of its layout: four or six, 0 where nothing is routed.
TEST(CrosspointState, StatusAnswerSetsEveryLevelOfItsLayout) {
    CrosspointState state;
    state.applyBytes(ProtocolId::Pesa6, PesaStatusAnswer(1024, {1, 2, 3, 4, 5, 0}),
                     Knowledge::Router, 1);
    EXPECT_EQ(Sources(state, 1024), (std::vector<int>{1, 2, 3, 4, 5, 0, -1, -1}));
}

TEST(CrosspointState, OutOfRangeIsIgnored) {
    CrosspointState state;
    EXPECT_TRUE(state.setSource(0, 1, 5, Knowledge::Sent, 1).empty());
    EXPECT_TRUE(state.setSource(1025, 1, 5, Knowledge::Sent, 1).empty());
    EXPECT_TRUE(state.setSource(1, 9, 5, Knowledge::Sent, 1).empty());
    EXPECT_TRUE(state.setLocked(1025, true, Knowledge::Sent, 1).empty());
    EXPECT_EQ(state.crosspoint(1025, 1).knowledge, Knowledge::None);
    EXPECT_FALSE(state.lock(0).locked);
}

// The simulated router's own state: what it took and locked, and what it refused.
TEST(CrosspointState, FollowsTheSimulatedRouterModel) {
    RouterModel router(ProtocolId::Leitch);
    CrosspointState state;
    auto send = [&](Operation op, std::string_view levels, std::string_view source,
                    std::string_view destination) {
        for (const ReadFrame& frame :
             ReadFrames(*FramesOf(ProtocolId::Leitch),
                        Frame(ProtocolId::Leitch, op, levels, source, destination))) {
            state.apply(ProtocolId::Leitch, frame, Knowledge::Sent, 1);
            router.apply(frame);
        }
    };
    send(Operation::Take, "11000000", "5", "12");
    // Only the levels the router took are told: the others it has taken nothing to.
    auto touched = state.followModel(router, 12, 2);
    EXPECT_EQ(touched.size(), 2u);
    EXPECT_EQ(state.crosspoint(12, 1).knowledge, Knowledge::Simulated);
    EXPECT_EQ(Sources(state, 12), (std::vector<int>{5, 5, -1, -1, -1, -1, -1, -1}));
    // Asking again tells nothing new.
    EXPECT_TRUE(state.followModel(router, 12, 3).empty());

    // A take of a locked destination was sent, but the router kept its source.
    router.apply(LockFrame(FrameOp::Lock, 12));
    send(Operation::Take, "10000000", "9", "12");
    EXPECT_EQ(state.crosspoint(12, 1).source, 9);
    touched = state.followModel(router, 12, 4);
    EXPECT_EQ(state.crosspoint(12, 1).source, 5);
    EXPECT_EQ(state.crosspoint(12, 1).knowledge, Knowledge::Simulated);
    EXPECT_TRUE(state.lock(12).locked);
    EXPECT_EQ(state.lock(12).knowledge, Knowledge::Simulated);

    // A fresh router (another protocol) has taken nothing: what was known of the old one
    // is forgotten, and what was known from elsewhere stays.
    state.setSource(20, 1, 3, Knowledge::Router, 5);
    const RouterModel fresh(ProtocolId::Pesa4);
    touched = state.followModel(fresh, 6);
    EXPECT_EQ(Sources(state, 12), std::vector<int>(8, -1));
    EXPECT_FALSE(state.lock(12).locked);
    EXPECT_EQ(state.lock(12).knowledge, Knowledge::Simulated);
    EXPECT_EQ(touched.size(), 3u);
    EXPECT_EQ(state.crosspoint(20, 1).source, 3);
    EXPECT_EQ(state.crosspoint(20, 1).knowledge, Knowledge::Router);
}

}  // namespace
}  // namespace kvl
