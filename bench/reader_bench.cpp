// Frame reader throughput per protocol on a 1 MiB stream of frames mixed with junk. The line
// brings 3.8 kB/s at 38400 baud; the floor is 50 MB/s.
#include <benchmark/benchmark.h>

#include "Dispatch.h"
#include "FrameReader.h"
#include "MixedStream.h"

namespace kvl {
namespace {

void ReadMixedStream(benchmark::State& state) {
    const ProtocolId protocolId = ProtocolOfBox(static_cast<int>(state.range(0)));
    const ProtocolInfo* protocol = FindProtocol(protocolId);
    state.SetLabel(std::string(protocol->name));
    const FrameSyntax& format = *FramesOf(protocolId);
    const ByteString stream = MixedStream(protocolId);
    std::size_t frames = 0;
    for (auto _ : state) {
        FrameReader reader(format);
        std::vector<ReadFrame> out;
        frames = 0;
        // Pieces of 4 KiB, as a port hands them over; each piece's frames are taken away
        // before the next, as the companion and the line log do.
        for (std::size_t at = 0; at < stream.size(); at += 4096) {
            reader.feed(std::string_view(stream).substr(at, 4096), out);
            frames += out.size();
            benchmark::DoNotOptimize(out.data());
            out.clear();
        }
        reader.finish(out);
        frames += out.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(ReadMixedStream)
    ->Arg(1)
    ->DenseRange(3, 5)
    ->DenseRange(7, 18)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
