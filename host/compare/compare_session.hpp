// Running a comparison: every instance under plug-in A and plug-in B in one batch, the
// two solves of an instance next to each other (so that machine noise falls on both
// alike), one line per instance appended to DIR/compare.jsonl as soon as both ended.
// A rerun with the same DIR skips the instances already compared.
#pragma once

#include "host/batch/plan.hpp"
#include "host/batch/progress.hpp"
#include "host/compare/compare_record.hpp"
#include "host/core/supervisor.hpp"

#include <string>
#include <vector>

#include "host/external/solver_identity.hpp"

#include <optional>

namespace vek::host {

struct CompareSessionResult {
    std::vector<CompareRecord> records; // one per instance, in task order
    std::size_t already_recorded = 0;
    std::size_t run_now = 0;
};

// The comparison file in the output directory.
std::string compare_records_path(const std::string& out_dir);

// Takes the instances, the two solve settings, the parallelism, the output directory
// (created when missing) and the progress mode. Lines of the file under other settings
// stay, and their instances are compared again under these. Throws InputError when the
// directory or its file cannot be used, RunFailure when a line cannot be written (the
// lines written so far stay). A side with a solver runs that external solver (its
// request's program) instead of a plug-in, and its records name it.
CompareSessionResult
run_compare_session(const std::vector<BatchTask>& tasks, const RunRequest& a, const RunRequest& b,
                    unsigned jobs, const std::string& out_dir, ProgressMode progress,
                    const std::optional<SolverIdentity>& solver_a = std::nullopt,
                    const std::optional<SolverIdentity>& solver_b = std::nullopt);

} // namespace vek::host
