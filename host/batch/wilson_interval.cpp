#include "host/batch/wilson_interval.hpp"

#include <algorithm>
#include <cmath>

namespace vek::host {

Interval wilson_interval_95(std::size_t successes, std::size_t trials) {
    if (trials == 0) {
        return {};
    }
    constexpr double z = 1.959963984540054; // the two-sided 95% normal quantile
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double denominator = 1 + z * z / n;
    const double centre = (p + z * z / (2 * n)) / denominator;
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
    // At p = 0 or 1 the bound equals the proportion exactly; clamp the rounding.
    return {std::max(0.0, successes == 0 ? 0.0 : centre - half),
            std::min(1.0, successes == trials ? 1.0 : centre + half)};
}

} // namespace vek::host
