// The accounting words of an instrumented library, the flush and the budget check.
//
// This file is compiled without the accounting pass: the flush and the check charge no
// fuel and add nothing to the signature. The thread-local pending counters use the
// initial-exec model, so every access the pass inserts is one %fs-relative load or store
// (after a GOT load of the offset) and never a __tls_get_addr call.
#include "runtime/accounting.hpp"

#include <cstdio>
#include <cstdlib>
#include <sys/single_threaded.h>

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

#if defined(VEK_PROFILE_BUILD)
// A profiling build notes the budget word before it exits (runtime/profile.cpp).
extern "C" void __vek_profile_exhausted(std::int64_t remaining);
#endif

namespace {

// Set by the first exhaustion in the process. Exit handlers may run instrumented code
// whose flush finds the budget exhausted again; that flush must neither print a second
// line nor call exit re-entrantly.
int exhaustion_started = 0;

// Takes nothing; called once the budget ran out. The first caller in the process prints
// the exhaustion line with the process-wide signature and exits with the fuel-exhausted
// status; any later caller (an exit handler's flush, another thread) returns.
void exhausted() {
    if (__atomic_exchange_n(&exhaustion_started, 1, __ATOMIC_RELAXED) != 0) {
        return;
    }
#if defined(VEK_PROFILE_BUILD)
    __vek_profile_exhausted(__atomic_load_n(&__fuel_remaining, __ATOMIC_RELAXED));
#endif
    std::printf(vek::names::exhaustion_line_format,
                __atomic_load_n(&__runtime_signature, __ATOMIC_RELAXED));
    std::exit(VEK_FUEL_EXHAUSTED_STATUS);
}

// Takes an amount > 0; subtracts it from the budget and returns true when the budget ran
// out. One plain x86-64 subtraction on memory, which no signal handler can split, with the
// signed "less" of its flags: exactly before < amount. Exact only while no other thread
// exists, which is when it is used: it skips the bus lock and the store-buffer drain of a
// locked instruction, which cost the solver's step more than all its block charges.
[[gnu::always_inline]] inline bool subtract_alone(std::int64_t amount) {
    bool ran_out = false;
    asm volatile("subq %[amount], %[budget]"
                 : [budget] "+m"(__fuel_remaining), "=@ccl"(ran_out)
                 : [amount] "r"(amount)
                 : "memory");
    return ran_out;
}

// Takes a value; XORs it into the process-wide signature with one plain instruction on
// memory. Exact only while no other thread exists, as above.
[[gnu::always_inline]] inline void fold_alone(std::uint64_t signature) {
    asm volatile("xorq %[signature], %[word]"
                 : [word] "+m"(__runtime_signature)
                 : [signature] "r"(signature)
                 : "memory");
}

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
    if (before < amount) [[unlikely]] {
        exhausted();
    }
}

// Moves this thread's pending fuel into the budget (only when positive) and then its
// pending signature into the process-wide signature (only when non-zero); afterwards
// both pending counters are 0, unless the budget ran out, in which case it does not
// return. Called by every instrumented function before its normal return.
//
// While the process has a single thread (the C library's own flag, which turns false
// before a second thread starts and never back), nothing else can change or read the
// process-wide words during the flush, so a plain read-modify-write instruction is
// indistinguishable from the relaxed atomic one and is used instead. Once a second
// thread exists every flush takes the atomic operations.
void __commit_tls() {
    const std::int64_t fuel = __thread_local_fuel_used;
    const std::uint64_t signature = __thread_local_runtime_signature;
#if defined(__x86_64__)
    if (__libc_single_threaded != 0) [[likely]] {
        if (fuel >= 1) {
            if (subtract_alone(fuel)) [[unlikely]] {
                exhausted();
            }
            __thread_local_fuel_used = 0;
        }
        if (signature != 0) {
            fold_alone(signature);
            __thread_local_runtime_signature = 0;
        }
        return;
    }
#endif
    if (fuel >= 1) {
        __check_fuel(fuel);
        __thread_local_fuel_used = 0;
    }
    if (signature != 0) {
        __atomic_fetch_xor(&__runtime_signature, signature, __ATOMIC_RELAXED);
        __thread_local_runtime_signature = 0;
    }
}

} // extern "C"
