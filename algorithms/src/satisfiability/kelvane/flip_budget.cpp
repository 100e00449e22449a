#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"

namespace vek::kelvane {

std::uint64_t max_flips(double clause_ratio, std::uint64_t num_variables) noexcept {
    double a = clause_ratio * 20.0;
    a = a + 1000.0;
    a = a * static_cast<double>(num_variables);
    double d = clause_ratio * 0.5;
    d = d + 100.0;
    const double x = (10000000000.0 - a) / d;
    // x < 1e8 since a >= 1000 and d >= 100, so the conversion cannot overflow.
    return x > 0.0 ? static_cast<std::uint64_t>(x) : 0;
}

} // namespace vek::kelvane
