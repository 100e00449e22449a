// The number of search steps a solve may take, from the instance's size and density.
#pragma once

#include <cstdint>

namespace vek::kelvane {

// Takes clause_ratio and num_variables; returns
// trunc((1e10 - (clause_ratio * 20 + 1000) * n) / (clause_ratio * 0.5 + 100)), each
// operation in double precision in that order, or 0 when that is negative.
std::uint64_t max_flips(double clause_ratio, std::uint64_t num_variables) noexcept;

} // namespace vek::kelvane
