// The values that cross the plug-in boundary besides the challenge records (records.hpp):
// error values and the hyperparameters record.
#pragma once

#include "entry/include/boundary/records.hpp"

#include <cstdint>
#include <string_view>

namespace vek {

// An error value is the address of an array record (ArrayRecord<char>) holding a UTF-8
// message. The record has size 24 and alignment 8, the message bytes size = capacity and
// alignment 1; both come from the host allocator, and whoever owns the value releases
// both. Code that reads or builds one includes runtime/dyn_array.hpp.
using ErrorValue = DynArray<char>;

// Returns a new error value holding a copy of the message.
ErrorValue* make_error(std::string_view message);

// Releases an error value and its message; null is allowed and ignored.
void release_error(ErrorValue* error) noexcept;

// The optional hyperparameters text: {capacity, address, length}. Capacity 2^63 marks
// the text as absent; capacity 0 means it owns no storage; otherwise its storage has
// size = capacity and alignment 1.
struct HyperparametersRecord {
    std::uint64_t capacity;
    const char* data;
    std::uint64_t length;
};
static_assert(sizeof(HyperparametersRecord) == 24);

inline constexpr std::uint64_t hyperparameters_absent = std::uint64_t{1} << 63;

} // namespace vek
