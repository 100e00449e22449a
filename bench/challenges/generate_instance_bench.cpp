// Instance generation against a baseline that makes the same FastRng steps and the same
// clause allocations and nothing else: the gap is the cost of sampling, sign handling
// and the second pass over the clauses.
#include "challenges/random/fast_rng.hpp"
#include "challenges/satisfiability/generate_instance.hpp"

#include <benchmark/benchmark.h>

#include <utility>

namespace {

using namespace vek::satisfiability;

constexpr std::uint64_t num_variables = 1000000;
constexpr std::uint32_t density = 4200;

void generator(benchmark::State& state) {
    const InstanceParameters parameters{num_variables, density};
    Seed seed{};
    seed[0] = 1;
    for (auto _ : state) {
        Challenge challenge = generate_instance(seed, parameters);
        benchmark::DoNotOptimize(challenge.clauses.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(clause_count(parameters)));
}

// 3 steps per clause stored into freshly allocated 3-literal clauses, then 3 more steps
// per clause folded into one word: the generator's steps and allocations, no sampling.
void baseline(benchmark::State& state) {
    const std::uint64_t n = clause_count(InstanceParameters{num_variables, density});
    for (auto _ : state) {
        vek::random::FastRng rng = vek::random::fast_rng_from_u64(1);
        Challenge challenge;
        challenge.clauses = vek::DynArray<Clause>::with_capacity(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            Clause clause = Clause::with_capacity(3);
            clause.push_back(static_cast<Literal>(vek::random::draw_u64(rng)));
            clause.push_back(static_cast<Literal>(vek::random::draw_u64(rng)));
            clause.push_back(static_cast<Literal>(vek::random::draw_u64(rng)));
            challenge.clauses.push_back(std::move(clause));
        }
        std::uint64_t fold = 0;
        for (std::uint64_t i = 0; i < 3 * n; ++i) {
            fold ^= vek::random::draw_u64(rng);
        }
        benchmark::DoNotOptimize(fold);
        benchmark::DoNotOptimize(challenge.clauses.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK(baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(generator)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
