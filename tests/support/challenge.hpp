// Building Challenge records from plain lists in tests, and reading them back.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>
#include <vector>

namespace vek::test {

using ClauseList = std::vector<std::vector<std::int32_t>>;

// Takes the number of variables, the clauses as lists of literals and a seed word placed
// little-endian in bytes 0 to 7 of the seed (the other bytes zero).
inline satisfiability::Challenge make_challenge(std::uint64_t num_variables,
                                                const ClauseList& clauses,
                                                std::uint64_t seed_word = 0) {
    satisfiability::Challenge challenge;
    challenge.num_variables = num_variables;
    for (int k = 0; k < 8; ++k) {
        challenge.seed[k] = static_cast<std::uint8_t>(seed_word >> (8 * k));
    }
    challenge.clauses = DynArray<satisfiability::Clause>::with_capacity(clauses.size());
    for (const auto& clause : clauses) {
        satisfiability::Clause copy = satisfiability::Clause::with_capacity(clause.size());
        for (std::int32_t literal : clause) {
            copy.push_back(literal);
        }
        challenge.clauses.push_back(std::move(copy));
    }
    return challenge;
}

// The clauses of a challenge as lists of literals.
inline ClauseList clause_list(const satisfiability::Challenge& challenge) {
    ClauseList out;
    for (const auto& clause : challenge.clauses) {
        out.emplace_back(clause.begin(), clause.end());
    }
    return out;
}

} // namespace vek::test
