/*
 * Computes the significance test and the averages for a comparison, from plain counts and ratios.
 * Both averaging functions work on logarithms, so 0.5 and 2 average to 1, and both divide by the
 * number of ratios, so callers must rule out an empty list first.
 */
#include "host/compare/compare_statistics.hpp"

#include "challenges/random/fast_rng.hpp"

#include <algorithm>
#include <cmath>

namespace vek::host {

double mcnemar_exact_p(std::uint64_t only_a, std::uint64_t only_b) {
    const std::uint64_t n = only_a + only_b;
    if (n == 0) {
        return 1.0;
    }
    const std::uint64_t k = std::min(only_a, only_b);
    // Each term C(n, i) / 2^n in logarithms, so that no factorial or power overflows.
    const double log_half_power = static_cast<double>(n) * std::log(0.5);
    const double log_n_factorial = std::lgamma(static_cast<double>(n) + 1);
    double tail = 0;
    // Sums the smaller tail: counts 1 and 3 give n = 4, k = 1 and (1 + 4) / 16 = 0.3125, so p =
    // 0.625.
    for (std::uint64_t i = 0; i <= k; ++i) {
        const double log_choose = log_n_factorial - std::lgamma(static_cast<double>(i) + 1) -
                                  std::lgamma(static_cast<double>(n - i) + 1);
        tail += std::exp(log_choose + log_half_power);
    }
    // Equal counts include the middle term in the doubled tail: 2 and 2 give 1.375, cut to 1.
    return std::min(1.0, 2 * tail);
}

double geometric_mean(const std::vector<double>& ratios) {
    double sum = 0;
    for (double r : ratios) {
        sum += std::log(r);
    }
    return std::exp(sum / static_cast<double>(ratios.size()));
}

Interval bootstrap_geometric_mean(const std::vector<double>& ratios) {
    std::vector<double> logs;
    logs.reserve(ratios.size());
    for (double r : ratios) {
        logs.push_back(std::log(r));
    }
    const std::uint64_t n = logs.size();
    // A fresh generator on each call makes the result independent of earlier calls.
    random::FastRng rng = random::fast_rng_from_u64(bootstrap_seed);
    std::vector<double> means;
    means.reserve(bootstrap_resamples);
    for (std::size_t r = 0; r < bootstrap_resamples; ++r) {
        double sum = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            // A uniform position below n: the high half of a 64-bit draw times n.
            const auto pick = static_cast<std::uint64_t>(
                (static_cast<unsigned __int128>(random::draw_u64(rng)) * n) >> 64);
            sum += logs[pick];
        }
        means.push_back(sum / static_cast<double>(n));
    }
    std::sort(means.begin(), means.end());
    // Nearest rank: ceil(q R) counted from 1, in integers.
    const std::size_t low_rank = (bootstrap_resamples * 25 + 999) / 1000;
    const std::size_t high_rank = (bootstrap_resamples * 975 + 999) / 1000;
    // With 2000 resamples the ranks are 50 and 1950, indices 49 and 1949. exp keeps order, so it
    // can wait until after the sort.
    return {std::exp(means[low_rank - 1]), std::exp(means[high_rank - 1])};
}

} // namespace vek::host
