// The accounting's cost on the solver's search: one solve of a generated instance with
// the instrumented plug-in and with the plain build, both loaded in this process, as
// search steps (flips) per second.
#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/core/plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using vek::satisfiability::Challenge;

constexpr std::uint32_t density = 4200;

// Takes a number of variables; returns the generated instance (made once per size).
const Challenge& instance(std::uint64_t num_variables) {
    static std::map<std::uint64_t, const Challenge*> made;
    const Challenge*& challenge = made[num_variables];
    if (challenge == nullptr) {
        vek::satisfiability::Seed seed{};
        seed[0] = 42;
        challenge =
            new Challenge(vek::satisfiability::generate_instance(seed, {num_variables, density}));
    }
    return *challenge;
}

// The number of steps a solve of the instance takes, from the solver's own code linked
// into this program; both plug-ins take exactly these steps.
std::uint64_t flips_per_solve(std::uint64_t num_variables) {
    static std::map<std::uint64_t, std::uint64_t> counted;
    if (!counted.contains(num_variables)) {
        vek::kelvane::prepare_search(instance(num_variables), [&](auto& state, double ratio) {
            counted[num_variables] =
                vek::kelvane::run_search(state, vek::kelvane::max_flips(ratio, num_variables))
                    .flips;
        });
    }
    return counted[num_variables];
}

// Takes the plug-in's path; state.range(0) is the number of variables.
void solve(benchmark::State& state, const char* path) {
    const auto num_variables = static_cast<std::uint64_t>(state.range(0));
    const vek::host::Plugin plugin(path);
    const Challenge& challenge = instance(num_variables);
    const std::uint64_t flips = flips_per_solve(num_variables);
    for (auto _ : state) {
        *plugin.counters().fuel_remaining = INT64_MAX;
        const vek::host::CallResult result =
            vek::host::call_entry_point(plugin, challenge, std::nullopt);
        benchmark::DoNotOptimize(result.reports.size());
    }
    state.counters["flips"] = static_cast<double>(flips);
    state.counters["flips_per_second"] = benchmark::Counter(
        static_cast<double>(flips), benchmark::Counter::kIsIterationInvariantRate);
}
// The instance of 10^5 variables is the measure; the one of 10^4 fits in the caches and
// shows the cost of the inserted arithmetic without the memory stalls that hide it.
BENCHMARK_CAPTURE(solve, instrumented, VEK_PLUGIN_PATH)
    ->Arg(100'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(solve, plain, VEK_PLAIN_PLUGIN_PATH)
    ->Arg(100'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(solve, instrumented, VEK_PLUGIN_PATH)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solve, plain, VEK_PLAIN_PLUGIN_PATH)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
