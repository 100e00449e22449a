// How the host writes numbers for machines and people: doubles in their shortest form
// that reads back to the same value, and large counts such as fuel budgets as 1e8.
#pragma once

#include <cstdint>
#include <string>

namespace vek::host {

// Takes a finite double; returns the shortest decimal text that parses back to exactly
// the same double (std::to_chars without a precision), e.g. 0.1, 4.26, 11056057068.
std::string shortest_text(double value);

// Takes a count; from 100000 up, returns it as mantissa and power of ten when that is
// exact and shorter than the digits (100000000 is "1e8", 2500000 is "2.5e6"); otherwise
// its digits (10000, 1234567).
std::string readable_count(std::int64_t value);

} // namespace vek::host
