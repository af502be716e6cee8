// Encoder and decoder timings: every protocol's Take through the dispatch table, the
// Pro-Bell Take on all eight levels, and the Pesa status decoder.
#include <benchmark/benchmark.h>

#include "Dispatch.h"
#include "HexDump.h"
#include "Pesa.h"

namespace kvl {
namespace {

// Built once, before the timed loops, so the dispatch figures leave out the cost of making a
// record.
const CommandRecord kRecord =
    CommandRecord::Build(Operation::Take, {true, true, true, true, true, true, true, true}, "0005",
                         "0012", "CAM1", "MON2");

// The benchmark argument is a box number, turned into a protocol before the loop so that the
// lookup is not timed.
void TakeThroughDispatch(benchmark::State& state) {
    const ProtocolId protocolId = ProtocolOfBox(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(BuildFrame(protocolId, Operation::Take, kRecord, {}));
    }
}
// DenseRange includes both ends, so boxes 1 to 18 give eighteen separate results.
BENCHMARK(TakeThroughDispatch)->DenseRange(1, 18);

void RecordBuild(benchmark::State& state) {
    for (auto _ : state) {
        // DoNotOptimize makes the result count as used; without it the compiler could drop the
        // work being timed.
        benchmark::DoNotOptimize(CommandRecord::Build(Operation::Take, {true, true, true}, "0005",
                                                      "0012", " CAM1 ", "MON2"));
    }
}
BENCHMARK(RecordBuild);

void PesaStatusDecode(benchmark::State& state) {
    const ByteString answer = "012000005006007008A24010";
    for (auto _ : state) benchmark::DoNotOptimize(PesaDecode(answer, 6));
}
BENCHMARK(PesaStatusDecode);

void HexDumpOfLongFrame(benchmark::State& state) {
    // 128 equal bytes, allocated outside the loop so that just the dump is measured.
    const ByteString frame(128, '\x10');
    for (auto _ : state) benchmark::DoNotOptimize(HexDump(frame));
}
BENCHMARK(HexDumpOfLongFrame);

}  // namespace
}  // namespace kvl
