/*
 * Turns the text of a count into a 64-bit integer without floating point. parse_count takes a
 * suffix off as a multiplier, reads the rest with read_decimal, scales it with whole_value and
 * words a refusal as an InputError. plain_whole_number is the strict form, which returns nullopt
 * instead of throwing.
 */
#include "host/options/count.hpp"

#include "host/errors/errors.hpp"
#include "host/options/decimal_number.hpp"

#include <charconv>

namespace vek::host {

std::uint64_t parse_count(std::string_view text, const std::string& option, std::uint64_t minimum,
                          std::uint64_t maximum) {
    std::string_view number = text;
    std::uint64_t multiplier = 1;
    if (!number.empty()) {
        switch (number.back()) {
        case 'k':
        case 'K':
            multiplier = 1'000;
            break;
        case 'M':
            multiplier = 1'000'000;
            break;
        case 'G':
            multiplier = 1'000'000'000;
            break;
        default:
            break;
        }
        // 2.5M leaves 2.5 and a multiplier of 1000000, which gives 2500000. A lone k leaves an
        // empty number, which read_decimal refuses.
        if (multiplier != 1) {
            number.remove_suffix(1);
        }
    }
    DecimalRefusal refusal = DecimalRefusal::not_a_number;
    std::optional<std::uint64_t> value;
    if (const auto decimal = read_decimal(number, &refusal)) {
        value = whole_value(*decimal, multiplier, maximum, &refusal);
    }
    if (!value) {
        if (refusal == DecimalRefusal::too_large) {
            throw InputError(
                option_refusal(option, text, "is too large", "at most " + std::to_string(maximum)));
        }
        if (refusal == DecimalRefusal::negative) {
            throw InputError(option_refusal(option, text, "is negative",
                                            "give a count of " + std::to_string(minimum) +
                                                " or more: " + count_forms));
        }
        throw InputError(option_refusal(
            option, text,
            refusal == DecimalRefusal::not_a_number ? "is not a count" : refusal_words(refusal),
            std::string("give ") + count_forms));
    }
    // whole_value has enforced the maximum but knows no minimum, so 0 with a minimum of 1 gets
    // this far.
    if (*value < minimum) {
        throw InputError(
            option_refusal(option, text, "is too small", "at least " + std::to_string(minimum)));
    }
    return *value;
}

std::optional<std::uint64_t> plain_whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so next != end refuses 12x; a value
    // beyond 64 bits sets ec.
    if (text.empty() || ec != std::errc() || next != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace vek::host
