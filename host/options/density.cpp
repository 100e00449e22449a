/*
 * Converts typed clause densities to whole clauses per 1000 variables, one at a time or as a
 * sorted list. Single densities, list items and the parts of a range all go through one_density,
 * which reads with read_decimal and scales with whole_value. parse_density_list splits at commas,
 * then at colons, and expands the ranges. Refusals are thrown as an InputError that quotes the
 * whole text.
 */
#include "host/options/density.hpp"

#include "host/errors/errors.hpp"
#include "host/options/decimal_number.hpp"

#include <algorithm>

namespace vek::host {

namespace {

// Takes one density of a text (the whole text, for the message); returns it or throws.
std::uint32_t one_density(std::string_view item, std::string_view text, const std::string& option) {
    DecimalRefusal refusal = DecimalRefusal::not_a_number;
    auto decimal = read_decimal(item, &refusal);
    // 4e3 reads well as a number, but a density takes no power of ten, so it is turned into a
    // refusal here.
    if (decimal && decimal->has_exponent) {
        decimal.reset();
        refusal = DecimalRefusal::not_a_number;
    }
    std::optional<std::uint64_t> value;
    if (decimal) {
        // The point alone picks the unit: 4.2 becomes 42 * 1000 / 10 = 4200, while 4 without a
        // point stays 4. 4.2605 does not divide evenly and is refused as not whole.
        value = whole_value(*decimal, decimal->has_point ? 1000 : 1, UINT32_MAX, &refusal);
    }
    if (value) {
        return static_cast<std::uint32_t>(*value);
    }
    // Singles out the faulty item only when it is part of a longer text.
    const std::string quoted = item == text ? "" : " ('" + std::string(item) + "')";
    const std::string words = refusal == DecimalRefusal::not_whole
                                  ? "names a fraction of a clause per 1000 variables" + quoted
                              : refusal == DecimalRefusal::not_a_number
                                  ? "is not a density" + quoted
                                  : refusal_words(refusal) + quoted;
    throw InputError(option_refusal(option, text, words, std::string("give ") + density_forms));
}

} // namespace

std::uint32_t parse_density(std::string_view text, const std::string& option) {
    return one_density(text, text, option);
}

std::vector<std::uint32_t> parse_density_list(std::string_view text, const std::string& option) {
    const auto refuse = [&](const std::string& words, const std::string& detail) {
        return InputError(option_refusal(option, text, words, detail));
    };
    const std::string forms =
        "give densities separated by commas (3000,4000,4260), or a range FIRST:LAST:STEP "
        "(3000:5000:100, or 4.0:4.5:0.1 in clauses per variable)";
    std::vector<std::uint32_t> densities;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Catches an empty text, two commas in a row and a comma at the end.
        if (item.empty()) {
            throw refuse("has an empty item", forms);
        }
        std::string_view parts[3];
        std::size_t count = 0;
        for (std::size_t from = 0;; ++count) {
            const std::size_t colon = item.find(':', from);
            // Tested before parts is written, so a fourth part cannot land outside the array.
            if (count == 3) {
                throw refuse("has a range with more than three parts ('" + std::string(item) + "')",
                             forms);
            }
            parts[count] = item.substr(
                from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
            if (colon == std::string_view::npos) {
                ++count;
                break;
            }
            from = colon + 1;
        }
        if (count == 1) {
            densities.push_back(one_density(item, text, option));
        } else if (count != 3) {
            throw refuse("has a range without its step ('" + std::string(item) + "')", forms);
        } else {
            // Held in 64 bits so that d += step can pass UINT32_MAX without wrapping, which would
            // keep the loop below from ending.
            const std::uint64_t first = one_density(parts[0], text, option);
            const std::uint64_t last = one_density(parts[1], text, option);
            const std::uint64_t step = one_density(parts[2], text, option);
            if (first > last || step == 0) {
                throw refuse("is not a range FIRST:LAST:STEP with FIRST <= LAST and STEP > 0" +
                                 (item == text ? "" : " ('" + std::string(item) + "')"),
                             forms);
            }
            // A range names (last - first) / step + 1 densities: 0:9999:1 names 10000 and passes,
            // 0:10000:1 is refused before any is added.
            if ((last - first) / step >= max_densities) {
                throw refuse("names more than " + std::to_string(max_densities) + " densities",
                             forms);
            }
            for (std::uint64_t d = first; d <= last; d += step) {
                densities.push_back(static_cast<std::uint32_t>(d));
            }
        }
        // Each range was checked alone; this limits the items together.
        if (densities.size() > max_densities) {
            throw refuse("names more than " + std::to_string(max_densities) + " densities", forms);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    std::sort(densities.begin(), densities.end());
    // Sorting puts equal values side by side, so 4.2,4200 is found as 4200 twice, and so are
    // overlapping ranges.
    const auto twice = std::adjacent_find(densities.begin(), densities.end());
    if (twice != densities.end()) {
        throw refuse("names the density " + std::to_string(*twice) + " twice",
                     "give each density once (4.2 and 4200 are the same)");
    }
    return densities;
}

} // namespace vek::host
