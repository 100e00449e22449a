// The starting point of the search: the density parameter, the polarity bar, the initial
// assignment drawn variable by variable, and the true-literal count of every clause.
//
// A variable whose positive occurrences (counted, and weighted by clause length) clearly
// outweigh its negative ones may start true with a probability that grows with its
// positive share; every other variable starts false without a draw. All arithmetic is
// IEEE double, one rounding per operation, in a fixed order, so that the draws made (and
// skipped) are the same on every machine.
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"
#include "algorithms/src/satisfiability/kelvane/occurrences.hpp"
#include "algorithms/src/satisfiability/kelvane/simplify.hpp"
#include "challenges/random/fast_rng.hpp"

#include <cassert>
#include <cstdint>

namespace vek::kelvane {

// Takes the Challenge's clause count and num_variables; returns floor(100 m / n) in
// unsigned 64-bit arithmetic, as a double. Fails with "division by zero" when n is 0.
double clause_ratio(std::uint64_t num_clauses, std::uint64_t num_variables);

// Takes clause_ratio; returns ((clause_ratio + (-400.0)) * 0.001) + 1.28.
double polarity_threshold(double clause_ratio) noexcept;

// Both scores are inline: they run once per variable, and in the instrumented plug-in
// every return from a call flushes the accounting.
//
// Takes a variable's occurrence counts and the summed lengths of those clauses; returns
// its polarity score (threshold + 1.0 when it never occurs negatively).
inline double polarity_score(std::uint64_t pos, std::uint64_t neg, std::uint64_t pos_len,
                             std::uint64_t neg_len, double threshold) noexcept {
    if (neg == 0) {
        return threshold + 1.0;
    }
    const double r1 = static_cast<double>(pos) / static_cast<double>(neg);
    const double r2 =
        neg_len != 0 ? static_cast<double>(pos_len) / static_cast<double>(neg_len) : r1;
    const double a = r1 * 0.7;
    const double b = r2 * 0.3;
    return a + b;
}

// Takes the same counts; returns the probability that the variable starts true.
inline double true_probability(std::uint64_t pos, std::uint64_t neg, std::uint64_t pos_len,
                               std::uint64_t neg_len) noexcept {
    if (pos + neg == 0) {
        return 0.5;
    }
    const std::uint64_t total_len = pos_len + neg_len;
    const double share = static_cast<double>(pos) / static_cast<double>(pos + neg);
    const double len_share =
        static_cast<double>(pos_len) / static_cast<double>(total_len > 1 ? total_len : 1);
    const double a = share * 0.7;
    const double b = len_share * 0.3;
    return a + b;
}

// Takes the simplified formula, its occurrence lists, the fixed values, the threshold and
// the solver's stream. Returns num_variables bytes (0/1). Changes rng: one draw for every
// variable whose score exceeds the threshold, unless its probability is exactly 1, in
// variable order. Fixed variables take their fixed value after their draw.
// Requires occ built from formula over fixed.size() variables.
template <class Clauses, class Index>
DynArray<std::uint8_t> initial_assignment(const Clauses& formula, const Occurrences<Index>& occ,
                                          const DynArray<std::uint8_t>& fixed, double threshold,
                                          random::FastRng& rng) {
    const std::uint64_t n = fixed.size();
    assert(occ.start.size() == 2 * n + 1);
    DynArray<std::uint8_t> assignment = DynArray<std::uint8_t>::zeroed(n);
    // The summed clause length of a literal's list is longest * count minus what its
    // shorter clauses lack. Only the shorter clauses are visited (none when all clauses
    // have one length, as in generated formulas), so no list is walked.
    const std::uint64_t longest = formula.max_length();
    DynArray<std::uint64_t> shortfall;
    for (std::uint64_t c = 0; c < formula.num_clauses(); ++c) {
        const std::uint64_t length = formula.length(c);
        if (length == longest) {
            continue;
        }
        if (shortfall.empty()) {
            shortfall = DynArray<std::uint64_t>::zeroed(2 * n);
        }
        const auto literals = formula.clause(c);
        for (std::uint64_t k = 0; k < length; ++k) {
            shortfall[literals[k]] += longest - length;
        }
    }
    const auto summed_length = [&](Lit lit) -> std::uint64_t {
        const std::uint64_t full = longest * occ.count(lit);
        return shortfall.empty() ? full : full - shortfall[lit.code];
    };
    for (std::uint64_t v = 0; v < n; ++v) {
        const Lit positive = Lit::of(v, false);
        const std::uint64_t pos = occ.count(positive);
        const std::uint64_t neg = occ.count(positive.negated());
        const std::uint64_t pos_len = summed_length(positive);
        const std::uint64_t neg_len = neg > 0 ? summed_length(positive.negated()) : 0;
        std::uint8_t value = 0;
        if (!(polarity_score(pos, neg, pos_len, neg_len, threshold) <= threshold)) {
            value =
                random::draw_bernoulli(rng, true_probability(pos, neg, pos_len, neg_len)) ? 1 : 0;
        }
        if (fixed[v] == fixed_true) {
            value = 1;
        } else if (fixed[v] == fixed_false) {
            value = 0;
        }
        assignment[v] = value;
    }
    return assignment;
}

// Takes the formula (any layout) and an assignment; returns each clause's number of
// true literals. Count is 8 bits unless a clause is longer than 255 literals; requires
// a Count that holds every clause's length, and every literal's variable below
// assignment.size().
template <class Count, class Clauses>
DynArray<Count> count_true_literals(const Clauses& formula,
                                    const DynArray<std::uint8_t>& assignment) {
    const std::uint64_t m = formula.num_clauses();
    assert(formula.max_length() <= static_cast<std::uint64_t>(static_cast<Count>(~Count{0})));
    DynArray<Count> true_count = DynArray<Count>::zeroed(m);
    for (std::uint64_t c = 0; c < m; ++c) {
        Count count = 0;
        const auto literals = formula.clause(c);
        for (std::uint64_t k = 0, l = formula.length(c); k < l; ++k) {
            const Lit lit = Lit::from_code(literals[k]);
            assert(lit.var() < assignment.size());
            count = static_cast<Count>(count + lit.value_under(assignment[lit.var()]));
        }
        true_count[c] = count;
    }
    return true_count;
}

} // namespace vek::kelvane
