#include "tests/kit/random_walk/mod.hpp"

#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"
#include "challenges/random/fast_rng.hpp"
#include "runtime/dyn_array.hpp"
#include "runtime/failure.hpp"

#include <cstdio>
#include <utility>

namespace vek::random_walk {

namespace {

using satisfiability::Challenge;
using satisfiability::Solution;

// A literal's code: 2 (v - 1) for +v, 2 (v - 1) + 1 for -v; it is true when the
// assignment of v differs from its sign bit.
std::uint64_t code_of(std::int32_t literal) {
    const std::uint64_t magnitude =
        literal < 0
            ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(literal))
            : static_cast<std::uint64_t>(literal);
    return 2 * (magnitude - 1) + (literal < 0 ? 1 : 0);
}

// A uniform index below `count` (at least 1) from one 64-bit draw, by the high half of the
// 128-bit product (the bias is below count / 2^64).
std::uint64_t draw_below(random::FastRng& rng, std::uint64_t count) {
    return static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(random::draw_u64(rng)) * count) >> 64);
}

struct Walk {
    std::uint64_t num_variables = 0;
    DynArray<std::uint64_t> clause_start; // clause c's codes are codes[start[c]..start[c+1])
    DynArray<std::uint64_t> codes;
    DynArray<std::uint64_t> occ_start; // clauses holding code k: occ[occ_start[k]..[k+1])
    DynArray<std::uint64_t> occ;
    DynArray<std::uint8_t> assignment;
    DynArray<std::uint64_t> true_count;
    DynArray<std::uint64_t> unsat;    // the unsatisfied clauses, in no order
    DynArray<std::uint64_t> position; // each clause's place in unsat, when there
    random::FastRng rng{};
};

bool is_true(const Walk& w, std::uint64_t code) {
    return w.assignment[code / 2] != (code & 1);
}

void add_unsat(Walk& w, std::uint64_t clause) {
    w.position[clause] = w.unsat.size();
    w.unsat.push_back(clause);
}

void remove_unsat(Walk& w, std::uint64_t clause) {
    const std::uint64_t last = w.unsat[w.unsat.size() - 1];
    w.unsat[w.position[clause]] = last;
    w.position[last] = w.position[clause];
    w.unsat.truncate(w.unsat.size() - 1);
}

// Copies the clauses as codes, builds the occurrence lists, draws the starting assignment
// (one bit per variable) and counts the true literals of every clause. Fails on a
// literal that is 0 or names no variable of the instance.
void prepare(const Challenge& challenge, Walk& w) {
    const std::uint64_t n = challenge.num_variables;
    const std::uint64_t m = challenge.clauses.size();
    w.num_variables = n;
    std::uint64_t total = 0;
    for (const satisfiability::Clause& clause : challenge.clauses) {
        total += clause.size();
    }
    w.clause_start = DynArray<std::uint64_t>::zeroed(m + 1);
    w.codes = DynArray<std::uint64_t>::zeroed(total);
    w.occ_start = DynArray<std::uint64_t>::zeroed(2 * n + 1);
    std::uint64_t next = 0;
    for (std::uint64_t c = 0; c < m; ++c) {
        w.clause_start[c] = next;
        for (const std::int32_t literal : challenge.clauses[c]) {
            if (literal == 0 || code_of(literal) >= 2 * n) {
                fail("literal out of range");
            }
            w.codes[next++] = code_of(literal);
            ++w.occ_start[code_of(literal) + 1];
        }
    }
    w.clause_start[m] = next;
    for (std::uint64_t k = 0; k < 2 * n; ++k) {
        w.occ_start[k + 1] += w.occ_start[k];
    }
    w.occ = DynArray<std::uint64_t>::zeroed(total);
    DynArray<std::uint64_t> filled = DynArray<std::uint64_t>::zeroed(2 * n);
    for (std::uint64_t c = 0; c < m; ++c) {
        for (std::uint64_t i = w.clause_start[c]; i < w.clause_start[c + 1]; ++i) {
            const std::uint64_t code = w.codes[i];
            w.occ[w.occ_start[code] + filled[code]++] = c;
        }
    }
    w.rng = random::fast_rng_from_u64(random::load_le64(challenge.seed.data()));
    w.assignment = DynArray<std::uint8_t>::zeroed(n);
    for (std::uint64_t v = 0; v < n; ++v) {
        w.assignment[v] = random::draw_bool(w.rng) ? 1 : 0;
    }
    w.true_count = DynArray<std::uint64_t>::zeroed(m);
    w.position = DynArray<std::uint64_t>::zeroed(m);
    w.unsat = DynArray<std::uint64_t>::with_capacity(m);
    for (std::uint64_t c = 0; c < m; ++c) {
        for (std::uint64_t i = w.clause_start[c]; i < w.clause_start[c + 1]; ++i) {
            w.true_count[c] += is_true(w, w.codes[i]) ? 1 : 0;
        }
        if (w.true_count[c] == 0) {
            add_unsat(w, c);
        }
    }
}

// One step: a random unsatisfied clause (an empty clause is never satisfied, and is
// left alone), a random literal of it, and that literal's variable flipped. A call of
// its own, so that the fuel budget is tested at every step.
[[gnu::noinline]] void step(Walk& w) {
    const std::uint64_t clause = w.unsat[draw_below(w.rng, w.unsat.size())];
    const std::uint64_t length = w.clause_start[clause + 1] - w.clause_start[clause];
    if (length == 0) {
        return;
    }
    const std::uint64_t made_true = w.codes[w.clause_start[clause] + draw_below(w.rng, length)];
    const std::uint64_t made_false = made_true ^ 1;
    w.assignment[made_true / 2] ^= 1;
    for (std::uint64_t i = w.occ_start[made_false]; i < w.occ_start[made_false + 1]; ++i) {
        const std::uint64_t c = w.occ[i];
        if (--w.true_count[c] == 0) {
            add_unsat(w, c);
        }
    }
    for (std::uint64_t i = w.occ_start[made_true]; i < w.occ_start[made_true + 1]; ++i) {
        const std::uint64_t c = w.occ[i];
        if (w.true_count[c]++ == 0) {
            remove_unsat(w, c);
        }
    }
}

} // namespace

ErrorValue* solve_challenge(const Challenge& challenge, const SaveSolution& save_solution,
                            const HyperparametersMap* /*hyperparameters_map*/) {
    {
        Solution baseline{DynArray<std::uint8_t>::zeroed(challenge.num_variables)};
        save_solution.report(baseline);
    }
    const double ratio = kelvane::clause_ratio(challenge.clauses.size(), challenge.num_variables);
    Walk w;
    prepare(challenge, w);
    const std::uint64_t budget = kelvane::max_flips(ratio, challenge.num_variables);
    for (std::uint64_t flips = 0; !w.unsat.empty() && flips < budget; ++flips) {
        step(w);
    }
    if (w.unsat.empty()) {
        Solution found{std::move(w.assignment)};
        save_solution.report(found);
    }
    return nullptr;
}

void help() {
    std::fputs("No help information available.\n", stdout);
}

} // namespace vek::random_walk
