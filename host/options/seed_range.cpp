/*
 * Splits the text at its first ".." and accepts it only when both ends are plain whole numbers in
 * order.
 */
#include "host/options/seed_range.hpp"

#include "host/errors/errors.hpp"
#include "host/options/count.hpp"

#include <string_view>

namespace vek::host {

SeedRange parse_seed_range(const std::string& text) {
    const std::size_t dots = text.find("..");
    const std::string_view whole(text);
    const auto first = plain_whole_number(whole.substr(0, dots));
    // Without dots, substr(0, npos) above took the whole text, and that one index serves as both
    // ends: 7 gives 7..7.
    const auto last =
        dots == std::string::npos ? first : plain_whole_number(whole.substr(dots + 2));
    if (!first || !last || *first > *last) {
        throw InputError("--seeds '" + text +
                         "' must be an inclusive index range A..B with A <= B (0..39 is 40 "
                         "instances), or one index");
    }
    return SeedRange{*first, *last};
}

} // namespace vek::host
