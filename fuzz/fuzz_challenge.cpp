// entry_point with small Challenge records built from the fuzzer's bytes: literals 0,
// +-num_variables, beyond it and INT32_MIN, repeats, negations, clauses longer than 255
// literals, empty clauses, contradicting units, num_variables 0, some thousands, and 2^63
// or more. Whatever the record, no crash and no leak; the baseline comes first with
// num_variables entries; every later report satisfies every clause; the same record
// gives the same reports twice.
//
// Clauses made only of valid literals are completed, when needed, with a literal true
// under an assignment hidden in the input, so every formula is satisfiable unless it
// holds an empty clause, a contradicting pair of units or an invalid literal. Each of
// those ends the solve in the first simplification pass, so no input pays for a search
// that runs its whole flip budget; and a satisfiable formula without them must be solved.
#include "challenges/satisfiability/challenge.hpp"
#include "fuzz/entry_call.hpp"
#include "fuzz/fuzz_support.hpp"
#include "runtime/failure.hpp"

#include <algorithm>
#include <climits>

namespace {

using namespace vek;
using satisfiability::Literal;

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;

    bool empty() const { return size == 0; }
    std::uint8_t next() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

// Byte codes of the clause stream; every other byte is an in-range literal.
enum Code : std::uint8_t {
    end_clause = 0xff,
    zero_literal = 0xfe,
    plus_n = 0xfd,
    minus_n = 0xfc,
    beyond_n = 0xfb,
    int32_min = 0xfa,
    repeat_previous = 0xf9,
    negate_previous = 0xf8,
    long_run = 0xf7, // next byte k: 8k + 8 more literals
    conflict = 0xf6, // next byte picks v: units (v) and (-v)
    empty_clause = 0xf5,
};

constexpr std::size_t max_literals = 1 << 17;

struct Formula {
    std::uint64_t num_variables = 0;
    std::uint64_t plant_bits = 0;
    std::vector<std::vector<Literal>> clauses;
    std::vector<bool> raw; // not completed by the hidden assignment
    bool has_invalid = false;
    bool has_refutation = false; // an empty clause or a contradicting pair of units
};

std::uint64_t read_num_variables(Bytes& in) {
    const std::uint8_t mode = in.next();
    switch (mode & 3) {
    case 0:
        return 0;
    case 3:
        switch (in.next() & 3) {
        case 0:
            return 256 + (std::uint64_t{in.next()} << 8 | in.next());
        case 1:
            return (std::uint64_t{1} << 63) + in.next();
        case 2:
            return ~std::uint64_t{0};
        default:
            return 255 + (in.next() & 3); // around the 8-bit count boundary
        }
    default:
        return 1 + in.next() % 40;
    }
}

bool plant_value(const Formula& f, std::uint64_t v) {
    return ((f.plant_bits >> (v % 64)) ^ (v * 0x9e37 >> 7)) & 1;
}

bool valid(const Formula& f, Literal lit) {
    const std::uint64_t magnitude =
        lit < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(lit))
                : static_cast<std::uint64_t>(lit);
    return magnitude >= 1 && magnitude <= f.num_variables;
}

bool true_under_plant(const Formula& f, Literal lit) {
    const auto v = static_cast<std::uint64_t>(lit < 0 ? -static_cast<std::int64_t>(lit) : lit);
    return plant_value(f, v) == (lit > 0);
}

// Takes a variable no greater than INT32_MAX (a valid literal's, with num_variables below
// 2^63).
Literal planted_literal(const Formula& f, std::uint64_t v) {
    return plant_value(f, v) ? static_cast<Literal>(v) : -static_cast<Literal>(v);
}

Formula decode(Bytes in) {
    Formula f;
    f.num_variables = read_num_variables(in);
    for (int i = 0; i < 8; ++i) {
        f.plant_bits = f.plant_bits << 8 | in.next();
    }
    const std::uint64_t n = f.num_variables;
    // As a literal: n itself when it fits, else the largest literal there is.
    const Literal top = n <= INT32_MAX ? static_cast<Literal>(n) : INT32_MAX;
    std::vector<Literal> clause;
    std::size_t closed_literals = 0;
    const auto close = [&](bool raw) {
        if (!clause.empty() || raw) {
            closed_literals += clause.size();
            f.clauses.push_back(clause);
            f.raw.push_back(raw);
            clause.clear();
        }
    };
    const auto in_range = [&](std::uint64_t k) {
        return static_cast<Literal>(n == 0 ? k + 1 : k % n + 1);
    };
    while (!in.empty() && closed_literals + clause.size() < max_literals) {
        const std::uint8_t b = in.next();
        switch (b) {
        case end_clause:
            close(false);
            break;
        case zero_literal:
            clause.push_back(0);
            break;
        case plus_n:
            clause.push_back(top);
            break;
        case minus_n:
            clause.push_back(-top);
            break;
        case beyond_n:
            clause.push_back(n < INT32_MAX ? static_cast<Literal>(n + 1) : INT32_MIN);
            break;
        case int32_min:
            clause.push_back(INT32_MIN);
            break;
        case repeat_previous:
        case negate_previous:
            if (!clause.empty() && clause.back() != INT32_MIN) {
                clause.push_back(b == repeat_previous ? clause.back() : -clause.back());
            }
            break;
        case long_run: {
            const std::size_t count = 8 * std::size_t{in.next()} + 8;
            const std::uint64_t stride = 1 + in.next();
            for (std::size_t i = 0; i < count; ++i) {
                const Literal lit = in_range(i * stride);
                clause.push_back(i % 3 == 0 ? -lit : lit);
            }
            break;
        }
        case conflict: {
            close(false);
            const Literal v = in_range(in.next());
            clause = {v};
            close(true);
            clause = {-v};
            close(true);
            f.has_refutation = true;
            break;
        }
        case empty_clause:
            close(false);
            close(true);
            f.has_refutation = true;
            break;
        default: {
            const Literal lit = in_range(b >> 1);
            clause.push_back((b & 1) != 0 ? -lit : lit);
        }
        }
    }
    close(false);
    for (std::size_t c = 0; c < f.clauses.size(); ++c) {
        std::vector<Literal>& lits = f.clauses[c];
        const bool all_valid =
            std::all_of(lits.begin(), lits.end(), [&](Literal lit) { return valid(f, lit); });
        f.has_invalid |= !all_valid;
        // Beyond 2^63 variables the solve ends before the clauses are read.
        if (f.raw[c] || !all_valid || f.num_variables >= std::uint64_t{1} << 63) {
            continue;
        }
        if (std::none_of(lits.begin(), lits.end(),
                         [&](Literal lit) { return true_under_plant(f, lit); })) {
            const std::int64_t first = lits[0];
            lits.push_back(
                planted_literal(f, static_cast<std::uint64_t>(first < 0 ? -first : first)));
        }
    }
    return f;
}

satisfiability::Challenge to_challenge(const Formula& f) {
    satisfiability::Challenge c;
    c.num_variables = f.num_variables;
    for (int i = 0; i < 8; ++i) {
        c.seed[i] = static_cast<std::uint8_t>(f.plant_bits >> (8 * i));
    }
    for (const auto& lits : f.clauses) {
        satisfiability::Clause clause;
        for (Literal lit : lits) {
            clause.push_back(lit);
        }
        c.clauses.push_back(std::move(clause));
    }
    return c;
}

void check_outcome(const Formula& f, const satisfiability::Challenge& challenge,
                   const fuzz::Outcome& out) {
    fuzz::check(!out.failed || out.error == names::panic_message,
                "an error other than the fixed one");
    const std::uint64_t n = f.num_variables;
    if (n >= std::uint64_t{1} << 63) {
        fuzz::check(out.failed && out.reports.empty(), "an unsizable assignment was reported");
        return;
    }
    fuzz::check(!out.reports.empty(), "no baseline report");
    fuzz::check(out.reports.size() <= 2, "more than the baseline and one final report");
    for (const auto& report : out.reports) {
        fuzz::check(report.size() == n, "a report without num_variables entries");
    }
    fuzz::check(std::all_of(out.reports[0].begin(), out.reports[0].end(),
                            [](std::uint8_t b) { return b == 0; }),
                "the baseline is not all false");
    for (std::size_t i = 1; i < out.reports.size(); ++i) {
        fuzz::check(
            satisfiability::satisfies(challenge, out.reports[i].data(), out.reports[i].size()),
            "a report after the baseline leaves a clause false");
    }
    if (n > 0 && !f.has_invalid && !f.has_refutation) {
        fuzz::check(!out.failed && out.reports.size() == 2,
                    "a satisfiable formula of valid literals was not solved");
    }
    if (f.has_refutation && !f.has_invalid) {
        fuzz::check(out.reports.size() == 1, "a refuted formula reported an assignment");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    report_failures = false;
    test::reset_tracking();
    {
        const Formula f = decode(Bytes{data, size});
        const satisfiability::Challenge challenge = to_challenge(f);
        const HyperparametersRecord absent{hyperparameters_absent, nullptr, 0};
        const fuzz::Outcome first = fuzz::call(challenge, absent);
        check_outcome(f, challenge, first);
        // Nothing of one solve may depend on addresses or leftovers of another.
        fuzz::check(fuzz::call(challenge, absent) == first, "the same record gave other reports");
    }
    fuzz::check_allocator_clean();
    return 0;
}
