// Checks of command-line values that every vek command shares, so that one option means
// the same thing and is refused with the same words wherever it appears.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vek::host {

// A validator for options that hold an unsigned number (sizes, counts, jobs). The
// conversion to an unsigned type would wrap "-5" to 2^64 - 5 or refuse it without a
// reason; this refuses any value that starts with a minus sign, naming the option and
// the text as typed.
CLI::Validator non_negative_number();

// Takes the text of --timeout: seconds, a decimal number that is finite and 0 or more
// (0: no limit). Returns the seconds. Throws InputError naming the text otherwise
// (negative, nan, inf, beyond the range of a double, or not a number).
double parse_timeout(const std::string& text);

} // namespace vek::host
