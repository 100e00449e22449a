// Occurrence lists: for every literal, the ascending indices of the clauses that hold it.
//
// All lists live in one array (compressed rows), indexed by literal code, so a variable's
// positive and negative lists are neighbours: clause_index[start[code] .. start[code + 1]).
// Every accessor requires a literal of a variable below num_variables.
// Built in two sweeps over the clauses, one counting and one filling, with no growth.
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"
#include "algorithms/src/satisfiability/kelvane/packed_three.hpp"
#include "algorithms/src/satisfiability/kelvane/three_wide.hpp"

#include <cassert>
#include <cstdint>

namespace vek::kelvane {

template <class Index>
struct Occurrences {
    DynArray<Index> start;        // 2 * num_variables + 1 entries
    DynArray<Index> clause_index; // one entry per literal of the formula

    const Index* begin(Lit lit) const noexcept {
        assert(lit.code + 1 < start.size());
        return clause_index.data() + start[lit.code];
    }
    const Index* end(Lit lit) const noexcept {
        assert(lit.code + 1 < start.size());
        return clause_index.data() + start[lit.code + 1];
    }
    std::uint64_t count(Lit lit) const noexcept {
        assert(lit.code + 1 < start.size());
        return start[lit.code + 1] - start[lit.code];
    }
};

namespace detail {

// The literal slots of a formula, walked flat: slot(i) is the literal in slot i, live(lit)
// whether it names a literal (not padding), clause(i) the clause holding slot i, which
// the walk asks for in ascending i.
template <class Index>
struct OffsetSlots {
    const std::uint32_t* literals;
    const Index* clause_start;
    std::uint64_t size;
    std::uint64_t c = 0;

    explicit OffsetSlots(const Formula<Index>& f)
        : literals(f.literals.data()), clause_start(f.clause_start.data()),
          size(f.literals.size()) {}
    Lit slot(std::uint64_t i) const noexcept { return Lit::from_code(literals[i]); }
    static bool live(Lit /*lit*/) noexcept { return true; }
    std::uint64_t clause(std::uint64_t i) noexcept {
        while (clause_start[c + 1] <= i) {
            ++c;
        }
        return c;
    }
};

template <class Index>
struct ThreeWideSlots {
    const std::uint32_t* literals;
    std::uint64_t size;

    explicit ThreeWideSlots(const ThreeWideFormula<Index>& f)
        : literals(f.literals.data()), size(f.literals.size()) {}
    Lit slot(std::uint64_t i) const noexcept { return Lit::from_code(literals[i]); }
    static bool live(Lit lit) noexcept { return lit.code != ThreeWideFormula<Index>::padding; }
    static std::uint64_t clause(std::uint64_t i) noexcept { return i / 3; }
};

// Slot i is field i % 3 of word i / 3.
template <class Index>
struct PackedThreeSlots {
    using Packed = PackedThreeFormula<Index>;
    const std::uint64_t* words;
    std::uint64_t size;

    explicit PackedThreeSlots(const Packed& f) : words(f.words.data()), size(3 * f.words.size()) {}
    Lit slot(std::uint64_t i) const noexcept {
        return Lit::from_code(
            static_cast<std::uint32_t>(words[i / 3] >> (Packed::field_bits * (i % 3))) &
            Packed::field_mask);
    }
    static bool live(Lit lit) noexcept { return lit.code != Packed::padding; }
    static std::uint64_t clause(std::uint64_t i) noexcept { return i / 3; }
};

template <class Index>
OffsetSlots<Index> slots_of(const Formula<Index>& f) {
    return OffsetSlots<Index>(f);
}
template <class Index>
ThreeWideSlots<Index> slots_of(const ThreeWideFormula<Index>& f) {
    return ThreeWideSlots<Index>(f);
}
template <class Index>
PackedThreeSlots<Index> slots_of(const PackedThreeFormula<Index>& f) {
    return PackedThreeSlots<Index>(f);
}

} // namespace detail

// Takes the simplified formula (any layout) and num_variables; returns the occurrence
// lists. Requires every literal's variable below num_variables. Holds after: the list
// of each literal holds each clause containing it once, ascending.
template <class Clauses, class Index = typename Clauses::IndexType>
Occurrences<Index> build_occurrences(const Clauses& formula, std::uint64_t num_variables) {
    Occurrences<Index> occ;
    occ.start = DynArray<Index>::zeroed(2 * num_variables + 1);
    Index* start = occ.start.data();
    auto slots = detail::slots_of(formula);
    const std::uint64_t total = slots.size;
    // Count into start[code + 1], then turn the counts into each list's first slot.
    // The literals name random variables, so the loops prefetch the counters they will
    // touch a few literals ahead (a padding slot requests a harmless valid address).
    constexpr std::uint64_t ahead = 64;
    for (std::uint64_t i = 0; i < total; ++i) {
        if (i + ahead < total) {
            const Lit later = slots.slot(i + ahead);
            __builtin_prefetch(start + (slots.live(later) ? later.code + 1 : 0), 1);
        }
        const Lit lit = slots.slot(i);
        if (slots.live(lit)) {
            assert(lit.var() < num_variables);
            ++start[lit.code + 1];
        }
    }
    for (std::uint64_t code = 0; code < 2 * num_variables; ++code) {
        start[code + 1] += start[code];
    }
    occ.clause_index = DynArray<Index>::zeroed(start[2 * num_variables]);
    // Fill with start[code] as the cursor; afterwards start[code] is list code + 1's
    // first slot, so shift the array back by one. The cursors are requested two
    // distances ahead, the entries they point at one distance ahead.
    Index* clause_index = occ.clause_index.data();
    for (std::uint64_t i = 0; i < total; ++i) {
        if (i + 2 * ahead < total) {
            const Lit later = slots.slot(i + 2 * ahead);
            __builtin_prefetch(start + (slots.live(later) ? later.code : 0), 1);
        }
        if (i + ahead < total) {
            const Lit later = slots.slot(i + ahead);
            __builtin_prefetch(clause_index + (slots.live(later) ? start[later.code] : 0), 1);
        }
        const Lit lit = slots.slot(i);
        if (slots.live(lit)) {
            clause_index[start[lit.code]++] = static_cast<Index>(slots.clause(i));
        }
    }
    for (std::uint64_t code = 2 * num_variables; code > 0; --code) {
        start[code] = start[code - 1];
    }
    start[0] = 0;
    return occ;
}

} // namespace vek::kelvane
