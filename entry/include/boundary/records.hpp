// The binary layout of the records that cross the plug-in boundary, as plain words: all
// 64-bit little-endian, 8-byte aligned. The types the code works with (DynArray in
// runtime/dyn_array.hpp, Challenge and Solution in challenges/satisfiability/challenge.hpp)
// check their layout against these records, and the boundary's prototypes name them only
// by the declarations at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vek {

// A growable array: three 64-bit words, in this order: capacity (element slots
// allocated), the address of the first element, length (elements in use). Its storage
// comes from the host allocator with size = capacity * sizeof(T) and alignment
// alignof(T). An array with capacity 0 holds no storage and its address is non-null,
// aligned and never read through.
template <class T>
struct ArrayRecord {
    std::uint64_t capacity;
    T* data;
    std::uint64_t length;
};
static_assert(sizeof(ArrayRecord<char>) == 24 && alignof(ArrayRecord<char>) == 8);
static_assert(offsetof(ArrayRecord<char>, capacity) == 0);
static_assert(offsetof(ArrayRecord<char>, data) == 8);
static_assert(offsetof(ArrayRecord<char>, length) == 16);

// One satisfiability instance: its clauses (arrays of literals: +v means variable v is
// true, -v that it is false, never 0), its 32-byte seed and its variable count.
struct ChallengeRecord {
    ArrayRecord<ArrayRecord<std::int32_t>> clauses;
    std::array<std::uint8_t, 32> seed;
    std::uint64_t num_variables;
};
static_assert(sizeof(ChallengeRecord) == 64 && alignof(ChallengeRecord) == 8);
static_assert(offsetof(ChallengeRecord, clauses) == 0);
static_assert(offsetof(ChallengeRecord, seed) == 24);
static_assert(offsetof(ChallengeRecord, num_variables) == 56);

// One answer: entry i is the value of variable i + 1 (0 false, 1 true).
struct SolutionRecord {
    ArrayRecord<std::uint8_t> assignment;
};
static_assert(sizeof(SolutionRecord) == 24 && offsetof(SolutionRecord, assignment) == 0);

// The types with these layouts, which the boundary's prototypes take by address.
template <class T>
class DynArray;
namespace satisfiability {
struct Challenge;
struct Solution;
} // namespace satisfiability

} // namespace vek
