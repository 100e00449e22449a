#include "host/core/solution_file.hpp"

#include "challenges/satisfiability/solution_text.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/competition_model.hpp"

#include <fstream>

namespace vek::host {

bool write_solution(const std::string& path, bool competition, const RunResult& result,
                    const SolveSummary& summary) {
    if (!summary.solved || !summary.all_verified) {
        return false;
    }
    const auto& last = result.reports.back();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (competition) {
        out << "s SATISFIABLE\n" << model_v_lines(last.data(), last.size());
    } else {
        out << satisfiability::write_solution_text(last.data(), last.size()) << '\n';
    }
    out.close();
    if (!out) {
        throw InputError(path + ": cannot write the solution (check the path and free space)");
    }
    return true;
}

} // namespace vek::host
