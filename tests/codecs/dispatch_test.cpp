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

}  // namespace
}  // namespace kvl
