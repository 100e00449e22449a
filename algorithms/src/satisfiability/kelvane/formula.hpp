// The solver's own copy of the formula: every literal of every clause in one flat array,
// clause c occupying literals[clause_start[c] .. clause_start[c + 1]), each stored as its
// code (Lit::code; Lit::from_code reads one back).
#pragma once

#include "algorithms/src/satisfiability/kelvane/literal.hpp"
#include "runtime/dyn_array.hpp"

#include <cassert>
#include <cstdint>

namespace vek::kelvane {

// Index is the type of clause indices and literal offsets: 32 bits whenever the input's
// clause and literal counts allow it, 64 bits otherwise.
template <class Index>
struct Formula {
    using IndexType = Index;
    static constexpr std::uint64_t slot_width = 0; // clauses have their own lengths

    DynArray<std::uint32_t> literals; // literal codes
    DynArray<Index> clause_start;     // num_clauses() + 1 entries, clause_start[0] = 0

    std::uint64_t num_clauses() const noexcept {
        return clause_start.empty() ? 0 : clause_start.size() - 1;
    }
    // Requires c < num_clauses().
    std::uint64_t length(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        return clause_start[c + 1] - clause_start[c];
    }
    // Requires c < num_clauses(); returns the code of the first of its length(c) literals.
    const std::uint32_t* clause(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        return literals.data() + clause_start[c];
    }
    std::uint32_t* clause(std::uint64_t c) noexcept {
        assert(c < num_clauses());
        return literals.data() + clause_start[c];
    }
    // Requests clause c's offsets, the first line a reader of the clause takes. Any c
    // below num_clauses(); changes nothing.
    void prefetch(std::uint64_t c) const noexcept {
        assert(c < num_clauses());
        __builtin_prefetch(clause_start.data() + c);
    }
    // The length of the longest clause (0 without clauses).
    std::uint64_t max_length() const noexcept {
        std::uint64_t longest = 0;
        for (std::uint64_t c = 0; c < num_clauses(); ++c) {
            longest = length(c) > longest ? length(c) : longest;
        }
        return longest;
    }
};

} // namespace vek::kelvane
