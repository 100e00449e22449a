// The 95% Wilson score interval of a proportion: where the true solved fraction lies,
// given `successes` of `trials`. Unlike the normal approximation it stays within [0, 1]
// and is not empty at 0 or all successes, which is where sweeps spend most points.
#pragma once

#include <cstddef>

namespace vek::host {

struct Interval {
    double low = 0;
    double high = 1;
};

// Takes successes <= trials; returns the interval ([0, 1] for no trials).
Interval wilson_interval_95(std::size_t successes, std::size_t trials);

} // namespace vek::host
