// A fixed-width copy of a formula whose clauses all have two or three literals: clause c
// occupies literals[3c .. 3c + 3), and a two-literal clause holds a padding code in its
// third slot. A step then finds its clause's literals and length with one load and no
// offset array, which saves 4 bytes per clause and one dependent cache miss per step.
//
// The search exchanges only positions below a clause's length, so the padding stays in
// the third slot for good.
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"

#include <cassert>
#include <cstdint>
#include <utility>

namespace vek::kelvane {

// Takes a fixed-width layout (three slots per clause, or three packed fields), whose
// clauses have two or three literals; returns the length of its longest clause (0
// without clauses), reading clauses only until one of three.
template <class Layout>
std::uint64_t longest_of_two_or_three(const Layout& formula) noexcept {
    std::uint64_t longest = 0;
    for (std::uint64_t c = 0; c < formula.num_clauses() && longest < 3; ++c) {
        longest = formula.length(c);
    }
    return longest;
}

template <class Index>
struct ThreeWideFormula {
    using IndexType = Index;
    static constexpr std::uint64_t slot_width = 3;
    // The code of variable 2^31 negated; the layout is used only when it names no literal.
    static constexpr std::uint32_t padding = ~std::uint32_t{0};

    DynArray<std::uint32_t> literals; // literal codes, 3 * num_clauses() entries

    std::uint64_t num_clauses() const noexcept { return literals.size() / 3; }
    // Requires c < num_clauses().
    std::uint64_t length(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        return literals[3 * c + 2] == padding ? 2 : 3;
    }
    // Requires c < num_clauses(); returns the code of the first of its length(c) literals.
    const std::uint32_t* clause(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        return literals.data() + 3 * c;
    }
    std::uint32_t* clause(std::uint64_t c) noexcept {
        assert(c < num_clauses());
        return literals.data() + 3 * c;
    }
    // Requests clause c's slots (they may straddle two lines; the first is requested).
    // Any c below num_clauses(); changes nothing.
    void prefetch(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        __builtin_prefetch(literals.data() + 3 * c);
    }
    // The length of the longest clause (0 without clauses).
    std::uint64_t max_length() const noexcept { return longest_of_two_or_three(*this); }
};

// Takes num_variables; returns whether no literal's code equals the padding.
inline bool fits_three_wide_codes(std::uint64_t num_variables) noexcept {
    return num_variables < (std::uint64_t{1} << 31);
}

// Takes a simplified formula and num_variables; returns whether the fixed-width layout
// can hold it: every clause has at most three literals and no literal equals the padding.
template <class Index>
bool fits_three_wide(const Formula<Index>& formula, std::uint64_t num_variables) noexcept {
    return fits_three_wide_codes(num_variables) && formula.max_length() <= 3;
}

// Takes a formula for which fits_three_wide holds and whose clauses all have 2 or 3
// literals (as simplify leaves them); returns the same clauses in the fixed-width layout.
// The literal array is reused and widened in place from the back: clause c's offset is
// at most 3c, so writing clause c never overwrites a literal of an earlier clause that is
// still to be moved.
template <class Index>
ThreeWideFormula<Index> to_three_wide(Formula<Index>&& formula) {
    const std::uint64_t m = formula.num_clauses();
#ifndef NDEBUG
    for (std::uint64_t c = 0; c < m; ++c) {
        assert(formula.length(c) == 2 || formula.length(c) == 3);
    }
#endif
    ThreeWideFormula<Index> out;
    out.literals = std::move(formula.literals);
    // Grows only when the input's shorter clauses left less room than 3 slots each.
    out.literals.reserve(3 * m);
    while (out.literals.size() < 3 * m) {
        out.literals.push_back(ThreeWideFormula<Index>::padding);
    }
    std::uint32_t* literals = out.literals.data();
    const Index* start = formula.clause_start.data();
    for (std::uint64_t c = m; c-- > 0;) {
        // Moved as stored codes: no literal is looked at, only slots are filled.
        const std::uint32_t* in = literals + start[c];
        const bool three = start[c + 1] - start[c] == 3;
        const std::uint32_t first = in[0];
        const std::uint32_t second = in[1];
        const std::uint32_t third = three ? in[2] : ThreeWideFormula<Index>::padding;
        literals[3 * c] = first;
        literals[3 * c + 1] = second;
        literals[3 * c + 2] = third;
    }
    formula.clause_start = DynArray<Index>();
    return out;
}

} // namespace vek::kelvane
