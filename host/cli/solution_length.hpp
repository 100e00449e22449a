// The length that a Solution text declares, read from its first bytes alone: the text is
// Base64 of a zlib stream whose first 8 inflated bytes are the entry count, so that a
// small text declaring a huge assignment is judged before anything is inflated.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::host {

// Takes a Solution text; returns the entry count it declares, or nothing when its start
// is not Base64 of a zlib stream (the full reader then says what is wrong).
std::optional<std::uint64_t> declared_solution_length(std::string_view text);

} // namespace vek::host
