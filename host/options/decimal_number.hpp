// Numbers as people type them, read exactly: digits with an optional fraction and power
// of ten (4200, 4.2, 2.5e8, 1E9), so that every kind of option value takes them alike and
// nothing is rounded through a double on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

// A decimal number held exactly: its value is significand * 10^exponent.
struct DecimalNumber {
    unsigned __int128 significand = 0; // at most 20 digits
    std::int64_t exponent = 0;
    bool has_point = false;    // written with a decimal point (4.2, 4.)
    bool has_exponent = false; // written with a power of ten (1e9)
};

// Why a decimal text is not the number asked for.
enum class DecimalRefusal {
    not_a_number,    // not digits [. digits] [e [+-] digits]
    negative,        // starts with a minus sign
    too_many_digits, // more than 20 significant digits
    not_whole,       // the value has a fraction
    too_large,       // beyond the largest value allowed
};

// Takes a text; returns the number it writes: one or more digits with an optional
// decimal point (and digits after it), then an optional e or E with an optional sign and
// digits. Trailing zeros of the significand move into the exponent, so 4200 and 4.20e3
// read alike. Returns the refusal for a negative number, more than 20 significant
// digits, or any other text (blanks included).
std::optional<DecimalNumber> read_decimal(std::string_view text, DecimalRefusal* refusal);

// Takes a number, a whole multiplier and a maximum; returns number * multiplier when it
// is whole and at most `maximum`, else the refusal (not_whole or too_large).
std::optional<std::uint64_t> whole_value(const DecimalNumber& number, std::uint64_t multiplier,
                                         std::uint64_t maximum, DecimalRefusal* refusal);

// The words of a refusal that apply to any option: "is not a number", "is negative",
// "has more than 20 significant digits", "is not a whole number", "is too large".
std::string refusal_words(DecimalRefusal refusal);

// The message for an option value: "--fuel '1e30' is too large: DETAIL".
std::string option_refusal(const std::string& option, std::string_view text,
                           const std::string& words, const std::string& detail);

} // namespace vek::host
