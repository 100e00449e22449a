// Helpers shared by the kelvane tests: the kit's challenge builder, capturing reports.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "tests/support/challenge.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vek::kelvane::test {

using vek::test::clause_list;
using vek::test::ClauseList;
using vek::test::make_challenge;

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
