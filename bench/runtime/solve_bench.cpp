// The accounting's cost on the solver's search: one solve of a generated instance with
// the instrumented plug-in and with the plain build, both loaded in this process, as
// search steps (flips) per second.
#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using vek::satisfiability::Challenge;

constexpr std::uint64_t num_variables = 100'000;
constexpr std::uint32_t density = 4200;

const Challenge& instance() {
    static const Challenge* challenge = [] {
        vek::satisfiability::Seed seed{};
        seed[0] = 42;
        return new Challenge(
            vek::satisfiability::generate_instance(seed, {num_variables, density}));
    }();
    return *challenge;
}

// The number of steps a solve of the instance takes, from the solver's own code linked
// into this program; both plug-ins take exactly these steps.
std::uint64_t flips_per_solve() {
    static const std::uint64_t flips = [] {
        std::uint64_t counted = 0;
        vek::kelvane::prepare_search(instance(), [&](auto& state, double ratio) {
            counted = vek::kelvane::run_search(state, vek::kelvane::max_flips(ratio, num_variables))
                          .flips;
        });
        return counted;
    }();
    return flips;
}

void solve(benchmark::State& state, const char* path) {
    const vek::host::Plugin plugin(path);
    const std::uint64_t flips = flips_per_solve();
    for (auto _ : state) {
        *plugin.counters().fuel_remaining = INT64_MAX;
        const vek::host::CallResult result =
            vek::host::call_entry_point(plugin, instance(), std::nullopt);
        benchmark::DoNotOptimize(result.reports.size());
    }
    state.counters["flips"] = static_cast<double>(flips);
    state.counters["flips_per_second"] = benchmark::Counter(
        static_cast<double>(flips), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(solve, instrumented, VEK_PLUGIN_PATH)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(solve, plain, VEK_PLAIN_PLUGIN_PATH)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
