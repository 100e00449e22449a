// Helpers shared by the kelvane tests: building Challenge records from plain lists,
// capturing reports, and generated instances.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vek::kelvane::test {

using ClauseList = std::vector<std::vector<std::int32_t>>;

inline satisfiability::Challenge make_challenge(const ClauseList& clauses,
                                                std::uint64_t num_variables,
                                                std::uint64_t seed_word = 0) {
    satisfiability::Challenge challenge;
    challenge.num_variables = num_variables;
    for (int k = 0; k < 8; ++k) {
        challenge.seed[k] = static_cast<std::uint8_t>(seed_word >> (8 * k));
    }
    challenge.clauses = DynArray<satisfiability::Clause>::with_capacity(clauses.size());
    for (const auto& clause : clauses) {
        satisfiability::Clause copy = satisfiability::Clause::with_capacity(clause.size());
        for (std::int32_t literal : clause) {
            copy.push_back(literal);
        }
        challenge.clauses.push_back(std::move(copy));
    }
    return challenge;
}

inline ClauseList clause_list(const satisfiability::Challenge& challenge) {
    ClauseList out;
    for (const auto& clause : challenge.clauses) {
        out.emplace_back(clause.begin(), clause.end());
    }
    return out;
}

// Records every report; optionally answers each with an error value.
struct ReportLog {
    std::vector<std::vector<std::uint8_t>> reports;
    bool fail_every_report = false;

    static ErrorValue* record(void* context, const satisfiability::Solution* solution) {
        auto* log = static_cast<ReportLog*>(context);
        log->reports.emplace_back(solution->assignment.begin(), solution->assignment.end());
        return log->fail_every_report ? make_error("refused") : nullptr;
    }
    SaveSolution callback() { return SaveSolution{this, &ReportLog::record}; }
};

} // namespace vek::kelvane::test
