// The statistics of a comparison of two plug-ins on the same instances: the exact
// McNemar test on paired solved/unsolved outcomes, and the geometric mean of per-instance
// ratios with a seeded percentile bootstrap interval.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vek::host {

// Takes the discordant pairs: instances only A solved and instances only B solved.
// Returns the two-sided exact McNemar p-value, min(1, 2 P(X <= min(b, c))) for X
// binomial(b + c, 1/2); 1 when there is no discordant pair.
double mcnemar_exact_p(std::uint64_t only_a, std::uint64_t only_b);

// Takes positive ratios (not empty); returns exp of the mean of their logarithms.
double geometric_mean(const std::vector<double>& ratios);

struct Interval {
    double low = 0;
    double high = 0;
};

// How many resamples the bootstrap draws, and the seed of its generator: fixed, so
// that a rerun on the same records gives the same interval.
inline constexpr std::size_t bootstrap_resamples = 2000;
inline constexpr std::uint64_t bootstrap_seed = 0x636f6d7061726531; // "compare1"

// Takes positive ratios (not empty). Returns the 95% percentile bootstrap interval of
// their geometric mean: bootstrap_resamples resamples of the same size drawn with
// replacement from a FastRng seeded with bootstrap_seed, and the nearest-rank 2.5% and
// 97.5% quantiles of the resampled geometric means.
Interval bootstrap_geometric_mean(const std::vector<double>& ratios);

} // namespace vek::host
