#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"

#include "runtime/failure.hpp"

namespace vek::kelvane {

double clause_ratio(std::uint64_t num_clauses, std::uint64_t num_variables) {
    if (num_variables == 0) {
        fail("division by zero");
    }
    return static_cast<double>(100 * num_clauses / num_variables);
}

double polarity_threshold(double ratio) noexcept {
    return ((ratio + (-400.0)) * 0.001) + 1.28;
}

double polarity_score(std::uint64_t pos, std::uint64_t neg, std::uint64_t pos_len,
                      std::uint64_t neg_len, double threshold) noexcept {
    if (neg == 0) {
        return threshold + 1.0;
    }
    const double r1 = static_cast<double>(pos) / static_cast<double>(neg);
    const double r2 =
        neg_len != 0 ? static_cast<double>(pos_len) / static_cast<double>(neg_len) : r1;
    const double a = r1 * 0.7;
    const double b = r2 * 0.3;
    return a + b;
}

double true_probability(std::uint64_t pos, std::uint64_t neg, std::uint64_t pos_len,
                        std::uint64_t neg_len) noexcept {
    if (pos + neg == 0) {
        return 0.5;
    }
    const std::uint64_t total_len = pos_len + neg_len;
    const double share = static_cast<double>(pos) / static_cast<double>(pos + neg);
    const double len_share =
        static_cast<double>(pos_len) / static_cast<double>(total_len > 1 ? total_len : 1);
    const double a = share * 0.7;
    const double b = len_share * 0.3;
    return a + b;
}

} // namespace vek::kelvane
