// The router on the desk: what each command does to its crosspoints and locks, and what it
// answers, with the frames the window sends read back by the protocol's reader.
#include <gtest/gtest.h>

#include <string>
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
    const CommandRecord record = CommandRecord::Build(op, Levels(levels), source, destination,
                                                      sourceLabel, destinationLabel);
    const ByteString frame = BuildFrame(router.protocolId(), op, record, {}).frame;
    EXPECT_FALSE(frame.empty());
    std::vector<RouterReply> replies;
    for (const ReadFrame& read : ReadFrames(*FramesOf(router.protocolId()), frame)) {
        replies.push_back(router.apply(read));
    }
    return replies;
}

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
    const std::vector<Case> cases = {
        {ProtocolId::Pesa4, 4, "01200005005005000\r\n", {5, 5, 5, 0, 0, 0, 0, 0}},
        {ProtocolId::Pesa6, 6, "012000005005005000000000\r\n", {5, 5, 5, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelCount);
        RouterModel router(c.protocolId);
        EXPECT_EQ(Send(router, Operation::Take, "11100000", "5", "12")[0].outcome,
                  "took source 5 to destination 12 on levels 1,2,3");
        const auto replies = Send(router, Operation::Query, "", "", "12");
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].answer, c.answer);
        const std::string status = PesaDecode(replies[0].answer, c.levelCount);
        EXPECT_EQ(status.substr(0, 5), "P0012");
        for (int level = 1; level <= 8; ++level) {
            EXPECT_EQ(status.substr(13 + 12 * (level - 1), 4), FourDigitForm(c.sources[level - 1]))
                << level;
        }
    }
    // Numbers above 999 travel in the A form and decode to themselves.
    RouterModel router(ProtocolId::Pesa6);
    Send(router, Operation::Take, "00000100", "1024", "1000");
    Send(router, Operation::Take, "10000000", "999", "1000");
    const ByteString answer = Send(router, Operation::Query, "", "", "1000")[0].answer;
    EXPECT_EQ(answer, "A00000999000000000000A24\r\n");
    const std::string status = PesaDecode(answer, 6);
    EXPECT_EQ(status.substr(1, 4), "1000");
    EXPECT_EQ(status.substr(13, 4), "0999");
    EXPECT_EQ(status.substr(13 + 12 * 5, 4), "1024");
}

// Pro-Bell acknowledges every good frame and rejects a damaged one, which changes nothing.
TEST(RouterModel, ProBellAcknowledgesGoodFramesAndRejectsDamagedOnes) {
    RouterModel router(ProtocolId::ProBell);
    const auto replies = Send(router, Operation::Take, "10100000", "5", "12");
    ASSERT_EQ(replies.size(), 2u);  // one frame per level
    for (const RouterReply& reply : replies) EXPECT_EQ(reply.answer, Bytes({0x10, 0x06}));
    EXPECT_EQ(router.source(12, 1), 5);
    EXPECT_EQ(router.source(12, 2), 0);
    EXPECT_EQ(router.source(12, 3), 5);

    const auto damaged = SendBytes(
        router, Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x07, 0x05, 0xEB, 0x10, 0x03}));
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].answer, Bytes({0x10, 0x15}));
    EXPECT_TRUE(damaged[0].refused);
    EXPECT_EQ(router.source(12, 1), 5);

    EXPECT_EQ(Send(router, Operation::Query, "1111", "", "12")[0].answer, Bytes({0x10, 0x06}));

    // A well-formed frame of a command it does not act on is acknowledged and changes nothing.
    const auto other =
        SendBytes(router, Bytes({0x10, 0x02, 0x03, 0x00, 0x00, 0x0B, 0x07, 0x05, 0xE6, 0x10, 0x03}));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].answer, Bytes({0x10, 0x06}));
    EXPECT_FALSE(other[0].refused);
    EXPECT_EQ(router.source(12, 1), 5);
}

// A locked destination refuses a take until it is unlocked; the locks are the destination's
// own, by the label that names it.
TEST(RouterModel, LockedDestinationRefusesTake) {
    RouterModel router(ProtocolId::GvgByName);
    Send(router, Operation::Take, "", "", "", "CAM1", "MON2");
    EXPECT_EQ(router.sourceLabelAt("MON2"), "CAM1");
    EXPECT_EQ(Send(router, Operation::Lock, "", "", "", "", "MON2")[0].outcome,
              "locked destination \"MON2\"");
    const auto refused = Send(router, Operation::Take, "", "", "", "CAM3", "MON2");
    EXPECT_TRUE(refused[0].refused);
    EXPECT_EQ(refused[0].outcome, "refused: destination \"MON2\" is locked");
    EXPECT_EQ(router.sourceLabelAt("MON2"), "CAM1");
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
    const auto damaged = SendBytes(pesa, "H0120050050050002;\r\nY012><\r\n");
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_TRUE(damaged[0].refused);
    EXPECT_TRUE(damaged[0].answer.empty());
    EXPECT_EQ(pesa.source(12, 1), 0);
    EXPECT_EQ(damaged[1].answer, "01200000000000000\r\n");
    const auto junk = SendBytes(pesa, "\x7f");
    ASSERT_EQ(junk.size(), 1u);
    EXPECT_EQ(junk[0].outcome, "ignored 1 byte of no frame");

    for (int id : {1, 3, 5, 8, 11, 12, 13, 14, 15, 16, 17, 18}) {
        SCOPED_TRACE(id);
        RouterModel router(ProtocolOfBox(id));
        for (Operation op : {Operation::Take, Operation::Query}) {
            if (FrameCell(ProtocolOfBox(id), op) != CellKind::Encoder) continue;
            for (const RouterReply& reply :
                 Send(router, op, "11100000", "5", "12", "CAM1", "MON2")) {
                EXPECT_TRUE(reply.answer.empty()) << reply.outcome;
                EXPECT_FALSE(reply.refused) << reply.outcome;
            }
        }
    }
    RouterModel sony(ProtocolId::Sony);
    Send(sony, Operation::Take, "", "5", "12");
    for (int level = 1; level <= 8; ++level) EXPECT_EQ(sony.source(12, level), 5);
    RouterModel videoQuip(ProtocolId::VideoQuip);
    Send(videoQuip, Operation::Take, "", "7", "");
    EXPECT_EQ(videoQuip.source(1, 1), 7);
}

}  // namespace
}  // namespace kvl
