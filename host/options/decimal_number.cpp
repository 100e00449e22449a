/*
 * Reads a typed decimal into an integer significand and a power of ten, then turns that into a
 * 64-bit whole number. read_decimal checks the form, and whole_value applies a multiplier and the
 * exponent in 128-bit arithmetic. Both return nullopt on failure with the reason in refusal, which
 * they leave untouched on success. The last two functions word that reason for a message.
 */
#include "host/options/decimal_number.hpp"

#include <cassert>

namespace vek::host {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Exponents beyond this are kept as this (sign kept): no significand survives a power of
// ten this large or small as a whole number of 64 bits, so the refusal is the same and
// nothing overflows.
constexpr std::int64_t exponent_bound = 100000;

// Enough for every 64-bit value written out in full (2^64 - 1 has 20 digits), and small
// enough that the significand times any multiplier fits 128 bits.
constexpr std::size_t max_significant_digits = 20;

} // namespace

std::optional<DecimalNumber> read_decimal(std::string_view text, DecimalRefusal* refusal) {
    assert(refusal != nullptr);
    const auto refuse = [&](DecimalRefusal why) -> std::optional<DecimalNumber> {
        *refusal = why;
        return std::nullopt;
    };
    const std::size_t first_mark = text.find_first_not_of(" \t");
    if (first_mark != std::string_view::npos && text[first_mark] == '-') {
        return refuse(DecimalRefusal::negative); // as typed, blanks before it or not
    }
    DecimalNumber number;
    std::string digits; // every digit before the exponent, in order
    std::int64_t fraction_digits = 0;
    std::size_t i = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        digits += text[i];
    }
    const bool integer_part = !digits.empty();
    if (i < text.size() && text[i] == '.') {
        number.has_point = true;
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            digits += text[i];
            ++fraction_digits;
        }
    }
    // A lone point has no digit on either side and is refused, while 4. and .5 both pass.
    if (digits.empty() || (!integer_part && fraction_digits == 0)) {
        return refuse(DecimalRefusal::not_a_number);
    }
    std::int64_t power = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        number.has_exponent = true;
        bool minus = false;
        if (++i < text.size() && (text[i] == '+' || text[i] == '-')) {
            minus = text[i] == '-';
            ++i;
        }
        const std::size_t first = i;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // Past the bound, digits are still consumed but no longer added: power stays below
            // 1000000, and i can still reach the end of the text.
            if (power < exponent_bound) {
                power = power * 10 + (text[i] - '0');
            }
        }
        if (i == first) {
            return refuse(DecimalRefusal::not_a_number);
        }
        power = minus ? -power : power;
    }
    if (i != text.size()) {
        return refuse(DecimalRefusal::not_a_number);
    }
    const std::size_t first = digits.find_first_not_of('0');
    // Zero has no nonzero digit to count from, so it keeps significand and exponent 0 whatever
    // power was typed.
    if (first == std::string::npos) {
        return number; // zero
    }
    const std::size_t last = digits.find_last_not_of('0');
    // Zeros on the outside do not count: a 1 followed by 30 zeros has one significant digit.
    if (last - first + 1 > max_significant_digits) {
        return refuse(DecimalRefusal::too_many_digits);
    }
    for (std::size_t k = first; k <= last; ++k) {
        number.significand = number.significand * 10 + static_cast<std::uint64_t>(digits[k] - '0');
    }
    // For 4.20e3 the digits are 420, with power 3, two fraction digits and one trailing zero: 3 -
    // 2 + 1 = 2, so the value is 42 * 10^2.
    number.exponent = power - fraction_digits + static_cast<std::int64_t>(digits.size() - 1 - last);
    return number;
}

std::optional<std::uint64_t> whole_value(const DecimalNumber& number, std::uint64_t multiplier,
                                         std::uint64_t maximum, DecimalRefusal* refusal) {
    assert(refusal != nullptr && multiplier > 0);
    using Wide = unsigned __int128;
    // Multiplying first lets the multiplier absorb a fraction: 2.5 times 1000 is 25 * 1000 =
    // 25000, then divided by 10 is 2500.
    Wide value = number.significand * multiplier;
    if (value == 0) {
        return 0;
    }
    if (number.exponent < 0) {
        // value is not zero here, so the divisions soon meet a nonzero last digit, however
        // negative the exponent is.
        for (std::int64_t k = number.exponent; k < 0; ++k) {
            if (value % 10 != 0) {
                *refusal = DecimalRefusal::not_whole;
                return std::nullopt;
            }
            value /= 10;
        }
    } else {
        for (std::int64_t k = 0; k < number.exponent; ++k) {
            value *= 10;
            // Leaving at the first product above maximum keeps value within 128 bits and cuts a
            // huge exponent short.
            if (value > maximum) {
                break;
            }
        }
    }
    if (value > maximum) {
        *refusal = DecimalRefusal::too_large;
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

std::string refusal_words(DecimalRefusal refusal) {
    switch (refusal) {
    case DecimalRefusal::not_a_number:
        return "is not a number";
    case DecimalRefusal::negative:
        return "is negative";
    case DecimalRefusal::too_many_digits:
        return "has more than 20 significant digits";
    case DecimalRefusal::not_whole:
        return "is not a whole number";
    case DecimalRefusal::too_large:
        return "is too large";
    }
    return "is not a number";
}

std::string option_refusal(const std::string& option, std::string_view text,
                           const std::string& words, const std::string& detail) {
    return option + " '" + std::string(text) + "' " + words + ": " + detail;
}

} // namespace vek::host
