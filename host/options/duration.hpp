// Durations in seconds, as --timeout takes them.
#pragma once

#include <string>
#include <string_view>

namespace vek::host {

// Takes the text of a duration option and its name: seconds, a decimal number (2.5,
// 60, 2.5e6) that is finite and 0 or more (0: no limit). Returns the seconds. Throws
// InputError naming the option and the text otherwise (negative, nan, inf, beyond the
// range of a double, a unit, or not a number).
double parse_duration(std::string_view text, const std::string& option = "--timeout");

} // namespace vek::host
