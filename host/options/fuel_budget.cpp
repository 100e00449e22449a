/*
 * Matches the two keywords exactly, then hands every other text to parse_count with the range 0 to
 * max_fuel_budget.
 */
#include "host/options/fuel_budget.hpp"

#include "host/errors/errors.hpp"
#include "host/options/count.hpp"

namespace vek::host {

std::optional<std::int64_t> parse_fuel_budget(std::string_view text, const std::string& option) {
    if (text == "max") {
        return max_fuel_budget;
    }
    if (text == "default") {
        return std::nullopt;
    }
    try {
        return static_cast<std::int64_t>(
            parse_count(text, option, 0, static_cast<std::uint64_t>(max_fuel_budget)));
    } catch (const InputError& e) {
        // The keywords are matched here, so they are added to parse_count's list of accepted
        // forms.
        throw InputError(std::string(e.what()) +
                         "; or max (2^63 - 1) or default (the plug-in's own)");
    }
}

} // namespace vek::host
