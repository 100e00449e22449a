// The solver's own copy of the formula: every literal of every clause in one flat array,
// clause c occupying literals[clause_start[c] .. clause_start[c + 1]).
//
// Literals are stored as codes: variable v (1-based) true is 2(v - 1), false is
// 2(v - 1) + 1. The negation of a code is code ^ 1, its variable index code >> 1, and
// per-literal arrays (the occurrence lists) are indexed by the code directly. Every code
// fits 32 bits because a signed 32-bit literal names at most variable 2^31.
#pragma once

#include "runtime/dyn_array.hpp"

#include <cstdint>

namespace vek::kelvane {

using LiteralCode = std::uint32_t;

// Takes a literal whose variable v satisfies 1 <= v <= 2^31; returns its code.
inline LiteralCode literal_code(std::int64_t literal) noexcept {
    const std::int64_t v = literal < 0 ? -literal : literal;
    return static_cast<LiteralCode>(2 * (v - 1) + (literal < 0 ? 1 : 0));
}

// Takes a code; returns the signed literal it stands for.
inline std::int64_t code_literal(LiteralCode code) noexcept {
    const std::int64_t v = static_cast<std::int64_t>(code >> 1) + 1;
    return (code & 1) != 0 ? -v : v;
}

// Index is the type of clause indices and literal offsets: 32 bits whenever the input's
// clause and literal counts allow it, 64 bits otherwise.
template <class Index>
struct Formula {
    using IndexType = Index;
    static constexpr std::uint64_t slot_width = 0; // clauses have their own lengths

    DynArray<LiteralCode> literals;
    DynArray<Index> clause_start; // num_clauses() + 1 entries, clause_start[0] = 0

    std::uint64_t num_clauses() const noexcept {
        return clause_start.empty() ? 0 : clause_start.size() - 1;
    }
    std::uint64_t length(std::uint64_t c) const noexcept {
        return clause_start[c + 1] - clause_start[c];
    }
    const LiteralCode* clause(std::uint64_t c) const noexcept {
        return literals.data() + clause_start[c];
    }
    LiteralCode* clause(std::uint64_t c) noexcept { return literals.data() + clause_start[c]; }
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
