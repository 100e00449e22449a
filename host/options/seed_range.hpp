// Ranges of instance indices, as --seeds takes them: "A..B" or one index.
#pragma once

#include <cstdint>
#include <string>

namespace vek::host {

// An inclusive range of instance indices, "A..B".
struct SeedRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Takes "A..B" (decimal digits, A <= B) or a single index "A". Throws InputError naming
// --seeds otherwise.
SeedRange parse_seed_range(const std::string& text);

} // namespace vek::host
