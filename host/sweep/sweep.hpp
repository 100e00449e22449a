// `vek sweep`'s run: the same instance indices at every density of the grid for each
// plug-in, one resumable results file per plug-in, then the CSV and the plot drawn from it.
#pragma once

#include "host/external/solver_identity.hpp"

#include <optional>

#include "host/batch/progress.hpp"
#include "host/core/supervisor.hpp"
#include "host/plot/plot.hpp"
#include "host/sweep/sweep_plot.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vek::host {

// The instances of a sweep: `instances` instance indices (0 to instances - 1) of `variables`
// variables at each density, in clauses per 1000 variables.
struct SweepGrid {
    std::uint64_t variables = 0;
    std::vector<std::uint32_t> densities;
    std::uint64_t instances = 0;
};

// Throws InputError when the variables are not from 1 to max_generated_variables, or the
// grid would hold more than max_tasks_per_run tasks (or none).
void check_sweep_grid(const SweepGrid& grid);

// Everything a sweep runs with, its options already checked.
struct Sweep {
    SweepGrid grid;
    std::vector<std::string> labels;  // one per plug-in, see plugin_labels
    std::vector<RunRequest> requests; // one per plug-in, in the order of labels
    // Beside each request: the external solver it runs instead of a plug-in, if any.
    std::vector<std::optional<SolverIdentity>> solvers;
    unsigned jobs = 1;
    ProgressMode progress = ProgressMode::quiet;
    std::string logs; // empty: no log files
    std::string out;  // the plot
    PlotFormat format = PlotFormat::svg;
    SweepAxis x_axis = SweepAxis::ratio;
    std::string csv;     // empty: the plot's name with .csv
    std::string results; // empty: the plot's name with .jsonl; "-LABEL" added per plug-in
                         // when there are several
};

// Takes the sweep; runs it (a rerun skips what the results files hold), writes the CSV,
// draws the plot and prints where each went. Returns the exit status. Throws RunFailure
// when a record, the CSV or the plot cannot be written.
int run_sweep(const Sweep& sweep);

} // namespace vek::host
