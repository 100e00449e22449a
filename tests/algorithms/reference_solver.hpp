// A plain implementation of the whole solve, written for clarity rather than speed:
// lists of lists, 64-bit indices, each rule transcribed as stated. The differential
// tests run it next to the solver and compare every flip.
#pragma once

#include "challenges/random/fast_rng.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vek::kelvane::test {

// Solves a CNF formula by simplification, a seeded initial assignment and then single-variable
// flips, recording every flip so that a run can be compared step by step. Simplification fixes
// unit variables and yields the working clauses, from which occurrence lists, true-literal counts
// and the unsatisfied list are built in that order. Each step takes one random draw, picks an
// unsatisfied clause and a variable in it, and updates the counts and the list. The order of
// literals, lists and draws decides later choices, so reordering any of them changes the flips.
struct ReferenceResult {
    bool unsatisfiable = false;                     // the simplification ended the solve
    std::vector<std::uint64_t> flips;               // variable index of every step
    std::vector<std::uint8_t> assignment;           // as the search left it
    bool satisfied = false;                         // ended with every clause satisfied in budget
    std::vector<std::vector<std::int32_t>> clauses; // simplified, literal order as left
    std::vector<std::uint64_t> unsat;               // the unsatisfied list as left
};

// step, break_count and flip work on state that solve builds, and step also needs a non-empty
// unsatisfied list. solve rebuilds this state on each call, so one object can take several
// formulas in turn.
class ReferenceSolver {
public:
    using Clauses = std::vector<std::vector<std::int32_t>>;

    // budget: the flip budget to use instead of the computed one, when given.
    ReferenceResult solve(const Clauses& input, std::uint64_t n, std::uint64_t seed_word,
                          std::optional<std::uint64_t> budget) {
        ReferenceResult result;
        // One generator serves the whole solve: the initial assignment draws first, in variable
        // order, then each step takes one draw.
        random::FastRng rng = random::fast_rng_from_u64(seed_word);
        n_ = n;
        fixed_true_.assign(n, false);
        fixed_false_.assign(n, false);
        if (!simplify(input)) {
            result.unsatisfiable = true;
            return result;
        }
        pos_.assign(n, {});
        neg_.assign(n, {});
        // Clauses are visited in ascending order, so each list is ascending too; flip appends
        // newly unsatisfied clauses in this order.
        for (std::uint64_t c = 0; c < clauses_.size(); ++c) {
            for (std::int32_t literal : clauses_[c]) {
                (literal > 0 ? pos_ : neg_)[std::abs(literal) - 1].push_back(c);
            }
        }
        // The division is done in integers before the conversion and uses the clause count before
        // simplification: 10 clauses over 3 variables give 333. n must not be zero.
        const double ratio = static_cast<double>(100 * input.size() / n);
        const double threshold = ((ratio + (-400.0)) * 0.001) + 1.28;
        assignment_.assign(n, 0);
        for (std::uint64_t v = 0; v < n; ++v) {
            const std::uint64_t pos = pos_[v].size();
            const std::uint64_t neg = neg_[v].size();
            std::uint64_t pos_len = 0;
            std::uint64_t neg_len = 0;
            for (std::uint64_t c : pos_[v]) {
                pos_len += clauses_[c].size();
            }
            for (std::uint64_t c : neg_[v]) {
                neg_len += clauses_[c].size();
            }
            double score;
            // Without negative occurrences there is no ratio to form, so the score is set above
            // the threshold and the variable goes to the draw.
            if (neg == 0) {
                score = threshold + 1.0;
            } else {
                const double r1 = double(pos) / double(neg);
                const double r2 = neg_len != 0 ? double(pos_len) / double(neg_len) : r1;
                score = r1 * 0.7 + r2 * 0.3;
            }
            bool value = false;
            // The generator is consulted only above the threshold; at or below it the variable
            // starts false. With pos 2, neg 1, pos_len 6 and neg_len 2, the score is 2 * 0.7 + 3 *
            // 0.3 = 2.3 and p is about 0.692.
            if (score > threshold) {
                double p;
                if (pos + neg == 0) {
                    p = 0.5;
                } else {
                    p = (double(pos) / double(pos + neg)) * 0.7 +
                        (double(pos_len) / double(std::max<std::uint64_t>(pos_len + neg_len, 1))) *
                            0.3;
                }
                value = random::draw_bernoulli(rng, p);
            }
            // Fixed values are applied after the draw. A fixed variable has no occurrences left,
            // so it still goes through the draw with p = 0.5; skipping that would shift the random
            // stream for the variables after it.
            if (fixed_true_[v]) {
                value = true;
            }
            if (fixed_false_[v]) {
                value = false;
            }
            assignment_[v] = value ? 1 : 0;
        }
        true_count_.assign(clauses_.size(), 0);
        for (std::uint64_t c = 0; c < clauses_.size(); ++c) {
            for (std::int32_t literal : clauses_[c]) {
                true_count_[c] += is_true(literal) ? 1 : 0;
            }
        }
        // All bits set marks a clause that is not in the unsatisfied list.
        unsat_position_.assign(clauses_.size(), ~std::uint64_t{0});
        unsat_.clear();
        for (std::uint64_t c = 0; c < clauses_.size(); ++c) {
            if (true_count_[c] == 0) {
                unsat_position_[c] = unsat_.size();
                unsat_.push_back(c);
            }
        }
        double a = ratio * 20.0;
        a = a + 1000.0;
        a = a * double(n);
        double d = ratio * 0.5;
        d = d + 100.0;
        const double x = (10000000000.0 - a) / d;
        // The quotient is truncated, and a negative one becomes 0 before the unsigned conversion.
        // For n = 1000 and ratio 420, a is 9400000 and d is 310, giving 32227741 flips.
        const std::uint64_t max_flips = budget ? *budget : (x < 0 ? 0 : std::uint64_t(x));
        std::uint64_t flips = 0;
        // A zero budget is tested first, so it reports satisfied as false even when no clause is
        // unsatisfied.
        if (max_flips == 0) {
            result.satisfied = false;
        } else if (unsat_.empty()) {
            result.satisfied = true;
        } else {
            for (;;) {
                result.flips.push_back(step(random::draw_u64(rng)));
                ++flips;
                // The budget is tested before the list, so a flip that satisfies the last clause
                // but also uses up the budget leaves satisfied false.
                if (flips == max_flips) {
                    break;
                }
                if (unsat_.empty()) {
                    result.satisfied = true;
                    break;
                }
            }
        }
        result.assignment = assignment_;
        result.clauses = clauses_;
        result.unsat = unsat_;
        return result;
    }

    // One step with the given draw; returns the flipped variable's index.
    std::uint64_t step(std::uint64_t r) {
        std::uint64_t c;
        // The same r selects the clause, the exchange and the walk or greedy rule. This bound lies
        // above the greedy one below, so every draw that samples five positions is also greedy.
        if (r < 14757395258967642112ULL) {
            c = unsat_[r % unsat_.size()];
        } else {
            const std::uint64_t L = unsat_.size();
            const std::uint64_t q = L / 5;
            const std::uint64_t b = r % std::max<std::uint64_t>(q, 1);
            c = unsat_[b];
            // The products are divided after multiplying, which spreads the positions over the
            // list: L = 12 and r = 7 give b = 1, then 3, 5, 8 and 10. Short lists repeat
            // positions, and the strict comparison keeps the earliest of equally short clauses.
            for (std::uint64_t k = 1; k <= 4; ++k) {
                const std::uint64_t candidate = unsat_[(b + k * L / 5) % L];
                if (clauses_[candidate].size() < clauses_[c].size()) {
                    c = candidate;
                }
            }
        }
        std::vector<std::int32_t>& clause = clauses_[c];
        if (clause.size() > 1) {
            // The exchange stays in the stored clause and so affects later visits: r = 5 turns [1,
            // 2] into [2, 1].
            std::swap(clause[0], clause[r % clause.size()]);
        }
        // The first variable in the current order whose flip breaks nothing is taken at once,
        // whatever r is.
        for (std::int32_t literal : clause) {
            const std::uint64_t v = std::abs(literal) - 1;
            if (break_count(v) == 0) {
                flip(v);
                return v;
            }
        }
        // Below the bound the literal just moved to the front is flipped; from it upwards the
        // smallest break count wins, ties going to the earliest literal.
        std::uint64_t v = std::abs(clause[0]) - 1;
        if (r >= 9592306918328967168ULL) {
            for (std::int32_t literal : clause) {
                const std::uint64_t u = std::abs(literal) - 1;
                if (break_count(u) < break_count(v)) {
                    v = u;
                }
            }
        }
        flip(v);
        return v;
    }

    // Counts the clauses that v's currently true literal alone satisfies, which are those that
    // flipping v would make unsatisfied.
    std::uint64_t break_count(std::uint64_t v) const {
        const auto& list = assignment_[v] == 1 ? pos_[v] : neg_[v];
        std::uint64_t count = 0;
        for (std::uint64_t c : list) {
            count += true_count_[c] == 1 ? 1 : 0;
        }
        return count;
    }

    // Clauses gaining a true literal are handled before those losing one, so removals from the
    // unsatisfied list come before appends; the other order would leave the list arranged
    // differently.
    void flip(std::uint64_t v) {
        const std::uint8_t old = assignment_[v];
        const auto& gain = old == 1 ? neg_[v] : pos_[v];
        const auto& loss = old == 1 ? pos_[v] : neg_[v];
        for (std::uint64_t c : gain) {
            if (true_count_[c] == 0) {
                const std::uint64_t i = unsat_position_[c];
                unsat_position_[c] = ~std::uint64_t{0};
                const std::uint64_t last = unsat_.back();
                unsat_.pop_back();
                // The last element fills the gap: removing clause 0 from [0, 1, 2] leaves [2, 1].
                // If the removed clause was itself last, the pop is enough.
                if (i < unsat_.size()) {
                    unsat_[i] = last;
                    unsat_position_[last] = i;
                }
            }
            true_count_[c] += 1;
        }
        for (std::uint64_t c : loss) {
            true_count_[c] -= 1;
            if (true_count_[c] == 0) {
                unsat_position_[c] = unsat_.size();
                unsat_.push_back(c);
            }
        }
        assignment_[v] = old ^ 1;
    }

private:
    bool is_true(std::int32_t literal) const {
        return literal > 0 ? assignment_[literal - 1] == 1 : assignment_[-literal - 1] == 0;
    }

    // Passes to a fixpoint; false when the formula is found unsatisfiable. Inputs of the
    // tests hold valid literals only.
    bool simplify(const Clauses& input) {
        Clauses current = input;
        for (;;) {
            bool changed = false;
            Clauses output;
            for (const auto& clause : current) {
                std::vector<std::int32_t> fresh;
                bool discarded = false;
                for (std::size_t i = 0; i < clause.size() && !discarded; ++i) {
                    const std::int32_t literal = clause[i];
                    const std::uint64_t v = std::abs(literal) - 1;
                    // Looking only forward is enough, since an earlier opposite literal would
                    // already have discarded the clause. For copies it keeps the last one: [1, 2,
                    // 1] becomes [2, 1].
                    const bool later_negation =
                        std::find(clause.begin() + i + 1, clause.end(), -literal) != clause.end();
                    const bool later_copy =
                        std::find(clause.begin() + i + 1, clause.end(), literal) != clause.end();
                    const bool true_now =
                        (literal > 0 && fixed_true_[v]) || (literal < 0 && fixed_false_[v]);
                    const bool false_now = !true_now && (fixed_true_[v] || fixed_false_[v]);
                    if (true_now || later_negation) {
                        discarded = true; // the clause goes: satisfied, or a tautology
                    } else if (false_now || later_copy) {
                        changed = true; // the literal goes: false, or repeated later
                    } else {
                        fresh.push_back(literal);
                    }
                }
                if (discarded) {
                    changed = true;
                    continue;
                }
                // An empty clause, or one whose literals are all false under the fixed variables,
                // cannot be satisfied. Contradicting units end here: after {1}, the clause {-1}
                // loses its only literal.
                if (fresh.empty()) {
                    return false;
                }
                // The fix takes effect at once for later clauses in this pass, while clauses
                // already output need another pass, hence the changed flag. The variable was still
                // free here, so it is never fixed both ways.
                if (fresh.size() == 1) {
                    (fresh[0] > 0 ? fixed_true_ : fixed_false_)[std::abs(fresh[0]) - 1] = true;
                    changed = true;
                    continue;
                }
                output.push_back(fresh);
            }
            current = output;
            // A pass without changes proves that no remaining clause holds a fixed variable and
            // that each has at least two literals.
            if (!changed || current.empty()) {
                clauses_ = current;
                return true;
            }
        }
    }

    std::uint64_t n_ = 0;
    std::vector<bool> fixed_true_, fixed_false_;
    Clauses clauses_;
    // Indexed by variable from 0, so literal 3 or -3 belongs to entry 2.
    std::vector<std::vector<std::uint64_t>> pos_, neg_;
    std::vector<std::uint8_t> assignment_;
    std::vector<std::uint64_t> true_count_; // wide: long clauses are counted exactly
    // For each position i in the list, unsat_position_[unsat_[i]] is i, which lets flip remove a
    // clause without searching.
    std::vector<std::uint64_t> unsat_, unsat_position_;
};

} // namespace vek::kelvane::test
