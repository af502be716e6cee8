// The frame reader of every protocol on any byte stream, fed in any pieces: every byte comes
// out exactly once and in order, the pieces read the same as the whole, the reader holds no
// more than a few frames, a damaged frame carries no fields, and a format's terminator only
// spares the scanner, never changes a frame. A frame the window could
// send reads back cleanly as its own command, and is still found after any junk that does not
// itself start a frame running past it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteString.h"
#include "Check.h"
#include "CommandRecord.h"
#include "Dispatch.h"
#include "FrameDescription.h"
#include "FrameReader.h"
#include "WindowRecord.h"

namespace {

// What the reader may hold at most while it waits for the rest of a frame.
constexpr std::size_t kMostHeld = 8192;

kvl::ByteString Joined(const std::vector<kvl::ReadFrame>& frames) {
    kvl::ByteString all;
    for (const kvl::ReadFrame& frame : frames) all += frame.bytes;
    return all;
}

bool SameCommand(kvl::FrameOp read, kvl::Operation sent) {
    switch (sent) {
        case kvl::Operation::Take:
            return read == kvl::FrameOp::Take;
        case kvl::Operation::Lock:
            return read == kvl::FrameOp::Lock;
        case kvl::Operation::Unlock:
            return read == kvl::FrameOp::Unlock;
        case kvl::Operation::Query:
            return read == kvl::FrameOp::Query;
    }
    return false;
}

// The clean frame that begins in the first `junk` bytes and ends past the first copy of the
// `sent` bytes after them, if the reading has one.
const kvl::ReadFrame* FrameRunningPast(const std::vector<kvl::ReadFrame>& frames, std::size_t junk,
                                       std::size_t sent) {
    std::size_t at = 0;
    for (const kvl::ReadFrame& frame : frames) {
        if (at >= junk) return nullptr;
        if (frame.clean() && at + frame.bytes.size() > junk + sent) return &frame;
        at += frame.bytes.size();
    }
    return nullptr;
}

void CheckFrames(const std::vector<kvl::ReadFrame>& frames) {
    for (const kvl::ReadFrame& frame : frames) {
        KVL_CHECK(!frame.bytes.empty(), "no frame is empty");
        if (frame.unframed) KVL_CHECK(!frame.op, "bytes of no frame carry no command");
        if (!frame.clean()) {
            KVL_CHECK(!frame.source && !frame.destination && !frame.levelSources &&
                          !frame.sourceLabel && !frame.destinationLabel && !frame.matrix,
                      "a damaged frame carries no fields");
        }
        KVL_CHECK(!kvl::DescribeFrame(frame).empty(), "every frame can be described");
    }
}

// Feeds the stream in pieces of the sizes the input picks, and checks it against the whole.
void ReadInPieces(const kvl::FrameSyntax& format, const kvl::ByteString& stream,
                  FuzzedDataProvider& sizes) {
    const std::vector<kvl::ReadFrame> whole = kvl::ReadFrames(format, stream);
    KVL_CHECK(Joined(whole) == stream, "every byte comes out once, in order");
    CheckFrames(whole);
    if (format.terminator >= 0) {
        // Passing over start bytes with no terminator near reads as asking the scanner.
        kvl::FrameSyntax askingEveryByte = format;
        askingEveryByte.terminator = -1;
        const std::vector<kvl::ReadFrame> asked = kvl::ReadFrames(askingEveryByte, stream);
        KVL_CHECK(asked.size() == whole.size(), "the terminator shortcut reads as many frames");
        for (std::size_t i = 0; i < whole.size(); ++i) {
            KVL_CHECK(asked[i].bytes == whole[i].bytes &&
                          kvl::DescribeFrame(asked[i]) == kvl::DescribeFrame(whole[i]),
                      "the terminator shortcut reads the same frames");
        }
    }

    kvl::FrameReader reader(format);
    std::vector<kvl::ReadFrame> pieces;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t size = sizes.ConsumeIntegralInRange<std::size_t>(1, 64);
        reader.feed(std::string_view(stream).substr(at, size), pieces);
        at += size;
        KVL_CHECK(reader.pending() <= kMostHeld, "the reader holds no more than a few frames");
    }
    reader.finish(pieces);
    KVL_CHECK(reader.pending() == 0, "nothing is held after the end");
    KVL_CHECK(pieces.size() == whole.size(), "pieces read as many frames as the whole");
    for (std::size_t i = 0; i < whole.size(); ++i) {
        KVL_CHECK(pieces[i].bytes == whole[i].bytes &&
                      kvl::DescribeFrame(pieces[i]) == kvl::DescribeFrame(whole[i]),
                  "pieces read the same frames as the whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const kvl::ProtocolId protocolId =
        kvl::ProtocolOfBox(input.ConsumeIntegralInRange(1, kvl::kProtocolCount));
    const kvl::FrameSyntax* format = kvl::FramesOf(protocolId);
    if (!format) return 0;

    if (input.ConsumeBool()) {
        const auto op = static_cast<kvl::Operation>(input.ConsumeIntegralInRange(0, 3));
        const kvl::CommandContext context{input.ConsumeIntegralInRange(0, 2)};
        const kvl::CommandRecord record = WindowRecord(input, op);
        const kvl::ByteString sent = kvl::BuildFrame(protocolId, op, record, context).frame;
        if (sent.empty()) return 0;
        const std::vector<kvl::ReadFrame> read = kvl::ReadFrames(*format, sent);
        KVL_CHECK(!read.empty() && Joined(read) == sent, "a sent frame reads back whole");
        for (const kvl::ReadFrame& frame : read) {
            KVL_CHECK(frame.clean() && frame.op && SameCommand(*frame.op, op),
                      "a sent frame reads back cleanly as its own command");
        }
        // After junk the reader finds its way back: the last frame of a second copy is read.
        const kvl::ByteString junk = input.ConsumeRandomLengthString(256);
        const std::vector<kvl::ReadFrame> after = kvl::ReadFrames(*format, junk + sent + sent);
        KVL_CHECK(Joined(after) == junk + sent + sent, "every byte comes out once, in order");
        // Unless the junk starts a counted frame that passes the format's own checks and runs
        // on past the first copy: with a checksum of one byte's sum that is one head in 256,
        // and the reader must then take it as the router would. A frame that ends in its
        // terminator cannot run over a whole copy, which holds one.
        const kvl::ReadFrame* swallowing =
            format->terminator < 0 ? FrameRunningPast(after, junk.size(), sent.size()) : nullptr;
        if (swallowing) {
            const std::vector<kvl::ReadFrame> alone = kvl::ReadFrames(*format, swallowing->bytes);
            KVL_CHECK(alone.size() == 1 && alone.front().clean() &&
                          kvl::DescribeFrame(alone.front()) == kvl::DescribeFrame(*swallowing),
                      "a frame begun in the junk reads the same alone");
        } else {
            KVL_CHECK(after.back().clean() && after.back().bytes == read.back().bytes,
                      "a sent frame is found after junk");
        }
        ReadInPieces(*format, junk + sent, input);
        return 0;
    }
    const kvl::ByteString stream = input.ConsumeRandomLengthString(1024);
    ReadInPieces(*format, stream, input);
    return 0;
}
