#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"
#include "HexDump.h"
#include "Levels.h"

namespace kvl {

// One command record, as the window's inputs give it, and the frames its Take and its Query
// give through the dispatch table. An empty frame means nothing is sent.
struct FrameCase {
    const char* name;
    const char* levels;
    const char* source;
    const char* destination;
    const char* sourceLabel;
    const char* destinationLabel;
    ByteString take;
    ByteString query = {};  // checked only where the protocol has a Query frame
};

// Builds the Take and the Query record of each case and compares the frames the table gives
// the protocol, as hex dumps so that a failure shows the bytes.
inline void ExpectFrames(ProtocolId protocol, const std::vector<FrameCase>& cases,
                         const CommandContext& context = {}) {
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (Operation op : {Operation::Take, Operation::Query}) {
            if (FrameCell(protocol, op) != CellKind::Encoder) continue;
            const CommandRecord record = CommandRecord::Build(
                op, Levels(c.levels), c.source, c.destination, c.sourceLabel, c.destinationLabel);
            const ByteString& expected = op == Operation::Take ? c.take : c.query;
            EXPECT_EQ(HexDump(BuildFrame(protocol, op, record, context).frame), HexDump(expected))
                << (op == Operation::Take ? "Take" : "Query");
        }
    }
}

}  // namespace kvl
