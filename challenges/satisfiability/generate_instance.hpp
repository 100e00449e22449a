// The instance generator: a 32-byte seed and the size parameters in, a random 3-literal
// formula out, the same bit for bit on every machine.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>

namespace vek::satisfiability {

// Takes the parameters; returns floor(N * R / 1000) evaluated in double precision (N and
// R converted to double, each operation rounded to nearest), saturated at 2^64 - 1.
std::uint64_t clause_count(const InstanceParameters& parameters) noexcept;

// Takes a seed and the parameters; returns a new Challenge holding a copy of the seed,
// parameters.num_variables and clause_count(parameters) clauses of three literals each.
// Holds after: the literal stream is a FastRng seeded from the lowest bytes of the first
// 32 ChaCha12 keystream words of the seed; all variable draws come before all sign draws.
// Fails with "invalid range" unless the low 32 bits of num_variables, read as signed, lie
// in 1..2147483646, and with "array too large" when the literal count exceeds 2^63 - 1.
Challenge generate_instance(const Seed& seed, const InstanceParameters& parameters);

} // namespace vek::satisfiability
