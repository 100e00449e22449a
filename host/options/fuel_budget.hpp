// The fuel budget of a solve, as --fuel (and --fuel-a, --fuel-b) take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

// The largest budget: the fuel counter is a signed 64-bit word.
inline constexpr std::int64_t max_fuel_budget = INT64_MAX;

// What the help of every fuel option says of its value.
inline constexpr const char* fuel_forms =
    "a count (such as 1000000, 1e9, 2.5e8 or 250M), max (2^63 - 1) or default (the "
    "plug-in's own, 10000 for kelvane)";

// Takes the text of a fuel option and its name: "max" (max_fuel_budget), "default" (the
// plug-in's load value: nothing) or a count from 0 to max_fuel_budget in any form that
// parse_count takes (1e9, 2.5e8, 250M). Throws InputError naming the option otherwise.
std::optional<std::int64_t> parse_fuel_budget(std::string_view text,
                                              const std::string& option = "--fuel");

} // namespace vek::host
