// The protocol table itself: its rows, the boxes that give nothing, and which rows decode.
#include <gtest/gtest.h>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "Levels.h"

namespace kvl {
namespace {

TEST(Dispatch, ProtocolTableAndDeadCells) {
    ASSERT_EQ(Protocols().size(), 18u);
    for (int id = 1; id <= 18; ++id) EXPECT_EQ(Protocols()[id - 1].id, id);
    EXPECT_EQ(FindProtocol(0), nullptr);
    EXPECT_EQ(FindProtocol(19), nullptr);
    EXPECT_EQ(FindProtocolByName("pro-bell")->id, 4);
    EXPECT_EQ(FindProtocolByName("ross-nk")->caption, "Ross NK");
    EXPECT_EQ(FindProtocolByName("nothing"), nullptr);
    const CommandRecord record =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "", "");
    for (int dead : {0, 2, 6, 19}) {
        for (Operation op :
             {Operation::Take, Operation::Lock, Operation::Unlock, Operation::Query}) {
            EXPECT_TRUE(BuildFrame(dead, op, record, {}).frame.empty()) << dead;
        }
        EXPECT_TRUE(DecodeResponse(dead, "012").empty());
    }
    EXPECT_EQ(FrameCell(15, Operation::Query), CellKind::None);
    EXPECT_FALSE(HasDecoder(1));
    EXPECT_TRUE(HasDecoder(9));
    EXPECT_TRUE(HasDecoder(10));
}

// Every way to no frame has its own fault; only a number the frame cannot carry has words for
// the operator.
TEST(Dispatch, EachWayToNoFrameTellsItsFault) {
    struct Case {
        const char* name;
        int protocolId;
        Operation op;
        const char* levels;
        const char* source;
        CommandContext context;
        FrameFault fault;
    };
    const Case cases[] = {
        {"a frame", 1, Operation::Take, "11100000", "0005", {}, FrameFault::None},
        {"no box checked", 0, Operation::Take, "11100000", "0005", {}, FrameFault::NoProtocol},
        {"no such box", 19, Operation::Query, "11100000", "0005", {}, FrameFault::NoProtocol},
        {"Image", 2, Operation::Take, "11100000", "0005", {}, FrameFault::NotSelectable},
        {"KVL", 6, Operation::Query, "11100000", "0005", {}, FrameFault::NotSelectable},
        {"an Empty cell", 1, Operation::Lock, "11100000", "0005", {}, FrameFault::NoOperation},
        {"a None cell", 15, Operation::Query, "11100000", "0005", {}, FrameFault::NoOperation},
        {"Pro-Bell without levels",
         4,
         Operation::Take,
         "00000000",
         "0005",
         {},
         FrameFault::NoLevel},
        {"Pro-Bell matrix 3", 4, Operation::Take, "11100000", "0005", {3}, FrameFault::NoFrame},
        {"BTS source 1024", 8, Operation::Take, "11100000", "1024", {}, FrameFault::OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRecord record =
            CommandRecord::Build(c.op, Levels(c.levels), c.source, "0012", "", "");
        const FrameOutcome outcome = BuildFrame(c.protocolId, c.op, record, c.context);
        EXPECT_EQ(outcome.fault, c.fault);
        EXPECT_EQ(outcome.frame.empty(), c.fault != FrameFault::None);
        EXPECT_EQ(outcome.notice.empty(), c.fault != FrameFault::OutOfRange) << outcome.notice;
    }
}

}  // namespace
}  // namespace kvl
