/*
 * Screens numeric option text, either through a CLI11 validator that returns its complaint or a
 * parser that throws InputError.
 */
#include "host/cli/option_values.hpp"

#include "host/errors/errors.hpp"

#include <charconv>
#include <cmath>

namespace vek::host {

CLI::Validator non_negative_number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const std::size_t first = text.find_first_not_of(" \t");
            if (first != std::string::npos && text[first] == '-') {
                return "'" + text + "' is negative; give a whole number, 0 or more";
            }
            // An empty string means accepted in CLI11; text such as "abc" passes here and is left
            // to the conversion.
            return {};
        },
        "NONNEGATIVE");
}

double parse_timeout(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data(), end, seconds);
    // from_chars stops at the first character it cannot use, so "5s" yields 5 and only `next !=
    // end` refuses it.
    if (text.empty() || ec != std::errc() || next != end || !std::isfinite(seconds) ||
        seconds < 0) {
        throw InputError("--timeout '" + text +
                         "' must be a finite number of seconds, 0 or more (0: no limit)");
    }
    return seconds;
}

} // namespace vek::host
