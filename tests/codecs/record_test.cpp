#include <gtest/gtest.h>

#include "CommandRecord.h"
#include "HexDump.h"
#include "Leitch.h"

namespace kvl {
namespace {

TEST(Smoke, LeitchDefault) {
    auto r = CommandRecord::Build(Operation::Take, {true, true, true}, "0001", "0001", "", "");
    EXPECT_EQ(HexDump(LeitchTake(r)), "40  20  58  3A  30  31  32  2F  30  2C  30  D  ");
}

}  // namespace
}  // namespace kvl
