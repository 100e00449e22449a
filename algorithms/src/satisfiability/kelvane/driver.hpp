// The search loop under its flip budget. The budget is tested before the emptiness of
// the unsatisfied list, so a step that uses the last flip ends the search unreported
// even when it satisfied the last clause.
#pragma once

#include "algorithms/src/satisfiability/kelvane/search_step.hpp"

#include <cassert>
#include <cstdint>

namespace vek::kelvane {

struct SearchOutcome {
    bool satisfied = false; // ended with every clause satisfied within the budget
    std::uint64_t flips = 0;
};

struct IgnoreSteps {
    void operator()(Lit /*made_true*/) const noexcept {}
};

// Takes a built state (the unsatisfied-list invariants of build_unsat_list hold) and the
// budget; runs steps until every clause is satisfied or the budget is used up. on_step
// sees the literal made true by each step. Holds after: flips <= max_flips, and
// satisfied only with an empty unsatisfied list.
template <class Index, class Count, class Clauses, bool KeepBreaks, class OnStep = IgnoreSteps>
SearchOutcome run_search(SearchState<Index, Count, Clauses, KeepBreaks>& s, std::uint64_t max_flips,
                         OnStep&& on_step = OnStep{}) {
    SearchOutcome outcome;
    if (max_flips == 0) {
        return outcome;
    }
    if (s.unsat_size == 0) {
        outcome.satisfied = true;
        return outcome;
    }
    for (;;) {
        assert(s.unsat_size >= 1);
        on_step(Lit::from_code(search_step(s)));
        ++outcome.flips;
        if (outcome.flips == max_flips) {
            return outcome;
        }
        if (s.unsat_size == 0) {
            outcome.satisfied = true;
            return outcome;
        }
    }
}

} // namespace vek::kelvane
