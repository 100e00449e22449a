// The records of the satisfiability challenge, in the binary layout that the host and the
// plug-in share (ChallengeRecord and SolutionRecord in entry/include/boundary/records.hpp,
// checked below).
#pragma once

#include "entry/include/boundary/records.hpp"
#include "runtime/dyn_array.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vek::satisfiability {

// +v means variable v is true, -v that it is false; never 0. Variables count from 1 and
// per-variable arrays are indexed by v - 1.
using Literal = std::int32_t;
using Clause = DynArray<Literal>;
using Seed = std::array<std::uint8_t, 32>;

// One instance. Releasing it releases each clause's literals, first clause first, and
// then the outer array.
struct Challenge {
    DynArray<Clause> clauses;
    Seed seed{};
    std::uint64_t num_variables = 0;
};

// One answer: entry i is the value of variable i + 1 (0 false, 1 true).
struct Solution {
    DynArray<std::uint8_t> assignment;
};

// The generator's size parameters.
struct InstanceParameters {
    std::uint64_t num_variables = 0;
    std::uint32_t clauses_per_1000_variables = 0;
};

static_assert(Clause::has_record_layout());
static_assert(sizeof(Challenge) == sizeof(ChallengeRecord) &&
              alignof(Challenge) == alignof(ChallengeRecord));
static_assert(offsetof(Challenge, clauses) == offsetof(ChallengeRecord, clauses));
static_assert(offsetof(Challenge, seed) == offsetof(ChallengeRecord, seed));
static_assert(offsetof(Challenge, num_variables) == offsetof(ChallengeRecord, num_variables));
static_assert(sizeof(Seed) == sizeof(ChallengeRecord::seed));
static_assert(sizeof(Solution) == sizeof(SolutionRecord) &&
              offsetof(Solution, assignment) == offsetof(SolutionRecord, assignment));

// Takes an assignment of num_variables entries; returns the index of the first clause it
// leaves false, or the clause count when it makes every clause true. Literals outside
// 1..num_variables are false.
std::uint64_t first_false_clause(const Challenge& challenge, const std::uint8_t* assignment);

// True when `assignment` has num_variables entries and makes every clause true.
bool satisfies(const Challenge& challenge, const std::uint8_t* assignment, std::uint64_t length);

} // namespace vek::satisfiability
