// Occurrence lists: for every literal, the ascending indices of the clauses that hold it.
//
// All lists live in one array (compressed rows), indexed by literal code, so a variable's
// positive and negative lists are neighbours: clause_index[start[code] .. start[code + 1]).
// Built in two sweeps over the clauses, one counting and one filling, with no growth.
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"

#include <cstdint>

namespace vek::kelvane {

template <class Index>
struct Occurrences {
    DynArray<Index> start;        // 2 * num_variables + 1 entries
    DynArray<Index> clause_index; // one entry per literal of the formula

    const Index* begin(LiteralCode code) const noexcept {
        return clause_index.data() + start[code];
    }
    const Index* end(LiteralCode code) const noexcept {
        return clause_index.data() + start[code + 1];
    }
    std::uint64_t count(LiteralCode code) const noexcept { return start[code + 1] - start[code]; }
};

// Takes the simplified formula and num_variables; returns the occurrence lists.
// Holds after: list `code` holds each clause containing that literal once, ascending.
template <class Index>
Occurrences<Index> build_occurrences(const Formula<Index>& formula, std::uint64_t num_variables) {
    Occurrences<Index> occ;
    occ.start = DynArray<Index>::zeroed(2 * num_variables + 1);
    occ.clause_index = DynArray<Index>::zeroed(formula.literals.size());
    Index* start = occ.start.data();
    const LiteralCode* literals = formula.literals.data();
    const std::uint64_t total = formula.literals.size();
    // Count into start[code + 1], then turn the counts into each list's first slot.
    // The literals name random variables, so the loops prefetch the counters they will
    // touch a few literals ahead.
    constexpr std::uint64_t ahead = 64;
    for (std::uint64_t i = 0; i < total; ++i) {
        if (i + ahead < total) {
            __builtin_prefetch(start + literals[i + ahead] + 1, 1);
        }
        ++start[literals[i] + 1];
    }
    for (std::uint64_t code = 0; code < 2 * num_variables; ++code) {
        start[code + 1] += start[code];
    }
    // Fill with start[code] as the cursor; afterwards start[code] is list code + 1's
    // first slot, so shift the array back by one.
    Index* clause_index = occ.clause_index.data();
    const Index* clause_start = formula.clause_start.data();
    std::uint64_t c = 0;
    for (std::uint64_t i = 0; i < total; ++i) {
        while (clause_start[c + 1] <= i) {
            ++c;
        }
        if (i + 2 * ahead < total) {
            __builtin_prefetch(start + literals[i + 2 * ahead], 1);
        }
        if (i + ahead < total) {
            __builtin_prefetch(clause_index + start[literals[i + ahead]], 1);
        }
        clause_index[start[literals[i]]++] = static_cast<Index>(c);
    }
    for (std::uint64_t code = 2 * num_variables; code > 0; --code) {
        start[code] = start[code - 1];
    }
    start[0] = 0;
    return occ;
}

} // namespace vek::kelvane
