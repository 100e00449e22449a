/*
 * Parses a number of seconds with from_chars, refusing whatever is not fully consumed, finite and
 * non-negative.
 */
#include "host/options/duration.hpp"

#include "host/errors/errors.hpp"

#include <charconv>
#include <cmath>

namespace vek::host {

double parse_duration(std::string_view text, const std::string& option) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data(), end, seconds);
    // from_chars itself accepts inf and nan, hence the isfinite test; next != end refuses a unit
    // as in 5s.
    if (text.empty() || ec != std::errc() || next != end || !std::isfinite(seconds) ||
        seconds < 0) {
        throw InputError(option + " '" + std::string(text) +
                         "' must be a finite number of seconds, 0 or more (0: no limit)");
    }
    return seconds;
}

} // namespace vek::host
