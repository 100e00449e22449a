// The default instance family: the sizes that `vek solve`, `vek generate`, `vek batch`
// and `vek sweep` use when none are given, so that `vek solve --seed i` and index i of a
// batch name the same instance.
#pragma once

#include <cstdint>

namespace vek::host {

// Variables of a generated instance.
inline constexpr std::uint64_t default_variables = 10000;

// Clauses per 1000 variables: just below the satisfiability threshold of random 3-SAT,
// where the instances are hardest.
inline constexpr std::uint32_t default_density = 4200;

} // namespace vek::host
