/*
 * Checks the ProBelMatrix take and query encoders in three ways. A table pins exact bytes for
 * ordinary and edge numbers, a sweep over 1 to 1024 checks rules that hold for each frame whatever
 * its content, and a last test goes through BuildFrame. The table catches a field in the wrong
 * place, which the sweep could miss because the checksum would still add up.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameCase.h"
#include "HexDump.h"
#include "Levels.h"
#include "ProBelMatrix.h"

namespace kvl {
namespace {

// Pads to the four digits the records use, so 5 becomes "0005". The number must have at most four
// characters, because 4 - text.size() is unsigned and would wrap; the sweep below stays within 1
// to 1024.
std::string Number4(int n) {
    std::string text = std::to_string(n);
    return std::string(4 - text.size(), '0') + text;
}

// Take: FF 02, multiplier (destination index DIV 128 in bits 4-6, source index DIV 128 in bits
// 0-2), destination and source index MOD 128, checksum. Query: FF 01, multiplier, destination.
TEST(ProBelMatrix, TakeAndQueryFrames) {
    // Each row gives levels, source, destination and the two labels, then the expected take and
    // query. The checksum is what brings the covered bytes to a multiple of 128: in the shared
    // example 02 + 00 + 0B + 04 is 17 decimal, and 128 - 17 = 111 is 6F. For 1025 the index is
    // 1024 = 8 * 128, and 8 needs a fourth bit, so the frame is left empty. A query has no source,
    // which is why source 1025 still gives one.
    const std::vector<FrameCase> cases = {
        {"shared example", "11100000", "0005", "0012", "CAM1", "MON2",
         Bytes({0xFF, 0x02, 0x00, 0x0B, 0x04, 0x6F}), Bytes({0xFF, 0x01, 0x00, 0x0B, 0x74})},
        {"levels and labels are not carried", "00000001", "0005", "0012", "", "VTR 12",
         Bytes({0xFF, 0x02, 0x00, 0x0B, 0x04, 0x6F}), Bytes({0xFF, 0x01, 0x00, 0x0B, 0x74})},
        {"1 to 1", "11100000", "0001", "0001", "", "", Bytes({0xFF, 0x02, 0x00, 0x00, 0x00, 0x7E}),
         Bytes({0xFF, 0x01, 0x00, 0x00, 0x7F})},
        {"number 0 counts as index 0", "11100000", "0000", "0000", "", "",
         Bytes({0xFF, 0x02, 0x00, 0x00, 0x00, 0x7E}), Bytes({0xFF, 0x01, 0x00, 0x00, 0x7F})},
        {"1024 to 1024", "11100000", "1024", "1024", "", "",
         Bytes({0xFF, 0x02, 0x77, 0x7F, 0x7F, 0x09}), Bytes({0xFF, 0x01, 0x70, 0x7F, 0x10})},
        {"1024 to 1: source multiplier only", "11100000", "1024", "0001", "", "",
         Bytes({0xFF, 0x02, 0x07, 0x00, 0x7F, 0x78}), Bytes({0xFF, 0x01, 0x00, 0x00, 0x7F})},
        {"1 to 1024: destination multiplier only", "11100000", "0001", "1024", "", "",
         Bytes({0xFF, 0x02, 0x70, 0x7F, 0x00, 0x0F}), Bytes({0xFF, 0x01, 0x70, 0x7F, 0x10})},
        // 129 and 130 are no longer sent as 1 and 2.
        {"129 to 130", "11100000", "0129", "0130", "", "",
         Bytes({0xFF, 0x02, 0x11, 0x01, 0x00, 0x6C}), Bytes({0xFF, 0x01, 0x10, 0x01, 0x6E})},
        {"1 to 2", "11100000", "0001", "0002", "", "", Bytes({0xFF, 0x02, 0x00, 0x01, 0x00, 0x7D}),
         Bytes({0xFF, 0x01, 0x00, 0x01, 0x7E})},
        {"256 to 257: multipliers 2 and 1", "11100000", "0256", "0257", "", "",
         Bytes({0xFF, 0x02, 0x21, 0x00, 0x7F, 0x5E}), Bytes({0xFF, 0x01, 0x20, 0x00, 0x5F})},
        // A covered sum that is a multiple of 128 gives checksum 00, never 80.
        {"query of 128: checksum 00", "11100000", "0001", "0128", "", "",
         Bytes({0xFF, 0x02, 0x00, 0x7F, 0x00, 0x7F}), Bytes({0xFF, 0x01, 0x00, 0x7F, 0x00})},
        {"take of 127 to 1: checksum 00", "11100000", "0127", "0001", "", "",
         Bytes({0xFF, 0x02, 0x00, 0x00, 0x7E, 0x00}), Bytes({0xFF, 0x01, 0x00, 0x00, 0x7F})},
        // The multiplier has three bits per number; beyond 1024 it would spill.
        {"source 1025 stops the take only",
         "11100000",
         "1025",
         "0001",
         "",
         "",
         {},
         Bytes({0xFF, 0x01, 0x00, 0x00, 0x7F})},
        {"destination 1025", "11100000", "0001", "1025", "", "", {}, {}},
    };
    ExpectFrames(ProtocolId::ProBelMatrix, cases);
}

// Only the start byte has its top bit set, and the covered bytes with the checksum add up to
// a multiple of 128, for every number in the lists.
TEST(ProBelMatrix, OnlyTheStartByteHasTheTopBit) {
    for (int n = 1; n <= 1024; ++n) {
        SCOPED_TRACE(n);
        // Source and destination run in opposite directions, so one loop takes both through the
        // whole range and mixes high parts with low ones: n = 1 sends 1024 to 1, n = 1024 sends 1
        // to 1024.
        const auto take = CommandRecord::Build(Operation::Take, Levels("11100000"),
                                               Number4(1025 - n), Number4(n), "", "");
        const auto query =
            CommandRecord::Build(Operation::Query, Levels("11100000"), "0001", Number4(n), "", "");
        for (const ByteString& frame : {ProBelMatrixTake(take), ProBelMatrixQuery(query)}) {
            // A query has five bytes and a take six. The assertion ends the test on a shorter
            // frame, before the start byte is read from it.
            ASSERT_GE(frame.size(), 5u);
            EXPECT_EQ(ByteAt(frame, 0), 0xFF);
            unsigned sum = 0;
            // Starts at 1 because the start byte FF is outside the checksum and is the one byte
            // allowed a top bit.
            for (std::size_t i = 1; i < frame.size(); ++i) {
                EXPECT_LT(ByteAt(frame, i), 0x80) << "byte " << i << " of " << HexDump(frame);
                sum += ByteAt(frame, i);
            }
            // For n = 1 the query is FF 01 00 00 7F, and 01 + 7F is exactly 128.
            EXPECT_EQ(sum % 128, 0u) << HexDump(frame);
        }
    }
}

TEST(ProBelMatrix, DispatchWiresTakeAndQuery) {
    const auto shared =
        CommandRecord::Build(Operation::Take, Levels("11100000"), "0005", "0012", "CAM1", "MON2");
    const auto taken =
        BuildFrame(ProtocolId::ProBelMatrix, Operation::Take, shared, CommandContext{});
    EXPECT_EQ(HexDump(taken.frame), HexDump(Bytes({0xFF, 0x02, 0x00, 0x0B, 0x04, 0x6F})));
    EXPECT_TRUE(taken.notice.empty());
    // The take record is reused as it is: the operation passed to BuildFrame, not the one in the
    // record, picks the query encoder.
    EXPECT_EQ(
        HexDump(
            BuildFrame(ProtocolId::ProBelMatrix, Operation::Query, shared, CommandContext{}).frame),
        HexDump(Bytes({0xFF, 0x01, 0x00, 0x0B, 0x74})));
    // This protocol has no frame for lock or unlock, and dispatch answers with neither bytes nor a
    // notice.
    for (Operation op : {Operation::Lock, Operation::Unlock}) {
        const auto outcome = BuildFrame(ProtocolId::ProBelMatrix, op, shared, CommandContext{});
        EXPECT_TRUE(outcome.frame.empty());
        EXPECT_TRUE(outcome.notice.empty());
    }
}

}  // namespace
}  // namespace kvl
