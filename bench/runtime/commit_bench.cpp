// The flush at a normal return: with charges pending (two atomic read-modify-write
// operations on the shared words) and with nothing pending (two thread-local tests).
#include "runtime/accounting.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

extern "C" {
// The pending counters of the accounting runtime linked into this program.
extern __thread std::int64_t __thread_local_fuel_used;
extern __thread std::uint64_t __thread_local_runtime_signature;
}

namespace {

void commit_with_pending_charges(benchmark::State& state) {
    __fuel_remaining = INT64_MAX;
    for (auto _ : state) {
        __thread_local_fuel_used = 5;
        __thread_local_runtime_signature ^= 0x9e3779b97f4a7c15ULL;
        __commit_tls();
    }
    benchmark::DoNotOptimize(__runtime_signature);
}
BENCHMARK(commit_with_pending_charges);

void commit_with_nothing_pending(benchmark::State& state) {
    __fuel_remaining = INT64_MAX;
    for (auto _ : state) {
        __commit_tls();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(commit_with_nothing_pending);

} // namespace
