// The solver's literal: variable v (1-based) true is code 2(v - 1), false is 2(v - 1) + 1.
//
// A literal and its negation differ in the low bit only, so negation is one XOR, the
// variable index one shift, and per-literal arrays (the occurrence lists) are indexed by
// the code directly, a variable's positive and negative entries side by side. Every code
// fits 32 bits because a signed 32-bit literal names at most variable 2^31.
//
// Lit is a trivially copyable wrapper of the 32-bit code, passed exactly like the bare
// integer, so the search compiles to the same instructions as on raw codes. The flat
// arrays (clauses, scratch lists) store the bare code, the storage format: a code read
// from one becomes a Lit with from_code, and a Lit is stored as its .code. That keeps the
// element types, and so the names of the functions instantiated on them, those of the
// integer version.
#pragma once

#include <cassert>
#include <compare>
#include <cstdint>
#include <type_traits>

namespace vek::kelvane {

struct Lit {
    std::uint32_t code;

    // Takes a stored code; returns the literal it stands for.
    static constexpr Lit from_code(std::uint32_t code) noexcept { return Lit{code}; }
    // Takes variable index var (0-based) and whether the literal is negative; returns it.
    static constexpr Lit of(std::uint64_t var, bool negative) noexcept {
        assert(var < (std::uint64_t{1} << 31));
        return Lit{static_cast<std::uint32_t>(2 * var + (negative ? 1 : 0))};
    }
    // Takes a signed literal whose variable v satisfies 1 <= v <= 2^31; returns it.
    static constexpr Lit from_signed(std::int64_t literal) noexcept {
        const std::int64_t v = literal < 0 ? -literal : literal;
        assert(v >= 1 && v <= (std::int64_t{1} << 31));
        return of(static_cast<std::uint64_t>(v - 1), literal < 0);
    }

    constexpr Lit negated() const noexcept { return Lit{code ^ 1}; }
    // The positive literal of the same variable (the lower code of the pair).
    constexpr Lit positive() const noexcept { return Lit{code & ~std::uint32_t{1}}; }
    // The negative literal of the same variable (the higher code of the pair).
    constexpr Lit negative() const noexcept { return Lit{code | 1}; }
    // The 0-based variable index.
    constexpr std::uint32_t var() const noexcept { return code >> 1; }
    constexpr bool is_negative() const noexcept { return (code & 1) != 0; }
    // 1 when the literal is true under a variable value of 0 or 1, else 0. Computed and
    // returned at the code's width, so that summing it into a count needs no narrowing.
    constexpr std::uint32_t value_under(std::uint8_t variable_value) const noexcept {
        return variable_value ^ (code & 1);
    }
    // The signed literal it stands for.
    constexpr std::int64_t to_signed() const noexcept {
        const std::int64_t v = static_cast<std::int64_t>(var()) + 1;
        return is_negative() ? -v : v;
    }

    friend constexpr bool operator==(Lit, Lit) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(Lit, Lit) noexcept = default;
};

static_assert(std::is_trivially_copyable_v<Lit> && sizeof(Lit) == sizeof(std::uint32_t) &&
              alignof(Lit) == alignof(std::uint32_t));

} // namespace vek::kelvane
