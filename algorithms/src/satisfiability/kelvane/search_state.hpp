// The state of the local search, kept in flat arrays: the clauses' literal codes (with
// per-clause offsets, three slots per clause, or three packed in one word), the occurrence
// lists, one true-literal count per clause, the list of unsatisfied clauses with each
// clause's position in it, and one byte per variable.
//
// With KeepBreaks, each clause also keeps the XOR of the codes of its true literals, which
// names its one true literal whenever its count is 1, and each variable its break count,
// the number of clauses in which its true literal is the only true one. Flips keep both up
// to date, so that a step reads a variable's break count with one load instead of
// scanning a list. That wins while the state stays in the caches; on larger formulas the
// extra arrays cost more misses per flip than the scans, and both stay empty.
//
// Index is the clause-index type (32 bits when the clause and literal counts allow);
// Count is the true-literal count type (8 bits unless a clause is longer than 255);
// Clauses is the formula's layout (Formula, ThreeWideFormula or PackedThreeFormula).
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"
#include "algorithms/src/satisfiability/kelvane/occurrences.hpp"
#include "challenges/random/fast_rng.hpp"

#include <cassert>
#include <cstdint>

namespace vek::kelvane {

template <class Index, class Count, class Clauses = Formula<Index>, bool KeepBreaks = true>
struct SearchState {
    static constexpr bool keeps_breaks = KeepBreaks;
    static constexpr Index not_unsat = static_cast<Index>(~Index{0});

    Clauses formula; // literal order inside a clause changes during the search
    Occurrences<Index> occ;
    DynArray<Count> true_count;
    DynArray<std::uint32_t> true_xor; // per clause: XOR of its true literals' codes (KeepBreaks)
    DynArray<Index> break_count;      // per variable (KeepBreaks)
    DynArray<Index> unsat_clauses;    // capacity and length: every clause; unsat_size in use
    DynArray<Index> unsat_position;
    DynArray<std::uint8_t> assignment;
    std::uint64_t unsat_size = 0;
    random::FastRng rng{};
};

// Takes a state whose true_count is complete; creates the unsatisfied list in ascending
// clause order. Holds after: true_count[c] == 0 exactly when unsat_position[c] is a
// position p < unsat_size with unsat_clauses[p] == c; otherwise unsat_position[c] is
// all-ones.
template <class Index, class Count, class Clauses, bool KeepBreaks>
void build_unsat_list(SearchState<Index, Count, Clauses, KeepBreaks>& s) {
    const std::uint64_t m = s.true_count.size();
    assert(m == s.formula.num_clauses());
    s.unsat_clauses = DynArray<Index>::zeroed(m);
    s.unsat_position =
        DynArray<Index>::filled(m, SearchState<Index, Count, Clauses, KeepBreaks>::not_unsat);
    s.unsat_size = 0;
    for (std::uint64_t c = 0; c < m; ++c) {
        if (s.true_count[c] == 0) {
            s.unsat_position[c] = static_cast<Index>(s.unsat_size);
            s.unsat_clauses[s.unsat_size++] = static_cast<Index>(c);
        }
    }
}

// Takes a state whose true_count and assignment are complete; computes true_xor and
// break_count from the clauses (nothing without KeepBreaks). Holds after: true_xor[c] is the XOR of
// the codes of clause c's true literals, and break_count[v] the number of clauses whose only true
// literal is variable v's.
template <class Index, class Count, class Clauses, bool KeepBreaks>
void build_break_counts(SearchState<Index, Count, Clauses, KeepBreaks>& s) {
    if constexpr (KeepBreaks) {
        const std::uint64_t m = s.formula.num_clauses();
        assert(s.true_count.size() == m);
        s.true_xor = DynArray<std::uint32_t>::zeroed(m);
        s.break_count = DynArray<Index>::zeroed(s.assignment.size());
        for (std::uint64_t c = 0; c < m; ++c) {
            const auto literals = s.formula.clause(c);
            std::uint32_t x = 0;
            for (std::uint64_t k = 0, l = s.formula.length(c); k < l; ++k) {
                const Lit lit = Lit::from_code(literals[k]);
                x ^= lit.value_under(s.assignment[lit.var()]) != 0 ? lit.code : 0;
            }
            s.true_xor[c] = x;
            if (s.true_count[c] == 1) {
                ++s.break_count[Lit::from_code(x).var()];
            }
        }
    }
}

// Takes a simplified formula's clause count; returns whether the search keeps break
// counts. Measured at density 4.2 (instrumented plug-in, one core): faster with 10^4
// variables (42000 clauses, the state inside the caches) and with 10^5 (420000 clauses,
// 1.12x), slower with 10^6 (4.2 million clauses, 0.84x), where the per-clause XOR and the
// other variables' break counts add misses to every flip.
inline bool keeps_breaks_for(std::uint64_t num_clauses) noexcept {
    constexpr std::uint64_t kept_breaks_clause_limit = std::uint64_t{1} << 20;
    return num_clauses <= kept_breaks_clause_limit;
}

} // namespace vek::kelvane
