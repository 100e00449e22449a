/*
 * Converts memory sizes between text and bytes, with one table of binary units serving both
 * directions. Parsing peels the suffix off the end of the text, reads the rest as a decimal and
 * scales it by a power of two; printing picks a unit from the same table. The table must stay
 * ordered from the largest unit down, because printing takes the first one that fits.
 */
#include "host/options/memory_size.hpp"

#include "host/errors/errors.hpp"
#include "host/options/decimal_number.hpp"

#include <cctype>
#include <cstdio>

namespace vek::host {

namespace {

struct Unit {
    char suffix;
    unsigned shift;
};

constexpr Unit units[] = {{'T', 40}, {'G', 30}, {'M', 20}, {'K', 10}};

} // namespace

std::uint64_t parse_memory_size(std::string_view text, const std::string& option) {
    const auto refuse = [&](const std::string& words) {
        return InputError(option_refusal(option, text, words,
                                         "give bytes with an optional K, M, G or T (binary "
                                         "units, as in 512M, 1.5G or 4G), or none"));
    };
    if (text == "none") {
        return 0;
    }
    std::string_view number = text;
    bool unit_letter = true; // a unit letter may end the number (none after a bare B)
    // Dropping iB leaves the unit letter in place for the loop below: 4GiB becomes 4G, then 4 with
    // a shift of 30.
    if (number.size() >= 3 && number.substr(number.size() - 2) == "iB") {
        number.remove_suffix(2);
    } else if (!number.empty() && number.back() == 'B') {
        number.remove_suffix(1);
        unit_letter = false; // 512B is bytes; 512MB is not a binary size
    }
    unsigned shift = 0;
    if (unit_letter && !number.empty()) {
        for (const Unit& unit : units) {
            if (std::toupper(static_cast<unsigned char>(number.back())) == unit.suffix) {
                shift = unit.shift;
                number.remove_suffix(1);
                break;
            }
        }
    }
    DecimalRefusal refusal = DecimalRefusal::not_a_number;
    const auto decimal = read_decimal(number, &refusal);
    if (!decimal) {
        throw refuse(refusal == DecimalRefusal::not_a_number ? "is not a size"
                                                             : refusal_words(refusal));
    }
    // The scaling happens on the decimal, before the whole-number test, so a fraction is fine when
    // the product is whole: 1.5G is 1.5 * 2^30 = 1610612736.
    const auto bytes = whole_value(*decimal, std::uint64_t{1} << shift, UINT64_MAX, &refusal);
    if (!bytes) {
        if (refusal == DecimalRefusal::too_large) {
            throw InputError(option + " '" + std::string(text) + "' is beyond 2^64 bytes");
        }
        throw refuse("is not a whole number of bytes");
    }
    return *bytes;
}

std::string memory_size_text(std::uint64_t bytes) {
    for (const Unit& unit : units) {
        const std::uint64_t one = std::uint64_t{1} << unit.shift;
        if (bytes >= one) {
            char text[64];
            if (bytes % one == 0) {
                std::snprintf(text, sizeof text, "%llu %ciB",
                              static_cast<unsigned long long>(bytes / one), unit.suffix);
            } else {
                // One decimal place, rounded after the unit is chosen: 1610612736 gives 1.5 GiB,
                // while one byte short of 1 GiB gives 1024.0 MiB.
                std::snprintf(text, sizeof text, "%.1f %ciB",
                              static_cast<double>(bytes) / static_cast<double>(one), unit.suffix);
            }
            return text;
        }
    }
    return std::to_string(bytes) + " bytes";
}

} // namespace vek::host
