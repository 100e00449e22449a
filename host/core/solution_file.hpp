// The satisfying assignment of a solve written to a file: the Solution text form, or the
// competition's `s SATISFIABLE` line with `v` lines.
#pragma once

#include "host/core/output_file.hpp"
#include "host/core/solve_summary.hpp"
#include "host/core/supervisor.hpp"

#include <string>

namespace vek::host {

// Takes the file (checked when the command started), the form (true: competition `v`
// lines) and the run with its summary; writes the last report, when it is a verified
// satisfying assignment. Returns false when there was none to write. Throws RunFailure
// when the file cannot be written.
bool write_solution(OutputFile& file, bool competition, const RunResult& result,
                    const SolveSummary& summary);

} // namespace vek::host
