// A packed copy of a formula whose clauses all have two or three literals and whose
// literal codes all fit 21 bits: clause c is the one 64-bit word words[c], its literals
// in bits 0..20, 21..41 and 42..62 (bit 63 stays clear), and a two-literal clause holds
// the padding code, all 21 bits set, in its third field. That is 8 bytes per clause
// against the three-slot layout's 12, and a clause never straddles a cache line.
//
// Reading a clause decodes it into three 32-bit codes; the search exchanges a literal
// among the decoded codes and stores the word back. It exchanges only positions below a
// clause's length, so the padding stays in the third field for good.
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"
#include "algorithms/src/satisfiability/kelvane/three_wide.hpp"

#include <array>
#include <cassert>
#include <cstdint>

namespace vek::kelvane {

template <class Index>
struct PackedThreeFormula {
    using IndexType = Index;
    static constexpr std::uint64_t slot_width = 3;
    static constexpr unsigned field_bits = 21;
    static constexpr std::uint32_t field_mask = (std::uint32_t{1} << field_bits) - 1;
    // The decoded code of a two-literal clause's third field; the layout is used only
    // when it names no literal.
    static constexpr std::uint32_t padding = field_mask;

    DynArray<std::uint64_t> words; // one per clause

    // Takes three codes, each at most field_mask; returns them as one word.
    static constexpr std::uint64_t pack(const std::array<std::uint32_t, 3>& codes) noexcept {
        assert(codes[0] <= field_mask && codes[1] <= field_mask && codes[2] <= field_mask);
        return std::uint64_t{codes[0]} | std::uint64_t{codes[1]} << field_bits |
               std::uint64_t{codes[2]} << (2 * field_bits);
    }
    // Takes a word made by pack; returns its three codes, padding included.
    static constexpr std::array<std::uint32_t, 3> unpack(std::uint64_t word) noexcept {
        return {static_cast<std::uint32_t>(word) & field_mask,
                static_cast<std::uint32_t>(word >> field_bits) & field_mask,
                static_cast<std::uint32_t>(word >> (2 * field_bits))};
    }

    std::uint64_t num_clauses() const noexcept { return words.size(); }
    // Requires c < num_clauses().
    std::uint64_t length(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        return words[c] >> (2 * field_bits) == padding ? 2 : 3;
    }
    // Requires c < num_clauses(); returns the codes of its length(c) literals, followed by
    // the padding when it has two. A copy: store writes a changed clause back.
    std::array<std::uint32_t, 3> clause(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        return unpack(words[c]);
    }
    // Requires c < num_clauses() and codes a permutation of clause(c)'s first length(c)
    // codes, the padding kept third; makes them clause c.
    void store(std::uint64_t c, const std::array<std::uint32_t, 3>& codes) noexcept {
        assert(c < num_clauses());
        words[c] = pack(codes);
    }
    // Requests clause c's word. Any c below num_clauses(); changes nothing.
    void prefetch(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        __builtin_prefetch(words.data() + c);
    }
    // The length of the longest clause (0 without clauses).
    std::uint64_t max_length() const noexcept { return longest_of_two_or_three(*this); }
};

template <class Clauses>
inline constexpr bool is_packed_three_v = false;
template <class Index>
inline constexpr bool is_packed_three_v<PackedThreeFormula<Index>> = true;

// Takes num_variables; returns whether every code, 2 num_variables - 1 at most, lies
// below the packed layout's padding with a code to spare (2 num_variables + 1 < padding).
inline bool fits_packed_three_codes(std::uint64_t num_variables) noexcept {
    return 2 * num_variables + 1 < PackedThreeFormula<std::uint32_t>::padding;
}

// Takes a simplified formula and num_variables; returns whether the packed layout can
// hold it: every clause has at most three literals and its codes fit (above).
template <class Index>
bool fits_packed_three(const Formula<Index>& formula, std::uint64_t num_variables) noexcept {
    return fits_packed_three_codes(num_variables) && formula.max_length() <= 3;
}

// Takes a simplified formula's clause count; returns whether the search packs its
// clauses when they fit. Measured at density 4.2 (first 2 million steps, one core), the
// packed layout is as fast as three slots with 10^4 and 10^5 variables, within the
// noise, and saves 16 MiB with 10^6 (4.2 million clauses) at the same speed. Below 2^20
// clauses the saving is small and packing would change the fuel charged per step of
// every small solve, so those keep three slots, as break counts are chosen by size.
inline bool packs_clauses_for(std::uint64_t num_clauses) noexcept {
    constexpr std::uint64_t packed_clause_limit = std::uint64_t{1} << 20;
    return num_clauses > packed_clause_limit;
}

// Takes a formula for which fits_packed_three holds and whose clauses all have 2 or 3
// literals (as simplify leaves them); returns the same clauses packed. The words are a
// new array, filled before the input is freed. That copy never sets the peak: the state
// built afterwards holds the words too, and in place of the input's literal codes and
// offsets it holds an occurrence entry (an Index) per literal and two Index per clause
// (the unsatisfied list and positions), no fewer bytes.
template <class Index>
PackedThreeFormula<Index> to_packed_three(Formula<Index>&& formula) {
    using Packed = PackedThreeFormula<Index>;
    const std::uint64_t m = formula.num_clauses();
    Packed out;
    // Written through the pointer, not appended: in the instrumented plug-in every
    // return from a call flushes the accounting, and an append per clause is a call.
    out.words = DynArray<std::uint64_t>::zeroed(m);
    std::uint64_t* words = out.words.data();
    const std::uint32_t* literals = formula.literals.data();
    const Index* start = formula.clause_start.data();
    for (std::uint64_t c = 0; c < m; ++c) {
        // Moved as stored codes: no literal is looked at, only fields are filled.
        const std::uint32_t* in = literals + start[c];
        assert(start[c + 1] - start[c] == 2 || start[c + 1] - start[c] == 3);
        const bool three = start[c + 1] - start[c] == 3;
        words[c] = Packed::pack({in[0], in[1], three ? in[2] : Packed::padding});
    }
    formula = Formula<Index>();
    return out;
}

// Takes a packed formula; returns the same clauses in three slots. The slots are a new
// array, filled before the words are freed. Used when the simplification wrote packed
// words for a formula that it left too small to be packed (packs_clauses_for): the slots
// and the words, 20 bytes per clause, are fewer than the state built afterwards holds
// (the slots, an occurrence entry per literal, a count, an unsatisfied-list entry and a
// position per clause).
template <class Index>
ThreeWideFormula<Index> to_three_wide(PackedThreeFormula<Index>&& formula) {
    const std::uint64_t m = formula.num_clauses();
    ThreeWideFormula<Index> out;
    out.literals = DynArray<std::uint32_t>::zeroed(3 * m);
    std::uint32_t* literals = out.literals.data();
    for (std::uint64_t c = 0; c < m; ++c) {
        const std::array<std::uint32_t, 3> codes = formula.clause(c);
        const bool three = codes[2] != PackedThreeFormula<Index>::padding;
        literals[3 * c] = codes[0];
        literals[3 * c + 1] = codes[1];
        literals[3 * c + 2] = three ? codes[2] : ThreeWideFormula<Index>::padding;
    }
    formula = PackedThreeFormula<Index>();
    return out;
}

} // namespace vek::kelvane
