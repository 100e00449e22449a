// Clause densities as people type them: clauses per 1000 variables (4200) or clauses per
// variable (4.2), one density, a list or a range of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// What the help of every density option says of its value.
inline constexpr const char* density_forms =
    "clauses per 1000 variables as a whole number (4200), or clauses per variable with a "
    "decimal point (4.2, at most 3 decimals)";

// Takes the text of a density option and its name: a whole number, the clauses per 1000
// variables (4260), or a number with a decimal point, the clauses per variable (4.26,
// 4.0), which must be a whole number of clauses per 1000 variables (4.2605 is not). No
// power of ten, no suffix. Returns the clauses per 1000 variables. Throws InputError
// naming the option, the text and the forms otherwise, or beyond 2^32 - 1.
std::uint32_t parse_density(std::string_view text, const std::string& option);

// The most densities one list names.
inline constexpr std::size_t max_densities = 10000;

// Takes the text of a density list option and its name: comma-separated items, each one
// density (as parse_density takes it) or a range FIRST:LAST:STEP of them (FIRST <= LAST,
// STEP > 0; LAST is included when it lies on the grid), in either form (3000:5000:100,
// 4.0:4.5:0.1). Returns the densities in increasing order. Throws InputError for a bad
// item, a density named twice, or more than max_densities.
std::vector<std::uint32_t> parse_density_list(std::string_view text, const std::string& option);

} // namespace vek::host
