/*
 * Writes the last report in one of two forms, touching the file only when the summary is solved
 * and verified.
 */
#include "host/core/solution_file.hpp"

#include "challenges/satisfiability/solution_text.hpp"
#include "host/readers/competition_model.hpp"

#include <ostream>

namespace vek::host {

bool write_solution(OutputFile& file, bool competition, const RunResult& result,
                    const SolveSummary& summary) {
    if (!summary.solved || !summary.all_verified) {
        return false;
    }
    // The summary must belong to this result: solved implies at least one report.
    const auto& last = result.reports.back();
    std::ostream& out = file.open();
    if (competition) {
        out << "s SATISFIABLE\n" << model_v_lines(last.data(), last.size());
    } else {
        out << satisfiability::write_solution_text(last.data(), last.size()) << '\n';
    }
    file.commit();
    return true;
}

} // namespace vek::host
