// From the host's Challenge to a search state ready for its first step: seeding,
// simplification, occurrence lists, parameters, initial assignment, true-literal counts
// and the unsatisfied list, in that order.
//
// The index width (32 or 64 bits) is chosen from the Challenge's clause and literal
// counts before the copy is made, and so is the layout the copy is written in (see
// simplified_layout); the layout the search runs on (see layout_for) and the count width
// (8 bits, or the index width when a simplified clause is longer than 255 literals) once
// the simplified formula is known, and so is whether the search keeps break counts (on
// formulas of up to 2^20 clauses). These choices change the representation only, never a
// decision.
#pragma once

#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"
#include "algorithms/src/satisfiability/kelvane/occurrences.hpp"
#include "algorithms/src/satisfiability/kelvane/packed_three.hpp"
#include "algorithms/src/satisfiability/kelvane/search_state.hpp"
#include "algorithms/src/satisfiability/kelvane/simplify.hpp"
#include "algorithms/src/satisfiability/kelvane/three_wide.hpp"
#include "challenges/random/fast_rng.hpp"
#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vek::kelvane {

// The solver's stream: fast_rng_from_u64 of seed bytes 0..7 read little-endian.
inline random::FastRng solver_rng(const satisfiability::Seed& seed) noexcept {
    return random::fast_rng_from_u64(random::load_le64(seed.data()));
}

// The clause layouts, from the most general to the most compact.
enum class Layout { offsets, three_wide, packed_three };

// Takes the simplified formula and num_variables; returns the layout the search runs on:
// packed when the clauses fit it and are many enough (packs_clauses_for), else three
// slots per clause when every clause has at most three literals, else offsets.
template <class Index>
Layout layout_for(const Formula<Index>& formula, std::uint64_t num_variables) noexcept {
    if (packs_clauses_for(formula.num_clauses()) && fits_packed_three(formula, num_variables)) {
        return Layout::packed_three;
    }
    return fits_three_wide(formula, num_variables) ? Layout::three_wide : Layout::offsets;
}

// What the set-up reads of the Challenge before copying it: the sum of its clause
// lengths and the longest clause's length.
struct InputCounts {
    std::uint64_t total_literals = 0;
    std::uint64_t longest_clause = 0;
};

inline InputCounts input_counts(const satisfiability::Challenge& challenge) noexcept {
    InputCounts counts;
    for (const satisfiability::Clause& clause : challenge.clauses) {
        counts.total_literals += clause.size();
        counts.longest_clause =
            clause.size() > counts.longest_clause ? clause.size() : counts.longest_clause;
    }
    return counts;
}

// Takes the Challenge's clause count, its counts and num_variables; returns the layout
// the simplification writes. Simplifying only shortens and drops clauses, so when no
// input clause has more than three literals the layout layout_for will choose is known
// up to the simplified clause count: packed if the input has enough clauses to be packed
// (a formula left with too few is then moved to three slots), three slots if it has too
// few or its codes do not fit the packed fields. Writing that layout directly saves the
// offsets copy and its conversion. It is chosen only when its storage for every input
// clause (8 or 12 bytes) is no more than the offsets copy's (4 bytes per literal and per
// clause), so that the peak does not rise; otherwise the offsets layout is written.
inline Layout simplified_layout(std::uint64_t num_clauses, const InputCounts& counts,
                                std::uint64_t num_variables) noexcept {
    if (counts.longest_clause > 3) {
        return Layout::offsets;
    }
    if (packs_clauses_for(num_clauses) && fits_packed_three_codes(num_variables) &&
        counts.total_literals >= num_clauses) {
        return Layout::packed_three;
    }
    if (fits_three_wide_codes(num_variables) && counts.total_literals >= 2 * num_clauses) {
        return Layout::three_wide;
    }
    return Layout::offsets;
}

namespace detail {

// Takes the simplified formula in its search layout, the fixed values, the stream as the
// seeding left it and whether the search keeps break counts; builds the rest of the state
// and calls visit once.
template <class Clauses, class Visit>
void prepare_from_simplified(const satisfiability::Challenge& challenge, Clauses formula,
                             DynArray<std::uint8_t> fixed, random::FastRng rng, bool keep_breaks,
                             Visit&& visit) {
    using Index = typename Clauses::IndexType;
    // The fill's scratch is gone before the state's per-clause arrays exist, which hold a
    // one-byte count and an unsatisfied-list position for every clause while the formula
    // and the lists live on: a scratch of that size sets neither the peak of bytes taken
    // nor that of pages touched (the unsatisfied list itself is touched only as far as it
    // grows, so it is left out).
    const std::uint64_t later_bytes = formula.num_clauses() * (1 + sizeof(Index));
    Occurrences<Index> occ = build_occurrences(formula, challenge.num_variables, later_bytes);
    const double ratio = clause_ratio(challenge.clauses.size(), challenge.num_variables);
    DynArray<std::uint8_t> assignment =
        initial_assignment(formula, occ, fixed, polarity_threshold(ratio), rng);
    fixed = DynArray<std::uint8_t>();
    const auto finish = [&]<class Count, bool KeepBreaks>(Count /*tag*/,
                                                          std::bool_constant<KeepBreaks>) {
        SearchState<Index, Count, Clauses, KeepBreaks> s;
        s.true_count = count_true_literals<Count>(formula, assignment);
        s.formula = std::move(formula);
        s.occ = std::move(occ);
        s.assignment = std::move(assignment);
        s.rng = rng;
        build_unsat_list(s);
        build_break_counts(s);
        visit(s, ratio);
    };
    const bool wide_counts = formula.max_length() > 255;
    if (keep_breaks) {
        wide_counts ? finish(Index{}, std::true_type{}) : finish(std::uint8_t{}, std::true_type{});
    } else {
        wide_counts ? finish(Index{}, std::false_type{})
                    : finish(std::uint8_t{}, std::false_type{});
    }
}

// Takes the simplified formula, a layout that holds it (Layout::offsets always does),
// the fixed values, the stream and whether the search keeps break counts; converts the
// formula and builds the state as prepare_from_simplified does. The conversion comes
// before anything else exists, so that it never sets the peak.
template <class Index, class Visit>
void prepare_in_layout(const satisfiability::Challenge& challenge, Formula<Index>&& formula,
                       Layout layout, DynArray<std::uint8_t> fixed, random::FastRng rng,
                       bool keep_breaks, Visit&& visit) {
    switch (layout) {
    case Layout::packed_three:
        prepare_from_simplified(challenge, to_packed_three(std::move(formula)), std::move(fixed),
                                rng, keep_breaks, visit);
        return;
    case Layout::three_wide:
        prepare_from_simplified(challenge, to_three_wide(std::move(formula)), std::move(fixed), rng,
                                keep_breaks, visit);
        return;
    case Layout::offsets:
        prepare_from_simplified(challenge, std::move(formula), std::move(fixed), rng, keep_breaks,
                                visit);
        return;
    }
}

// Takes a formula simplified into a fixed-width layout, the fixed values and the stream;
// builds the state on that layout, or on three slots when the formula was written packed
// but is left too small to be packed (packs_clauses_for), as layout_for would choose.
// The formula is consumed: it comes as an rvalue, so that Clauses names its layout.
template <class Clauses, class Visit>
void prepare_fixed_width(const satisfiability::Challenge& challenge, Clauses&& formula,
                         DynArray<std::uint8_t> fixed, random::FastRng rng, Visit&& visit) {
    static_assert(!std::is_reference_v<Clauses>, "pass the formula as an rvalue");
    const bool keep_breaks = keeps_breaks_for(formula.num_clauses());
    if constexpr (is_packed_three_v<Clauses>) {
        if (!packs_clauses_for(formula.num_clauses())) {
            prepare_from_simplified(challenge, to_three_wide(std::forward<Clauses>(formula)),
                                    std::move(fixed), rng, keep_breaks, visit);
            return;
        }
    }
    prepare_from_simplified(challenge, std::forward<Clauses>(formula), std::move(fixed), rng,
                            keep_breaks, visit);
}

// Takes the Challenge and its counts; builds the state with Index-wide clause indices.
// See prepare_search.
template <class Index, class Visit>
bool prepare_with_index(const satisfiability::Challenge& challenge, const InputCounts& counts,
                        Visit&& visit) {
    random::FastRng rng = solver_rng(challenge.seed);
    DynArray<std::uint8_t> fixed;
    const auto simplified = [&](auto& formula) {
        return simplify(challenge, counts.total_literals, formula, fixed) ==
               SimplifyOutcome::simplified;
    };
    // Simplifies into the fixed-width layout Clauses and builds the state on it.
    const auto in_fixed_width = [&]<class Clauses>(Clauses formula) {
        if (!simplified(formula)) {
            return false;
        }
        prepare_fixed_width(challenge, std::move(formula), std::move(fixed), rng, visit);
        return true;
    };
    switch (simplified_layout(challenge.clauses.size(), counts, challenge.num_variables)) {
    case Layout::packed_three:
        return in_fixed_width(PackedThreeFormula<Index>());
    case Layout::three_wide:
        return in_fixed_width(ThreeWideFormula<Index>());
    case Layout::offsets:
        break;
    }
    Formula<Index> formula;
    if (!simplified(formula)) {
        return false;
    }
    const bool keep_breaks = keeps_breaks_for(formula.num_clauses());
    const Layout layout = layout_for(formula, challenge.num_variables);
    prepare_in_layout(challenge, std::move(formula), layout, std::move(fixed), rng, keep_breaks,
                      visit);
    return true;
}

} // namespace detail

// Takes the Challenge and a visitor; builds the search state and calls
// visit(SearchState<Index, Count>&, clause_ratio) once. Returns false, without calling
// it, when the simplification finds the formula unsatisfiable. Fails on a literal out of
// range and on num_variables 0 (when clause_ratio is computed).
template <class Visit>
bool prepare_search(const satisfiability::Challenge& challenge, Visit&& visit) {
    const InputCounts counts = input_counts(challenge);
    constexpr std::uint64_t narrow_limit = 0xFFFFFFFFULL;
    if (challenge.clauses.size() < narrow_limit && counts.total_literals <= narrow_limit) {
        return detail::prepare_with_index<std::uint32_t>(challenge, counts,
                                                         std::forward<Visit>(visit));
    }
    return detail::prepare_with_index<std::uint64_t>(challenge, counts, std::forward<Visit>(visit));
}

} // namespace vek::kelvane
