// The state of the local search, kept in flat arrays: the clauses' literal codes (with
// per-clause offsets, or three slots per clause), the occurrence lists, one true-literal count per
// clause, the list of unsatisfied clauses with each clause's position in it, and one byte per
// variable.
//
// Index is the clause-index type (32 bits when the clause and literal counts allow);
// Count is the true-literal count type (8 bits unless a clause is longer than 255);
// Clauses is the formula's layout (Formula or ThreeWideFormula).
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"
#include "algorithms/src/satisfiability/kelvane/occurrences.hpp"
#include "challenges/random/fast_rng.hpp"

#include <cassert>
#include <cstdint>

namespace vek::kelvane {

template <class Index, class Count, class Clauses = Formula<Index>>
struct SearchState {
    static constexpr Index not_unsat = static_cast<Index>(~Index{0});

    Clauses formula; // literal order inside a clause changes during the search
    Occurrences<Index> occ;
    DynArray<Count> true_count;
    DynArray<Index> unsat_clauses; // capacity and length: every clause; unsat_size in use
    DynArray<Index> unsat_position;
    DynArray<std::uint8_t> assignment;
    std::uint64_t unsat_size = 0;
    random::FastRng rng{};
};

// Takes a state whose true_count is complete; creates the unsatisfied list in ascending
// clause order. Holds after: true_count[c] == 0 exactly when unsat_position[c] is a
// position p < unsat_size with unsat_clauses[p] == c; otherwise unsat_position[c] is
// all-ones.
template <class Index, class Count, class Clauses>
void build_unsat_list(SearchState<Index, Count, Clauses>& s) {
    const std::uint64_t m = s.true_count.size();
    assert(m == s.formula.num_clauses());
    s.unsat_clauses = DynArray<Index>::zeroed(m);
    s.unsat_position = DynArray<Index>::filled(m, SearchState<Index, Count, Clauses>::not_unsat);
    s.unsat_size = 0;
    for (std::uint64_t c = 0; c < m; ++c) {
        if (s.true_count[c] == 0) {
            s.unsat_position[c] = static_cast<Index>(s.unsat_size);
            s.unsat_clauses[s.unsat_size++] = static_cast<Index>(c);
        }
    }
}

} // namespace vek::kelvane
