// One batch run against its results file: skip what the file already holds, run the
// rest with progress, append each record as it comes, and give back every record of
// the batch (old and new) for its summary.
#pragma once

#include "host/batch/plan.hpp"
#include "host/batch/progress.hpp"
#include "host/batch/results_record.hpp"
#include "host/core/supervisor.hpp"
#include "host/external/solver_identity.hpp"

#include <optional>

#include <string>
#include <vector>

namespace vek::host {

struct SessionResult {
    std::vector<ResultRecord> records; // one per task of the batch, in task order
    std::size_t already_recorded = 0;  // how many of them an earlier run had written
    std::size_t run_now = 0;
};

// Takes the tasks, the shared solve settings, the parallelism, the results file path
// (empty: keep the records in memory only), the progress mode and the directory for the
// children's logs (empty: none). Every record names the vek version, the plug-in (path
// and SHA-256), the settings and the machine that produced it, and how it was measured
// (the jobs, and with request.pin the CPU it ran on). The file's records under other
// settings (another plug-in, budget, hyperparameters, time or memory limit) stay, and their
// instances run again under this run's. Throws InputError when the results file or the
// log directory cannot be used, and RunFailure when a record cannot be written (the records
// written so far stay). A log that cannot be written is reported on standard error and the
// batch goes on.
// With `solver`, the request runs that external solver (its program) instead of a
// plug-in, and the records name it instead.
SessionResult run_session(const std::vector<BatchTask>& tasks, const RunRequest& request,
                          unsigned jobs, const std::string& out_path, ProgressMode progress,
                          const std::string& logs_dir,
                          const std::optional<SolverIdentity>& solver = std::nullopt);

} // namespace vek::host
