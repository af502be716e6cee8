// The figures of interleaved repetitions: the median and interquartile range of each, and a
// figure beside its floor as the ratio of the medians with the spread of the repetitions' own
// ratios (each repetition's figure over the floor's in the same repetition).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kvl::bench {

struct Spread {
    double median = 0;
    double lowQuartile = 0;
    double highQuartile = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        const double position = q * static_cast<double>(values.size() - 1);
        const auto below = static_cast<std::size_t>(position);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        const double fraction = position - static_cast<double>(below);
        return values[below] + fraction * (values[above] - values[below]);
    };
    return {at(0.5), at(0.25), at(0.75)};
}

struct Ratio {
    double ofMedians = 0;
    Spread repetitions;  // of the repetitions' own ratios
};

inline Ratio RatioBeside(const std::vector<double>& values, const std::vector<double>& floor) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(values.size(), floor.size()); ++i) {
        if (floor[i] > 0) ratios.push_back(values[i] / floor[i]);
    }
    const double floorMedian = SpreadOf(floor).median;
    return {floorMedian > 0 ? SpreadOf(values).median / floorMedian : 0, SpreadOf(ratios)};
}

// Each repetition's figure less its floor's: the part beyond the floor, where a target is
// absolute and the floor itself is near it.
inline Spread DifferenceBeside(const std::vector<double>& values,
                               const std::vector<double>& floor) {
    std::vector<double> differences;
    for (std::size_t i = 0; i < std::min(values.size(), floor.size()); ++i) {
        differences.push_back(values[i] - floor[i]);
    }
    return SpreadOf(differences);
}

}  // namespace kvl::bench
