// Test-only ways into the solver: a variable's full break count, and a build of the
// search state that keeps the offset layout even when every clause fits three slots.
#pragma once

#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "algorithms/src/satisfiability/kelvane/search_step.hpp"

#include <cstdint>
#include <utility>

namespace vek::kelvane::test {

// Takes a variable index below num_variables; returns its break count: the clauses of
// its currently true literal's list that have exactly one true literal.
template <class Index, class Count, class Clauses>
std::uint64_t break_count(const SearchState<Index, Count, Clauses>& s, std::uint64_t variable) {
    const Lit true_lit = Lit::of(variable, s.assignment[variable] == 0);
    return break_count_up_to(s, true_lit, ~std::uint64_t{0});
}

// prepare_with_index with the fixed-width layout ruled out: the same seeding,
// simplification and state as the solver builds, on the offset layout, so that the
// differential test covers both layouts on formulas of 2- and 3-literal clauses.
template <class Index, class Visit>
bool prepare_with_offsets(const satisfiability::Challenge& challenge, std::uint64_t total_literals,
                          Visit&& visit) {
    const random::FastRng rng = solver_rng(challenge.seed);
    Formula<Index> formula;
    DynArray<std::uint8_t> fixed;
    if (simplify(challenge, total_literals, formula, fixed) == SimplifyOutcome::unsatisfiable) {
        return false;
    }
    detail::prepare_from_simplified(challenge, std::move(formula), std::move(fixed), rng,
                                    std::forward<Visit>(visit));
    return true;
}

} // namespace vek::kelvane::test
