// The fuel, signature and memory counters that every instrumented library carries.
//
// Each library built with the accounting pass defines these words once (accounting.cpp)
// and exports the five process-wide ones by name; the host writes the budget before a
// call and reads every word afterwards. The pass adds each basic block's cost and
// constant to the two thread-local pending counters, writes its register-held running
// charges into them before every call, and calls __commit_tls before every normal return.
#pragma once

#include "entry/include/boundary/names.hpp"

#include <cstdint>

// The load value of __runtime_signature: fixed at build time, non-zero.
#define VEK_SIGNATURE_LOAD_VALUE 0x5a17c0debb6e4d21ULL

// The budget a host gets when it never writes __fuel_remaining.
#define VEK_FUEL_LOAD_VALUE 10000

// The exit status of a process whose budget ran out.
#define VEK_FUEL_EXHAUSTED_STATUS (::vek::names::fuel_exhausted_status)

namespace vek::accounting {

inline constexpr std::uint64_t signature_load_value = VEK_SIGNATURE_LOAD_VALUE;
inline constexpr std::int64_t fuel_load_value = VEK_FUEL_LOAD_VALUE;
inline constexpr int fuel_exhausted_status = VEK_FUEL_EXHAUSTED_STATUS;

} // namespace vek::accounting

extern "C" {

// Process-wide words, read and written by the host, changed by the library only with
// relaxed atomic read-modify-write operations (or, while the process has one thread, a
// single plain read-modify-write instruction, which no one can then observe apart).
extern std::int64_t __fuel_remaining;
extern std::uint64_t __runtime_signature;
extern std::int64_t __curr_memory_usage;
extern std::int64_t __total_memory_usage;
extern std::int64_t __max_memory_usage;

// Moves this thread's pending fuel and signature into the process-wide words; ends the
// process when the fuel runs out. Not instrumented.
void __commit_tls();

// Takes an amount > 0; subtracts it from the budget and returns only when the budget was
// not exhausted. Not instrumented.
void __check_fuel(std::int64_t amount);
}
