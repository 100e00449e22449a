// Occurrence lists: for every literal, the ascending indices of the clauses that hold it.
//
// All lists live in one array (compressed rows), indexed by literal code, so a variable's
// positive and negative lists are neighbours: clause_index[start[code] .. start[code + 1]).
// Every accessor requires a literal of a variable below num_variables.
// Built in two sweeps over the clauses, one counting and one filling (occurrence_fill.hpp),
// with no growth.
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"
#include "algorithms/src/satisfiability/kelvane/occurrence_fill.hpp"
#include "algorithms/src/satisfiability/kelvane/packed_three.hpp"
#include "algorithms/src/satisfiability/kelvane/three_wide.hpp"

#include <cassert>
#include <cstdint>

namespace vek::kelvane {

// Zero entries after the last list, so that a step may read the first entries of any
// list (for prefetching only) without testing its length: every such read stays in the
// array and names a clause.
inline constexpr std::uint64_t occurrence_slack = 4;

template <class Index>
struct Occurrences {
    DynArray<Index> start;        // 2 * num_variables + 1 entries
    DynArray<Index> clause_index; // one entry per literal of the formula, then the slack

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

namespace detail {

// Takes the formula, num_variables and a function from (entry count, code count) to the
// fill's shape; returns the occurrence lists, filled in that shape. See build_occurrences.
template <class Clauses, class ShapeOf, class Index = typename Clauses::IndexType>
Occurrences<Index> build_occurrences_shaped(const Clauses& formula, std::uint64_t num_variables,
                                            ShapeOf&& shape_of) {
    Occurrences<Index> occ;
    const std::uint64_t codes = 2 * num_variables;
    occ.start = DynArray<Index>::zeroed(codes + 1);
    Index* start = occ.start.data();
    const auto slots = slots_of(formula);
    const std::uint64_t total = slots.size;
    // Count into start[code + 1], then turn the counts into each list's first slot.
    // The literals name random variables, so the loop prefetches the counters it will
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
    for (std::uint64_t code = 0; code < codes; ++code) {
        start[code + 1] += start[code];
    }
    const std::uint64_t entries = start[codes];
    occ.clause_index = DynArray<Index>::zeroed(entries + occurrence_slack);
    // Fill with start[code] as the cursor; afterwards start[code] is list code + 1's
    // first slot, so shift the array back by one.
    fill_lists(slots, start, codes, occ.clause_index.data(), shape_of(entries, codes));
    for (std::uint64_t code = codes; code > 0; --code) {
        start[code] = start[code - 1];
    }
    start[0] = 0;
    return occ;
}

} // namespace detail

// Takes the simplified formula (any layout), num_variables and the scratch bytes the
// fill may hold on top of the lists (the caller's room below its peak); returns the
// occurrence lists. Requires every literal's variable below num_variables. Holds after:
// the list of each literal holds each clause containing it once, ascending.
template <class Clauses, class Index = typename Clauses::IndexType>
Occurrences<Index> build_occurrences(const Clauses& formula, std::uint64_t num_variables,
                                     std::uint64_t scratch_bytes = detail::fill_scratch_cap) {
    return detail::build_occurrences_shaped(
        formula, num_variables, [scratch_bytes](std::uint64_t entries, std::uint64_t codes) {
            return detail::fill_shape<Index>(entries, codes, scratch_bytes);
        });
}

} // namespace vek::kelvane
