// The streaming fill of the occurrence lists against lists collected clause by clause,
// with shapes small enough that chunks end inside clauses, buckets hold a few codes,
// the last bucket is partial, and a list is longer than a chunk.
#include "algorithms/src/satisfiability/kelvane/occurrences.hpp"
#include "algorithms/src/satisfiability/kelvane/three_wide.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vek::kelvane::test {
namespace {

using Lists = std::vector<std::vector<std::uint32_t>>;

// Clause c holds the codes clauses[c]; every clause has two or three distinct variables.
Formula<std::uint32_t> formula_of(const std::vector<std::vector<std::uint32_t>>& clauses) {
    Formula<std::uint32_t> f;
    f.clause_start.push_back(0);
    for (const auto& clause : clauses) {
        for (std::uint32_t code : clause) {
            f.literals.push_back(code);
        }
        f.clause_start.push_back(static_cast<std::uint32_t>(f.literals.size()));
    }
    return f;
}

// Each literal's clauses, collected clause by clause: ascending, each once.
Lists expected_lists(const std::vector<std::vector<std::uint32_t>>& clauses,
                     std::uint64_t num_variables) {
    Lists lists(2 * num_variables);
    for (std::uint32_t c = 0; c < clauses.size(); ++c) {
        for (std::uint32_t code : clauses[c]) {
            lists[code].push_back(c);
        }
    }
    return lists;
}

Lists lists_of(const Occurrences<std::uint32_t>& occ, std::uint64_t num_variables) {
    Lists lists(2 * num_variables);
    for (std::uint32_t code = 0; code < 2 * num_variables; ++code) {
        lists[code].assign(occ.begin(Lit::from_code(code)), occ.end(Lit::from_code(code)));
    }
    return lists;
}

// Random clauses of two or three distinct variables over the first `used` variables.
std::vector<std::vector<std::uint32_t>> random_clauses(std::uint64_t count, std::uint64_t used,
                                                       std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<std::uint32_t>> clauses;
    for (std::uint64_t c = 0; c < count; ++c) {
        const std::uint64_t length = rng() % 4 == 0 ? 2 : 3;
        std::vector<std::uint32_t> clause;
        while (clause.size() < length) {
            const std::uint32_t var = static_cast<std::uint32_t>(rng() % used);
            bool fresh = true;
            for (std::uint32_t code : clause) {
                fresh = fresh && Lit::from_code(code).var() != var;
            }
            if (fresh) {
                clause.push_back(Lit::of(var, rng() % 2 == 1).code);
            }
        }
        clauses.push_back(clause);
    }
    return clauses;
}

struct Case {
    std::string name;
    std::uint64_t num_variables;
    std::vector<std::vector<std::uint32_t>> clauses;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // Variables 90..99 never occur: their lists, and whole buckets, are empty.
    out.push_back({"random_with_unused_tail", 100, random_clauses(700, 90, 1)});
    // Variable 0 positive in every clause: its list is longer than any chunk below.
    std::vector<std::vector<std::uint32_t>> hot = random_clauses(500, 40, 2);
    for (auto& clause : hot) {
        if (Lit::from_code(clause[0]).var() != 0 && Lit::from_code(clause[1]).var() != 0 &&
            (clause.size() < 3 || Lit::from_code(clause[2]).var() != 0)) {
            clause[0] = Lit::of(0, false).code;
        } else {
            for (auto& code : clause) {
                code = Lit::from_code(code).var() == 0 ? Lit::of(0, false).code : code;
            }
        }
    }
    out.push_back({"one_literal_in_every_clause", 40, hot});
    // An odd code count: the last bucket of any width above one code is partial.
    out.push_back({"odd_variable_count", 37, random_clauses(300, 37, 3)});
    return out;
}

// Every shape: direct, then buckets of 1, 2, 8 and 64 codes with chunks of 1, 5 (ending
// inside clauses), 64 pairs and all of them.
std::vector<detail::FillShape> shapes() {
    std::vector<detail::FillShape> out{{0, 0}};
    for (std::uint64_t log2 : {0, 1, 3, 6}) {
        for (std::uint64_t chunk : {1, 5, 64, 1 << 20}) {
            out.push_back({log2, chunk});
        }
    }
    return out;
}

TEST(KelvaneOccurrenceFill, EveryShapeGivesTheListsOfBothLayouts) {
    for (const Case& c : cases()) {
        const Lists expected = expected_lists(c.clauses, c.num_variables);
        for (const detail::FillShape shape : shapes()) {
            SCOPED_TRACE(c.name + " bucket_log2 " + std::to_string(shape.bucket_log2) +
                         " chunk_pairs " + std::to_string(shape.chunk_pairs));
            const auto with_shape = [shape](std::uint64_t, std::uint64_t) { return shape; };
            const Formula<std::uint32_t> offsets = formula_of(c.clauses);
            const Occurrences<std::uint32_t> from_offsets =
                detail::build_occurrences_shaped(offsets, c.num_variables, with_shape);
            EXPECT_EQ(lists_of(from_offsets, c.num_variables), expected);
            // The slack after the last list is zero: a step's unchecked reads name clause 0.
            ASSERT_EQ(from_offsets.clause_index.size(), offsets.literals.size() + occurrence_slack);
            EXPECT_TRUE(std::all_of(from_offsets.clause_index.end() - occurrence_slack,
                                    from_offsets.clause_index.end(),
                                    [](std::uint32_t entry) { return entry == 0; }));
            const ThreeWideFormula<std::uint32_t> three = to_three_wide(formula_of(c.clauses));
            const Occurrences<std::uint32_t> from_three =
                detail::build_occurrences_shaped(three, c.num_variables, with_shape);
            EXPECT_EQ(lists_of(from_three, c.num_variables), expected);
        }
    }
}

// The shape chosen for a formula: direct while the entries fit the core's cache, then
// buckets within the region bound and a scratch within the caller's allowance.
TEST(KelvaneOccurrenceFill, ShapeKeepsBucketsAndScratchWithinTheirBounds) {
    EXPECT_EQ(detail::fill_shape<std::uint32_t>(1000, 200, 1 << 20).chunk_pairs, 0U);
    const std::uint64_t entries = 12'600'000;
    const std::uint64_t codes = 2'000'000;
    const std::uint64_t allowance = 9 * 4'200'000;
    const detail::FillShape shape = detail::fill_shape<std::uint32_t>(entries, codes, allowance);
    const std::uint64_t per_code = (entries / codes + 1) * sizeof(std::uint32_t);
    EXPECT_LE((std::uint64_t{1} << shape.bucket_log2) * per_code, detail::bucket_region_bytes);
    EXPECT_GT((std::uint64_t{2} << shape.bucket_log2) * per_code, detail::bucket_region_bytes);
    EXPECT_GT(shape.chunk_pairs, 0U);
    EXPECT_LE(shape.chunk_pairs * sizeof(detail::CodeClause<std::uint32_t>), allowance);
    EXPECT_EQ(detail::fill_shape<std::uint32_t>(entries, codes, 0).chunk_pairs,
              detail::min_chunk_pairs);
}

} // namespace
} // namespace vek::kelvane::test
