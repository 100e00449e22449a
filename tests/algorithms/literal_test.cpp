// The solver's literal: its code layout, negation, variable, sign and order, and the
// contracts on what it can name.
#include "algorithms/src/satisfiability/kelvane/literal.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vek::kelvane::test {
namespace {

struct LitCase {
    std::int64_t literal;
    std::uint32_t code;
    std::uint32_t var;
    bool negative;
};

TEST(KelvaneLit, CodeVariableSignAndNegation) {
    const LitCase cases[] = {
        {1, 0, 0, false},
        {-1, 1, 0, true},
        {2, 2, 1, false},
        {-7, 13, 6, true},
        {std::int64_t{1} << 31, 0xFFFFFFFEu, 0x7FFFFFFFu, false},
        {-(std::int64_t{1} << 31), 0xFFFFFFFFu, 0x7FFFFFFFu, true},
    };
    for (const LitCase& k : cases) {
        const Lit lit = Lit::from_signed(k.literal);
        EXPECT_EQ(lit.code, k.code) << k.literal;
        EXPECT_EQ(lit.var(), k.var) << k.literal;
        EXPECT_EQ(lit.is_negative(), k.negative) << k.literal;
        EXPECT_EQ(lit.to_signed(), k.literal);
        EXPECT_EQ(lit, Lit::of(k.var, k.negative)) << k.literal;
        EXPECT_EQ(lit.negated().to_signed(), -k.literal);
        EXPECT_EQ(lit.negated().negated(), lit);
        EXPECT_NE(lit.negated(), lit);
        EXPECT_EQ(lit.positive().to_signed(), k.negative ? -k.literal : k.literal);
        EXPECT_EQ(lit.negative().to_signed(), k.negative ? k.literal : -k.literal);
        // True exactly when the variable's value is the literal's polarity.
        EXPECT_EQ(lit.value_under(1), k.negative ? 0 : 1) << k.literal;
        EXPECT_EQ(lit.value_under(0), k.negative ? 1 : 0) << k.literal;
    }
}

TEST(KelvaneLit, OrderIsByCodeSoAVariablesTwoLiteralsAreNeighbours) {
    const Lit x1 = Lit::from_signed(1);
    const Lit not_x1 = Lit::from_signed(-1);
    const Lit x2 = Lit::from_signed(2);
    EXPECT_LT(x1, not_x1);
    EXPECT_LT(not_x1, x2);
    EXPECT_GT(x2, x1);
    EXPECT_LE(x1, x1);
    EXPECT_EQ(not_x1.code + 1, x2.code);
}

// The contracts are asserts: live in debug and sanitizer builds, compiled out of release.
TEST(KelvaneLitDeathTest, RejectsWhatNoLiteralNames) {
    EXPECT_DEBUG_DEATH(Lit::from_signed(0), "");
    EXPECT_DEBUG_DEATH(Lit::from_signed((std::int64_t{1} << 31) + 1), "");
    EXPECT_DEBUG_DEATH(Lit::of(std::uint64_t{1} << 31, false), "");
}

} // namespace
} // namespace vek::kelvane::test
