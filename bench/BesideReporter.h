// A Google Benchmark reporter that ends with each figure beside its floor: the ratio of the
// medians over the repetitions, with the interquartile range of the repetitions' own ratios.
// The figures are each repetition's processor or real time, as the benchmark reports it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Spread.h"

namespace kvl::bench {

struct Beside {
    const char* figure;  // the benchmark's name, with its arguments
    const char* floor;
    const char* what;  // what the line says
};

class BesideReporter : public benchmark::ConsoleReporter {
  public:
    explicit BesideReporter(std::vector<Beside> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            times_[name].push_back(run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nbeside the floor: ratio of the medians (interquartile range of the repetitions' "
            "ratios)\n");
        for (const Beside& pair : pairs_) {
            const auto mine = times_.find(pair.figure);
            const auto floor = times_.find(pair.floor);
            if (mine == times_.end() || floor == times_.end()) continue;
            const Ratio ratio = RatioBeside(mine->second, floor->second);
            std::printf("  %-40s %6.2fx (%.2f-%.2f) beside %s\n", pair.what, ratio.ofMedians,
                        ratio.repetitions.lowQuartile, ratio.repetitions.highQuartile, pair.floor);
        }
    }

  private:
    std::vector<Beside> pairs_;
    std::map<std::string, std::vector<double>> times_;
};

// The command line with five interleaved repetitions added, unless it names its own.
inline std::vector<char*> WithRepetitions(int argc, char** argv) {
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string interleaved = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    if (std::none_of(args.begin(), args.end(), [](const char* arg) {
            return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
        })) {
        args.push_back(repetitions.data());
        args.push_back(interleaved.data());
    }
    return args;
}

}  // namespace kvl::bench
