#include "challenges/satisfiability/generate_instance.hpp"

#include "challenges/random/cipher_rng.hpp"
#include "challenges/random/fast_rng.hpp"
#include "challenges/random/uniform_int_sampler.hpp"
#include "runtime/failure.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vek::satisfiability {

namespace {

constexpr std::uint64_t clause_width = 3;

// The literal stream's seed: the lowest byte of each of the first 32 keystream words.
random::FastRng literal_stream(const Seed& seed) {
    random::CipherRng cipher = random::cipher_rng_from_bytes(seed);
    std::array<std::uint8_t, 32> derived{};
    for (std::uint8_t& byte : derived) {
        byte = random::draw_byte(cipher);
    }
    return random::fast_rng_from_bytes(derived);
}

} // namespace

std::uint64_t clause_count(const InstanceParameters& parameters) noexcept {
    const double n = static_cast<double>(parameters.num_variables);
    const double r = static_cast<double>(parameters.clauses_per_1000_variables);
    const double count = std::floor(n * r / 1000.0);
    // 2^64 is the first double that no longer fits; everything at or above saturates.
    if (count >= 18446744073709551616.0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(count);
}

Challenge generate_instance(const Seed& seed, const InstanceParameters& parameters) {
    random::FastRng rng = literal_stream(seed);

    // Variables are drawn from 1..v with v the low 32 bits of num_variables read as
    // signed; v + 1 wraps, so v = 2^31 - 1 fails like v <= 0.
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(parameters.num_variables));
    const random::UniformIntSampler variables(
        1, static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u));

    const std::uint64_t num_clauses = clause_count(parameters);
    if (std::max<std::uint64_t>(num_clauses, 1) >
        static_cast<std::uint64_t>(INT64_MAX) / clause_width) {
        fail("array too large");
    }

    Challenge challenge;
    challenge.seed = seed;
    challenge.num_variables = parameters.num_variables;
    challenge.clauses = DynArray<Clause>::with_capacity(num_clauses);

    // The variables go straight into the clauses' own storage, which then serves as the
    // variable table: no separate full-size table is ever held beside the clauses.
    for (std::uint64_t i = 0; i < num_clauses; ++i) {
        Clause clause = Clause::with_capacity(clause_width);
        const Literal a = random::draw_uniform(variables, rng);
        const Literal b = random::draw_uniform(variables, rng);
        const Literal c = random::draw_uniform(variables, rng);
        clause.push_back(a);
        clause.push_back(b);
        clause.push_back(c);
        challenge.clauses.push_back(std::move(clause));
    }

    // Signs, in the same row order, only after every variable has been drawn: a set top
    // bit keeps the variable positive, a clear one negates it.
    for (Clause& clause : challenge.clauses) {
        Literal* literals = clause.data();
        for (std::uint64_t j = 0; j < clause_width; ++j) {
            literals[j] *= random::draw_bool(rng) ? 1 : -1;
        }
    }
    return challenge;
}

} // namespace vek::satisfiability
