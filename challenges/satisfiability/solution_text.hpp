// The text form of a Solution: Base64 (standard alphabet, with padding) of the zlib
// compression of its binary serialization, which is the assignment's length as a
// little-endian unsigned 64-bit integer followed by one byte per variable, 0 or 1.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "challenges/satisfiability/text_form_error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::satisfiability {

// Takes an assignment of `length` bytes, each 0 or 1; returns its text form.
std::string write_solution_text(const std::uint8_t* assignment, std::uint64_t length);
std::string write_solution_text(const Solution& solution);

// Takes a text form; returns the Solution (storage from the host allocator). Throws
// TextFormError with a one-line message saying that a Base64-encoded, compressed,
// binary-serialized Solution was expected, for bad Base64, bad compressed data, a length
// that disagrees with the data or an entry other than 0 and 1.
Solution read_solution_text(std::string_view text);

// Takes a text form; returns the entry count it declares, read from its first bytes alone
// (the first 8 inflated bytes), so that a small text declaring a huge assignment can be
// judged before anything is inflated; nothing when its start is not Base64 of a zlib
// stream (read_solution_text then says what is wrong).
std::optional<std::uint64_t> declared_solution_length(std::string_view text);

} // namespace vek::satisfiability
