// The accounting words of an instrumented library, the flush and the budget check.
//
// This file is compiled without the accounting pass: the flush and the check charge no
// fuel and add nothing to the signature. The thread-local pending counters use the
// initial-exec model, so every access the pass inserts is one %fs-relative load or store
// (after a GOT load of the offset) and never a __tls_get_addr call.
#include "runtime/accounting.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" {

// Process-wide words, exported by name. The budget and the signature live in initialised
// data, the memory counters in zero-initialised data.
__attribute__((visibility("default"), aligned(8))) std::int64_t __fuel_remaining =
    VEK_FUEL_LOAD_VALUE;
__attribute__((visibility("default"), aligned(8))) std::uint64_t __runtime_signature =
    VEK_SIGNATURE_LOAD_VALUE;
__attribute__((visibility("default"), aligned(8))) std::int64_t __curr_memory_usage = 0;
__attribute__((visibility("default"), aligned(8))) std::int64_t __total_memory_usage = 0;
__attribute__((visibility("default"), aligned(8))) std::int64_t __max_memory_usage = 0;

// Per-thread pending charges, 0 in every new thread; the pass adds to them directly.
__attribute__((tls_model("initial-exec"),
               aligned(8))) constinit thread_local std::int64_t __thread_local_fuel_used = 0;
__attribute__((tls_model("initial-exec"),
               aligned(8))) constinit thread_local std::uint64_t __thread_local_runtime_signature =
    0;

} // extern "C"

namespace {

// Set by the first exhaustion in the process. Exit handlers may run instrumented code
// whose flush finds the budget exhausted again; that flush must neither print a second
// line nor call exit re-entrantly.
int exhaustion_started = 0;

} // namespace

extern "C" {

// Takes an amount > 0. Subtracts it from the budget (relaxed). The budget is exhausted
// when the value before the subtraction is less than the amount (signed): this is exact
// for every value the host may have written, including 2^63 and above, which read as
// negative, where testing the wrapped result would let the run go on. On exhaustion the
// first caller in the process prints the exhaustion line with the process-wide signature
// and exits with the fuel-exhausted status; any later caller (an exit handler's flush,
// another thread) returns.
void __check_fuel(std::int64_t amount) {
    const std::int64_t before = __atomic_fetch_sub(&__fuel_remaining, amount, __ATOMIC_RELAXED);
    if (before >= amount) [[likely]] {
        return;
    }
    if (__atomic_exchange_n(&exhaustion_started, 1, __ATOMIC_RELAXED) != 0) {
        return;
    }
    std::printf(vek::names::exhaustion_line_format,
                __atomic_load_n(&__runtime_signature, __ATOMIC_RELAXED));
    std::exit(VEK_FUEL_EXHAUSTED_STATUS);
}

// Moves this thread's pending fuel into the budget (only when positive) and then its
// pending signature into the process-wide signature (only when non-zero); afterwards
// both pending counters are 0, unless the budget ran out, in which case it does not
// return. Called by every instrumented function before its normal return.
void __commit_tls() {
    const std::int64_t fuel = __thread_local_fuel_used;
    if (fuel >= 1) {
        __check_fuel(fuel);
        __thread_local_fuel_used = 0;
    }
    const std::uint64_t signature = __thread_local_runtime_signature;
    if (signature != 0) {
        __atomic_fetch_xor(&__runtime_signature, signature, __ATOMIC_RELAXED);
        __thread_local_runtime_signature = 0;
    }
}

} // extern "C"
