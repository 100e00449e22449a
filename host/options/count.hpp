// Counts as people type them: fuel budgets, instances, variables, jobs, shards. One form
// for every count option of every command, exact or refused with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

// The forms a count takes, as the messages and the help name them.
inline constexpr const char* count_forms =
    "a whole number such as 250000, 2.5e8 or 1e9, or one with k, M or G (thousand, million, "
    "billion) such as 250k or 2.5M";

// Takes the text of a count option, its name (for the message) and the smallest and
// largest counts it takes. The text is digits with an optional decimal point and power
// of ten (2.5e8, 1E9) and an optional suffix k or K (10^3), M (10^6) or G (10^9); its
// value must be whole and within the bounds. Returns the count. Throws InputError
// naming the option, the text as typed, what is wrong (negative, not a whole number,
// too large, too small, not a count) and the accepted forms.
std::uint64_t parse_count(std::string_view text, const std::string& option, std::uint64_t minimum,
                          std::uint64_t maximum);

// Takes a text; returns the number when it is decimal digits alone (no sign, no blank),
// within 64 bits: the form of numbers written by programs (environment variables, shard
// and seed indices), which take nothing else.
std::optional<std::uint64_t> plain_whole_number(std::string_view text);

} // namespace vek::host
