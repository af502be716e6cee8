// Frame reader throughput per protocol on a 1 MiB stream of its frames mixed with junk
// (ReadMixedStream), and on a stream of every protocol's frames in turn, read by each reader
// (ReadEveryProtocolStream). The line brings 3.8 kB/s at 38400 baud; the floor is 50 MB/s.
// codec_bench's main is here: it ends with each reader's rate beside that floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BesideReporter.h"

#include "Dispatch.h"
#include "FrameReader.h"
#include "MixedStream.h"

namespace kvl {
namespace {

// The counter that carries a stream's size in bytes.
constexpr const char* kStreamBytes = "stream_bytes";
// The rate every reader must keep: far above any line's, so that reading never holds up the
// companion, the line log or identify.
constexpr double kFloorBytesPerSecond = 50e6;

void ReadStream(benchmark::State& state, ProtocolId streamOf) {
    const ProtocolId protocolId = ProtocolOfBox(static_cast<int>(state.range(0)));
    const ProtocolInfo* protocol = FindProtocol(protocolId);
    state.SetLabel(std::string(protocol->name));
    const FrameSyntax& format = *FramesOf(protocolId);
    const ByteString stream = MixedStream(streamOf == ProtocolId::None ? streamOf : protocolId);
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
    // The stream's size, for the rate beside the floor.
    state.counters[kStreamBytes] = static_cast<double>(stream.size());
}

void ReadMixedStream(benchmark::State& state) {
    ReadStream(state, ProtocolOfBox(static_cast<int>(state.range(0))));
}
void ReadEveryProtocolStream(benchmark::State& state) {
    ReadStream(state, ProtocolId::None);
}

// Every protocol with a reader, by its box number.
void EveryReader(benchmark::internal::Benchmark* bench) {
    for (const ProtocolInfo& protocol : Protocols()) {
        if (FramesOf(protocol.id)) bench->Arg(BoxNumber(protocol.id));
    }
}

BENCHMARK(ReadMixedStream)->Apply(EveryReader)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadEveryProtocolStream)->Apply(EveryReader)->Unit(benchmark::kMillisecond);

// The console's report, then each reader's rate over the floor's: the ratio of the median
// rate (over real time) to 50 MB/s, with the interquartile range of the repetitions' ratios.
class RateBesideFloor : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto bytes = run.counters.find(kStreamBytes);
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (bytes == run.counters.end() || seconds <= 0) continue;
            Rates& rates =
                rates_[{run.run_name.function_name, std::atoi(run.run_name.args.c_str())}];
            rates.label = run.report_label;
            rates.perSecond.push_back(bytes->second.value / seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nbeside the floor of %.0f MB/s: median rate over the floor (interquartile range "
            "of the repetitions' ratios)\n",
            kFloorBytesPerSecond / 1e6);
        for (const auto& [key, rates] : rates_) {
            const std::string name = key.first + "/" + std::to_string(key.second);
            std::vector<double> ratios;
            for (double rate : rates.perSecond) ratios.push_back(rate / kFloorBytesPerSecond);
            const bench::Spread spread = bench::SpreadOf(ratios);
            const double median = bench::SpreadOf(rates.perSecond).median;
            std::printf("  %-28s %-14s %7.1f MB/s %6.2fx (%.2f-%.2f)\n", name.c_str(),
                        rates.label.c_str(), median / 1e6, median / kFloorBytesPerSecond,
                        spread.lowQuartile, spread.highQuartile);
        }
    }

  private:
    struct Rates {
        std::string label;
        std::vector<double> perSecond;
    };
    std::map<std::pair<std::string, int>, Rates> rates_;  // by benchmark and box number
};

}  // namespace
}  // namespace kvl

int main(int argc, char** argv) {
    std::vector<char*> args = kvl::bench::WithRepetitions(argc, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    kvl::RateBesideFloor reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
