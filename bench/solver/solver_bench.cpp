// Speed and memory of the kelvane solver on generated instances at density 4200:
// flips per second in process and through the shipped plug-in, the time from entry to
// the first search step, and the working state's peak memory. (The accounting's cost,
// plain build against instrumented, is bench/runtime/interleaved_solve's to measure.)
#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/mod.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "bench/support/peak_host.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/core/plugin.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

using namespace vek;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t density = 4200;

const satisfiability::Challenge& instance(std::uint64_t n) {
    static std::map<std::uint64_t, std::unique_ptr<satisfiability::Challenge>> cache;
    auto& slot = cache[n];
    if (!slot) {
        satisfiability::Seed seed{};
        seed[0] = 42;
        slot = std::make_unique<satisfiability::Challenge>(
            satisfiability::generate_instance(seed, {n, density}));
    }
    return *slot;
}

// Flips of the full solve of instance(n), measured in process and reused by the plug-in
// benchmarks, which cannot count them.
std::map<std::uint64_t, std::uint64_t>& solve_flips() {
    static std::map<std::uint64_t, std::uint64_t> flips;
    return flips;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The search loop of a whole solve, in process; setup is not timed.
void BM_SearchInProcess(benchmark::State& st) {
    const std::uint64_t n = static_cast<std::uint64_t>(st.range(0));
    const satisfiability::Challenge& challenge = instance(n);
    std::uint64_t flips = 0;
    double seconds = 0;
    for (auto _ : st) {
        kelvane::prepare_search(challenge, [&](auto& s, double ratio) {
            const Clock::time_point start = Clock::now();
            const kelvane::SearchOutcome outcome =
                kelvane::run_search(s, kelvane::max_flips(ratio, n));
            const double elapsed = seconds_since(start);
            st.SetIterationTime(elapsed);
            seconds += elapsed;
            flips += outcome.flips;
            solve_flips()[n] = outcome.flips;
            st.counters["satisfied"] = outcome.satisfied ? 1 : 0;
        });
    }
    st.counters["flips"] = static_cast<double>(flips / st.iterations());
    st.counters["flips_per_s"] = static_cast<double>(flips) / seconds;
}

// Entry to the first search step, in process: baseline, simplification, occurrence
// lists, initial assignment, counts and the unsatisfied list.
void BM_SetupInProcess(benchmark::State& st) {
    const std::uint64_t n = static_cast<std::uint64_t>(st.range(0));
    const satisfiability::Challenge& challenge = instance(n);
    const std::uint64_t live = bench::host_live_bytes();
    std::uint64_t working = 0;
    for (auto _ : st) {
        bench::reset_host_peak();
        const Clock::time_point start = Clock::now();
        {
            satisfiability::Solution baseline{DynArray<std::uint8_t>::zeroed(n)};
            benchmark::DoNotOptimize(baseline.assignment.data());
        }
        kelvane::prepare_search(challenge, [&](auto& s, double) {
            st.SetIterationTime(seconds_since(start));
            benchmark::DoNotOptimize(s.unsat_size);
            // Everything the search holds exists now; nothing is allocated after.
            working = bench::host_peak_bytes() - live;
        });
    }
    st.counters["clauses"] = static_cast<double>(challenge.clauses.size());
    st.counters["peak_bytes_per_clause"] =
        static_cast<double>(working) / static_cast<double>(challenge.clauses.size());
}

// A whole solve through a plug-in; flips per second use the in-process flip count of the
// same solve (the decisions are identical) over the whole entry_point time.
void plugin_solve(benchmark::State& st, const char* path) {
    const std::uint64_t n = static_cast<std::uint64_t>(st.range(0));
    const satisfiability::Challenge& challenge = instance(n);
    host::Plugin plugin(path);
    *plugin.counters().fuel_remaining = INT64_MAX;
    std::uint64_t reports = 0;
    double seconds = 0;
    const std::uint64_t live = bench::host_live_bytes();
    bench::reset_host_peak();
    for (auto _ : st) {
        const Clock::time_point start = Clock::now();
        const host::CallResult result = host::call_entry_point(plugin, challenge, std::nullopt);
        const double elapsed = seconds_since(start);
        st.SetIterationTime(elapsed);
        seconds += elapsed;
        reports = result.reports.size();
    }
    const auto known = solve_flips().find(n);
    if (known != solve_flips().end()) {
        st.counters["flips_per_s"] = static_cast<double>(known->second * st.iterations()) / seconds;
    }
    st.counters["reports"] = static_cast<double>(reports);
    st.counters["host_peak_bytes_per_clause"] =
        static_cast<double>(bench::host_peak_bytes() - live) /
        static_cast<double>(challenge.clauses.size());
    if (plugin.counters().max_memory_usage != nullptr) {
        st.counters["plugin_max_memory_bytes_per_clause"] =
            static_cast<double>(*plugin.counters().max_memory_usage) /
            static_cast<double>(challenge.clauses.size());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    st.counters["process_max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SolveInstrumentedPlugin(benchmark::State& st) {
    plugin_solve(st, VEK_PLUGIN_PATH);
}

// The fixed-size part of a step: a long search on a small instance, where everything
// stays in the first cache levels.
void BM_StepsSmall(benchmark::State& st) {
    satisfiability::Seed seed{};
    seed[0] = 7;
    const satisfiability::Challenge challenge =
        satisfiability::generate_instance(seed, {2000, 4500});
    kelvane::prepare_search(challenge, [&](auto& s, double) {
        std::uint64_t flips = 0;
        for (auto _ : st) {
            flips += kelvane::run_search(s, 100000).flips;
        }
        st.counters["flips_per_s"] =
            benchmark::Counter(static_cast<double>(flips), benchmark::Counter::kIsRate);
    });
}

// The first 2 million steps of the solve of instance(n): a quicker gauge of the same
// loop (the early steps, with more unsatisfied clauses, are somewhat cheaper).
void BM_FirstSteps(benchmark::State& st) {
    const std::uint64_t n = static_cast<std::uint64_t>(st.range(0));
    const satisfiability::Challenge& challenge = instance(n);
    std::uint64_t flips = 0;
    double seconds = 0;
    for (auto _ : st) {
        kelvane::prepare_search(challenge, [&](auto& s, double) {
            const Clock::time_point start = Clock::now();
            flips += kelvane::run_search(s, 2000000).flips;
            const double elapsed = seconds_since(start);
            st.SetIterationTime(elapsed);
            seconds += elapsed;
        });
    }
    st.counters["flips_per_s"] = static_cast<double>(flips) / seconds;
}

} // namespace

BENCHMARK(BM_FirstSteps)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepsSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupInProcess)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchInProcess)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveInstrumentedPlugin)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
