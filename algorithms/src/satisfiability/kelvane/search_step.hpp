// One step of the focused local search: one 64-bit draw chooses an unsatisfied clause
// (uniformly, or the shortest of five evenly spaced candidates), exchanges a random
// literal to the clause's front for good, and flips a variable of it: the first whose
// flip breaks no clause, else the front literal's (random walk) or the one that breaks
// the fewest clauses (greedy, first on ties).
//
// A variable's break count (the clauses its flip would leave without a true literal) is
// kept up to date by every flip, so the free-flip test is one load per literal and the
// greedy choice a minimum over those loads; no step scans an occurrence list except the
// flipped variable's two.
#pragma once

#include "algorithms/src/satisfiability/kelvane/packed_three.hpp"
#include "algorithms/src/satisfiability/kelvane/search_state.hpp"

#include <array>
#include <cassert>
#include <cstdint>
#include <utility>

namespace vek::kelvane {

// 0.8 and 0.52, each rounded to double precision, times 2^64, exactly.
inline constexpr std::uint64_t uniform_choice_below = 0xCCCCCCCCCCCCD000ULL;
inline constexpr std::uint64_t random_walk_below = 0x851EB851EB852000ULL;

// Takes the unsatisfied count L >= 1 and the step's draw; returns the five candidate
// positions b, (b + floor(k L / 5)) mod L for k = 1..4, with b = r mod max(L / 5, 1).
// Holds after: every position is below L.
inline std::array<std::uint64_t, 5> five_point_positions(std::uint64_t size,
                                                         std::uint64_t r) noexcept {
    assert(size >= 1);
    const std::uint64_t q = size / 5;
    const std::uint64_t b = r % (q > 1 ? q : 1);
    // b < max(L / 5, 1) and floor(k L / 5) <= floor(4 L / 5), so b + floor(k L / 5) is
    // already below L: the reduction mod L never changes it and is left out.
    std::array<std::uint64_t, 5> positions{b, 0, 0, 0, 0};
    for (std::uint64_t k = 1; k < 5; ++k) {
        positions[k] = b + k * size / 5;
        assert(positions[k] < size);
    }
    assert(positions[0] < size);
    return positions;
}

// Takes a state with unsat_size >= 1 and the draw; returns the chosen clause, one of the
// unsatisfied list.
template <class Index, class Count, class Clauses, bool KeepBreaks>
inline std::uint64_t choose_clause(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                                   std::uint64_t r) noexcept {
    assert(s.unsat_size >= 1 && s.unsat_size <= s.unsat_clauses.size());
    const Index* unsat = s.unsat_clauses.data();
    if (r < uniform_choice_below) {
        return unsat[r % s.unsat_size];
    }
    const std::array<std::uint64_t, 5> positions = five_point_positions(s.unsat_size, r);
    std::uint64_t best = unsat[positions[0]];
    std::uint64_t best_length = s.formula.length(best);
    for (std::uint64_t k = 1; k < 5; ++k) {
        const std::uint64_t candidate = unsat[positions[k]];
        const std::uint64_t length = s.formula.length(candidate);
        if (length < best_length) {
            best = candidate;
            best_length = length;
        }
    }
    return best;
}

// Takes a true literal; returns true when no clause of its list has exactly one true
// literal (stops at the first that has).
template <class Index, class Count, class Clauses, bool KeepBreaks>
inline bool breaks_nothing(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                           Lit true_lit) noexcept {
    assert(true_lit.value_under(s.assignment[true_lit.var()]) == 1);
    const Count* true_count = s.true_count.data();
    const Index* end = s.occ.end(true_lit);
    for (const Index* c = s.occ.begin(true_lit); c != end; ++c) {
        if (true_count[*c] == 1) {
            return false;
        }
    }
    return true;
}

// Takes a true literal and a cap; returns the number of clauses of its list with
// exactly one true literal, or any value >= cap once the count reaches cap.
template <class Index, class Count, class Clauses, bool KeepBreaks>
inline std::uint64_t break_count_up_to(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                                       Lit true_lit, std::uint64_t cap) noexcept {
    assert(true_lit.value_under(s.assignment[true_lit.var()]) == 1);
    const Count* true_count = s.true_count.data();
    const Index* end = s.occ.end(true_lit);
    std::uint64_t count = 0;
    for (const Index* c = s.occ.begin(true_lit); c != end && count < cap; ++c) {
        count += true_count[*c] == 1 ? 1 : 0;
    }
    return count;
}

// Takes a false literal; makes it true. Changes true_count, true_xor, break_count, the
// unsatisfied list (clauses that gain their first true literal leave it, in list order,
// the last element filling the gap; clauses that lose their last one are appended, in
// list order) and the assignment. Requires the invariants of build_unsat_list and
// build_break_counts; holds after: the same invariants.
//
// A clause's break-count change follows its true count: 0 -> 1 makes lit its only true
// literal, 1 -> 2 frees the one named by true_xor, 2 -> 1 leaves the one named by
// true_xor alone, 1 -> 0 frees lit's negation. Always inlined: its one call in a step
// then adds no function return, where an instrumented function flushes its counters.
template <class Index, class Count, class Clauses, bool KeepBreaks>
[[gnu::always_inline]] inline void flip_literal(SearchState<Index, Count, Clauses, KeepBreaks>& s,
                                                Lit lit) noexcept {
    assert(lit.var() < s.assignment.size());
    assert(lit.value_under(s.assignment[lit.var()]) == 0);
    Count* true_count = s.true_count.data();
    std::uint32_t* true_xor = s.true_xor.data();
    Index* breaks = s.break_count.data();
    Index* unsat = s.unsat_clauses.data();
    Index* position = s.unsat_position.data();
    std::uint64_t size = s.unsat_size;
    // Every count this flip touches is requested before the first is changed, so that
    // the cache misses overlap instead of following one another. The variable's two
    // lists are neighbours: positive (even code) first. Break counts are kept only on
    // formulas whose state stays in the caches, where the requests would be wasted work.
    if constexpr (!KeepBreaks) {
        const Index* both_end = s.occ.end(lit.negative());
        for (const Index* c = s.occ.begin(lit.positive()); c != both_end; ++c) {
            __builtin_prefetch(true_count + *c, 1);
        }
    }
    const std::uint32_t code = lit.code;
    const std::uint64_t var = lit.var();
    // lit's variable loses every clause it was the only true literal of (its negation was
    // true there), and gains those where lit becomes the only one: exactly the clauses
    // that leave the unsatisfied list in the first loop, so their number is how much the
    // list shrinks there, and the loop carries no counter of its own (one register less
    // where the instrumented build keeps its running charges).
    [[maybe_unused]] const std::uint64_t size_before = size;
    const Index* gain_end = s.occ.end(lit);
    for (const Index* gain = s.occ.begin(lit); gain != gain_end; ++gain) {
        const Index c = *gain;
        const Count before = true_count[c];
        if (before == 0) {
            const Index i = position[c];
            assert(i < size && unsat[i] == c);
            position[c] = SearchState<Index, Count, Clauses, KeepBreaks>::not_unsat;
            const Index last = unsat[--size];
            if (i < size) {
                unsat[i] = last;
                position[last] = i;
            }
        }
        if constexpr (KeepBreaks) {
            // Without a branch, so that the loop body stays one block. The XOR names a
            // variable only when the count is 1; any other count would make it an index
            // past the array, so those clauses charge var's own count, which is set
            // outright after the loops.
            // The choice is made between codes and shifted after it, so that this loop
            // needs only the code and not also the variable.
            const std::uint32_t x = true_xor[c];
            const std::uint64_t freed = (before == 1 ? x : code) >> 1;
            assert(freed < s.break_count.size());
            breaks[freed] = static_cast<Index>(breaks[freed] - 1);
            true_xor[c] = x ^ code;
        }
        true_count[c] = static_cast<Count>(before + 1);
    }
    [[maybe_unused]] const std::uint64_t var_breaks = size_before - size;
    const std::uint32_t negated = code ^ 1;
    const Index* loss_end = s.occ.end(lit.negated());
    for (const Index* loss = s.occ.begin(lit.negated()); loss != loss_end; ++loss) {
        const Index c = *loss;
        assert(true_count[c] >= 1);
        const Count after = static_cast<Count>(true_count[c] - 1);
        true_count[c] = after;
        if (after == 0) {
            position[c] = static_cast<Index>(size);
            unsat[size++] = c;
        }
        if constexpr (KeepBreaks) {
            // As above: only a count of 1 makes the XOR a variable's code.
            const std::uint32_t x = true_xor[c] ^ negated;
            true_xor[c] = x;
            const std::uint64_t alone = after == 1 ? x >> 1 : var;
            assert(alone < s.break_count.size());
            breaks[alone] = static_cast<Index>(breaks[alone] + 1);
        }
    }
    if constexpr (KeepBreaks) {
        breaks[var] = static_cast<Index>(var_breaks);
    }
    s.unsat_size = size;
    s.assignment[var] ^= 1;
}

// Takes `count` true literals whose lists the free-flip scan will read; requests their
// list bounds, then their lists and their negations' lists, then the first four counts of
// each scanned list, in three rounds whose misses overlap. The flip of the chosen variable
// reads both of its lists: the scanned one and the clause literal's own, which no scan
// reads, so the second would otherwise miss only once the choice is made. Both bounds lie
// in one cache line (codes 2v and 2v + 1). Four entries are read from every list whatever
// its length (the lists' slack keeps the reads in the array), so a round holds no test of
// a list's end. Changes nothing.
template <class Index, class Count, class Clauses, bool KeepBreaks>
[[gnu::always_inline]] inline void
prefetch_scan_rounds(const SearchState<Index, Count, Clauses, KeepBreaks>& s, const Lit* scanned,
                     std::uint64_t count) noexcept {
    constexpr std::uint64_t counts_ahead = 4;
    static_assert(counts_ahead <= occurrence_slack);
    const Index* start = s.occ.start.data();
    for (std::uint64_t i = 0; i < count; ++i) {
        __builtin_prefetch(start + scanned[i].code);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        __builtin_prefetch(s.occ.begin(scanned[i]));
        __builtin_prefetch(s.occ.begin(scanned[i].negated()));
    }
    const Count* true_count = s.true_count.data();
    for (std::uint64_t i = 0; i < count; ++i) {
        const Index* begin = s.occ.begin(scanned[i]);
        for (std::uint64_t j = 0; j < counts_ahead; ++j) {
            __builtin_prefetch(true_count + begin[j]);
        }
    }
}

// Takes the chosen clause of a fixed-width layout (length 2 or 3); prefetches the scans
// of its three literals (a clause of two repeats its first): a constant count, so the
// rounds unroll and the step's path has no loop and no branch here, where every block
// of the instrumented build carries a charge.
template <class Index, class Count, class Clauses, bool KeepBreaks>
inline void prefetch_scans_of_three(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                                    const std::uint32_t* clause, std::uint64_t length) noexcept {
    assert(length == 2 || length == 3);
    const std::array<Lit, 3> scanned{Lit::from_code(clause[0]).negated(),
                                     Lit::from_code(clause[1]).negated(),
                                     Lit::from_code(length == 3 ? clause[2] : clause[0]).negated()};
    prefetch_scan_rounds(s, scanned.data(), scanned.size());
}

// Takes the chosen clause (length >= 1); prefetches the scans of its first four literals.
template <class Index, class Count, class Clauses, bool KeepBreaks>
inline void prefetch_scans(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                           const std::uint32_t* clause, std::uint64_t length) noexcept {
    assert(length >= 1);
    constexpr std::uint64_t literals_ahead = 4;
    const std::uint64_t ahead = length < literals_ahead ? length : literals_ahead;
    std::array<Lit, literals_ahead> scanned{};
    for (std::uint64_t i = 0; i < ahead; ++i) {
        scanned[i] = Lit::from_code(clause[i]).negated();
    }
    prefetch_scan_rounds(s, scanned.data(), ahead);
}

// Takes the chosen clause (length >= 1); requests, for its first literals, the break
// counts the step compares and the list bounds the flip of any of them reads, so that
// their misses overlap. Changes nothing.
template <class Index, class Count, class Clauses, bool KeepBreaks>
inline void prefetch_step(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                          const std::uint32_t* clause, std::uint64_t length) noexcept {
    assert(length >= 1);
    constexpr std::uint64_t literals_ahead = 4;
    const std::uint64_t ahead = length < literals_ahead ? length : literals_ahead;
    const Index* breaks = s.break_count.data();
    const Index* start = s.occ.start.data();
    for (std::uint64_t i = 0; i < ahead; ++i) {
        const Lit lit = Lit::from_code(clause[i]);
        __builtin_prefetch(breaks + lit.var());
        __builtin_prefetch(start + lit.positive().code);
    }
}

// Takes the state before the flip of `chosen` and the flip's expected break count (the
// flipped variable's kept count, or what the scans found, 0 for a free flip): requests
// what the next step will read first, so that those misses overlap this flip's instead of
// starting the next step. The next step's draw is the state's stream's next one, and its
// unsatisfied count is guessed as this one's, less the chosen clause, plus the expected
// breaks. Other changes of the list (another clause satisfied, the chosen clause's place
// refilled from the end, a break count guessed wrong) are rare: the guess is then a wasted
// request. Requested are the guessed clause (or the five candidates) and, without kept
// break counts, its place in the unsatisfied list, which the next flip reads. Changes
// nothing.
template <class Index, class Count, class Clauses, bool KeepBreaks>
[[gnu::always_inline]] inline void
prefetch_next_step(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                   std::uint64_t expected_breaks) noexcept {
    assert(s.unsat_size >= 1);
    // Broken clauses are satisfied now, so none of them is in the list.
    const std::uint64_t size = s.unsat_size - 1 + expected_breaks;
    assert(size <= s.unsat_clauses.size());
    if (size == 0) {
        return;
    }
    random::FastRng next = s.rng;
    const std::uint64_t r = random::draw_u64(next);
    const Index* unsat = s.unsat_clauses.data();
    if (r < uniform_choice_below) {
        const std::uint64_t c = unsat[r % size];
        s.formula.prefetch(c);
        if constexpr (!KeepBreaks) {
            __builtin_prefetch(s.unsat_position.data() + c, 1);
        }
        return;
    }
    const std::array<std::uint64_t, 5> positions = five_point_positions(size, r);
    for (const std::uint64_t p : positions) {
        s.formula.prefetch(unsat[p]);
    }
}

// The literal a step makes true, and how many clauses its flip is expected to break:
// exact where the choice knew it (a free flip, a greedy choice, a kept count), otherwise
// a guess of 1 (a random walk over scanned lists, where no literal of the clause was
// free). Only prefetch_next_step reads the guess.
struct Choice {
    Lit lit;
    std::uint64_t expected_breaks;
};

// choose_literal's decision, counted from the occurrence lists: a variable's true literal
// is the negation of its literal in the clause, so the scans read lit.negated()'s list.
template <class Index, class Count, class Clauses, bool KeepBreaks>
[[gnu::always_inline]] inline Choice
choose_literal_by_scans(const SearchState<Index, Count, Clauses, KeepBreaks>& s,
                        const std::uint32_t* clause, std::uint64_t length,
                        std::uint64_t r) noexcept {
    const auto at = [clause](std::uint64_t i) noexcept { return Lit::from_code(clause[i]); };
    for (std::uint64_t i = 0; i < length; ++i) {
        if (breaks_nothing(s, at(i).negated())) {
            return {at(i), 0};
        }
    }
    Lit chosen = at(0);
    std::uint64_t best = 1;
    if (r >= random_walk_below) {
        // A count is only needed up to the best so far; the best one is counted whole.
        best = break_count_up_to(s, chosen.negated(), ~std::uint64_t{0});
        for (std::uint64_t i = 1; i < length; ++i) {
            const std::uint64_t count = break_count_up_to(s, at(i).negated(), best);
            if (count < best) {
                best = count;
                chosen = at(i);
            }
        }
    }
    return {chosen, best};
}

// Takes the chosen clause (every literal false, length >= 1) after its exchange and the
// step's draw; returns the literal to make true: the first whose variable breaks nothing,
// else the front one (random walk) or the one with the fewest breaks, first on ties
// (greedy). Every literal of the clause is false, so a variable's break count is that of
// its literal's negation.
template <class Index, class Count, class Clauses, bool KeepBreaks>
[[gnu::always_inline]] inline Choice
choose_literal(const SearchState<Index, Count, Clauses, KeepBreaks>& s, const std::uint32_t* clause,
               std::uint64_t length, std::uint64_t r) noexcept {
    if constexpr (!KeepBreaks) {
        return choose_literal_by_scans(s, clause, length, r);
    }
    const Index* breaks = s.break_count.data();
    for (std::uint64_t i = 0; i < length; ++i) {
        const Lit lit = Lit::from_code(clause[i]);
        if (breaks[lit.var()] == 0) {
            return {lit, 0};
        }
    }
    Lit chosen = Lit::from_code(clause[0]);
    Index best = breaks[chosen.var()];
    if (r >= random_walk_below) {
        // Greedy: strictly fewer breaks replaces, so the first in clause order wins ties.
        for (std::uint64_t i = 1; i < length; ++i) {
            const Lit lit = Lit::from_code(clause[i]);
            if (breaks[lit.var()] < best) {
                best = breaks[lit.var()];
                chosen = lit;
            }
        }
    }
    return {chosen, best};
}

// Takes a state with unsat_size >= 1 and the step's draw r; takes one step with that
// draw. Returns the literal made true. Always inlined into search_step, so that a step
// makes one function return, not two: each return of an instrumented function flushes
// the fuel and signature counters.
//
// The packed layout's clause is decoded into codes, exchanged there and stored back
// whole; the other layouts exchange in place. The two paths are spelled out apart so
// that the in-place layouts compile to the instructions (and the charges) they always
// had.
template <class Index, class Count, class Clauses, bool KeepBreaks>
[[gnu::always_inline]] inline Lit
search_step_with_draw(SearchState<Index, Count, Clauses, KeepBreaks>& s, std::uint64_t r) noexcept {
    const std::uint64_t c = choose_clause(s, r);
    assert(s.true_count[c] == 0);
    if constexpr (!KeepBreaks) {
        // The flip always satisfies the chosen clause, so it always reads the clause's
        // place in the unsatisfied list: requested now, it overlaps the scans' misses.
        __builtin_prefetch(s.unsat_position.data() + c, 1);
    }
    if constexpr (is_packed_three_v<Clauses>) {
        std::array<std::uint32_t, 3> codes = s.formula.clause(c);
        const std::uint64_t length = codes[2] == Clauses::padding ? 2 : 3;
        std::swap(codes[0], codes[length == 3 ? r % 3 : r % 2]);
        s.formula.store(c, codes);
        const std::uint32_t* clause = codes.data();
        if constexpr (KeepBreaks) {
            prefetch_step(s, clause, length);
        } else {
            prefetch_scans_of_three(s, clause, length);
        }
        const Choice chosen = choose_literal(s, clause, length, r);
        prefetch_next_step(s, chosen.expected_breaks);
        flip_literal(s, chosen.lit);
        return chosen.lit;
    } else {
        std::uint32_t* clause = s.formula.clause(c);
        const std::uint64_t length = s.formula.length(c);
        if constexpr (Clauses::slot_width == 3) {
            // Lengths 2 and 3 only: constant divisors make the remainders multiplications.
            std::swap(clause[0], clause[length == 3 ? r % 3 : r % 2]);
        } else if (length > 1) {
            std::swap(clause[0], clause[r % length]);
        }
        if constexpr (KeepBreaks) {
            prefetch_step(s, clause, length);
        } else if constexpr (Clauses::slot_width == 3) {
            prefetch_scans_of_three(s, clause, length);
        } else {
            prefetch_scans(s, clause, length);
        }
        const Choice chosen = choose_literal(s, clause, length, r);
        prefetch_next_step(s, chosen.expected_breaks);
        flip_literal(s, chosen.lit);
        return chosen.lit;
    }
}

// Takes a state with unsat_size >= 1; draws r from the state's stream and takes one
// step with it. Kept out of line so that each step ends with a normal return, where the
// host's fuel budget is tested. Returns the code of the literal made true, not a Lit:
// the signature's block constants are keyed by the function's name, return type included.
template <class Index, class Count, class Clauses, bool KeepBreaks>
[[gnu::noinline]] std::uint32_t
search_step(SearchState<Index, Count, Clauses, KeepBreaks>& s) noexcept {
    return search_step_with_draw(s, random::draw_u64(s.rng)).code;
}

} // namespace vek::kelvane
