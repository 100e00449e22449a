// Test-only ways into the solver: a variable's break count counted from its list, and a build of
// the search state in a layout and engine of the caller's choice.
#pragma once

#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "algorithms/src/satisfiability/kelvane/search_step.hpp"

#include <cstdint>
#include <utility>

namespace vek::kelvane::test {

// Takes a variable index below num_variables; returns its break count: the clauses of
// its currently true literal's list that have exactly one true literal.
template <class Index, class Count, class Clauses, bool KeepBreaks>
std::uint64_t break_count(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                          std::uint64_t variable) {
    const Lit true_lit = Lit::of(variable, s.assignment[variable] == 0);
    std::uint64_t count = 0;
    for (const Index* c = s.occ.begin(true_lit); c != s.occ.end(true_lit); ++c) {
        count += s.true_count[*c] == 1 ? 1 : 0;
    }
    return count;
}

// prepare_with_index with its representation choices made by the caller: the layout
// asked for when it holds the simplified formula (packed falling back to three slots,
// three slots to offsets), whatever the formula's size, and keep_breaks chooses the
// break-count engine. The same seeding, simplification and state otherwise, so that the
// differential test covers every layout on formulas of 2- and 3-literal clauses, and
// both engines on formulas of every size.
template <class Index, class Visit>
bool prepare_forced(const satisfiability::Challenge& challenge, std::uint64_t total_literals,
                    Layout layout, bool keep_breaks, Visit&& visit) {
    const random::FastRng rng = solver_rng(challenge.seed);
    Formula<Index> formula;
    DynArray<std::uint8_t> fixed;
    if (simplify(challenge, total_literals, formula, fixed) == SimplifyOutcome::unsatisfiable) {
        return false;
    }
    if (layout == Layout::packed_three && !fits_packed_three(formula, challenge.num_variables)) {
        layout = Layout::three_wide;
    }
    if (layout == Layout::three_wide && !fits_three_wide(formula, challenge.num_variables)) {
        layout = Layout::offsets;
    }
    detail::prepare_in_layout(challenge, std::move(formula), layout, std::move(fixed), rng,
                              keep_breaks, visit);
    return true;
}

} // namespace vek::kelvane::test
