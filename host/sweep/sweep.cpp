/*
 * Checks a sweep's grid and runs it from task list to plot. One task list is built and handed to a
 * session per plug-in, whose records are gathered in label order. The CSV is then written from
 * those records, and the plot is drawn last. Labels, requests, runs and results files share one
 * index, so their order must stay the same throughout.
 */
#include "host/sweep/sweep.hpp"

#include "host/batch/number_text.hpp"
#include "host/batch/plan.hpp"
#include "host/batch/session.hpp"
#include "host/core/output_file.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/generate_checked.hpp"
#include "host/sweep/plugin_labels.hpp"
#include "host/sweep/sweep_csv.hpp"

#include <cassert>
#include <cstdio>
#include <filesystem>

namespace vek::host {

namespace {

std::string fuel_text(const RunRequest& request) {
    if (!request.fuel) {
        return "the plug-in's default fuel budget";
    }
    if (*request.fuel == INT64_MAX) {
        return "unlimited fuel (2^63 - 1)";
    }
    return "fuel budget " + readable_count(*request.fuel);
}

// Swaps only the last extension and keeps the directory: out/a.b.svg with .csv gives out/a.b.csv.
std::string sibling(const std::string& path, const char* extension) {
    return std::filesystem::path(path).replace_extension(extension).string();
}

} // namespace

void check_sweep_grid(const SweepGrid& grid) {
    assert(!grid.densities.empty());
    if (!generated_variables_in_range(grid.variables)) {
        throw InputError(generated_variables_refusal());
    }
    // Dividing the limit avoids the overflow that instances * densities could hit. With a limit of
    // 10 and 3 densities, 3 instances pass (9 tasks) and 4 do not (12). An empty density list
    // would divide by zero, hence the assertion above.
    if (grid.instances < 1 || grid.instances > max_tasks_per_run / grid.densities.size()) {
        throw InputError("--instances must be from 1 to " +
                         std::to_string(max_tasks_per_run / grid.densities.size()) +
                         " for this many densities");
    }
}

int run_sweep(const Sweep& c) {
    assert(!c.requests.empty() && c.requests.size() == c.labels.size());
    const SweepGrid& grid = c.grid;
    const std::string csv = c.csv.empty() ? sibling(c.out, ".csv") : c.csv;
    const std::string results = c.results.empty() ? sibling(c.out, ".jsonl") : c.results;
    const std::vector<std::string>& labels = c.labels;
    // Checked before any solve runs; checked again when each is written.
    const OutputFile plot_check(c.out, {"the plot", false, true, {csv, results}});
    const OutputFile csv_check(csv, {"the sweep data", false, true, {results, c.out}});

    // Every density uses the same instance indices 0..instances-1, so that the points differ
    // only in density.
    std::vector<BatchTask> tasks;
    // Tasks run density by density: densities 3000 and 4000 with 2 instances give 3000/0, 3000/1,
    // 4000/0, 4000/1.
    for (std::uint32_t d : grid.densities) {
        for (std::uint64_t i = 0; i < grid.instances; ++i) {
            tasks.push_back({i, {}, {grid.variables, d}, {}});
        }
    }
    // One results file per plug-in when there are several: each resumes on its own.
    std::vector<PluginRecords> runs;
    std::vector<std::string> results_files;
    std::size_t run_now = 0;
    std::size_t already_recorded = 0;
    for (std::size_t p = 0; p < c.requests.size(); ++p) {
        // A lone plug-in keeps the results path as given, with no label added.
        const std::string file = c.requests.size() == 1 ? results : labelled(results, labels[p]);
        // The solvers list may be shorter than the requests; a missing entry means no external
        // solver.
        const std::optional<SolverIdentity> solver =
            p < c.solvers.size() ? c.solvers[p] : std::nullopt;
        SessionResult session =
            run_session(tasks, c.requests[p], c.jobs, file, c.progress, c.logs, solver);
        // Only the records are moved out; the session's two counts are still read below.
        runs.push_back({labels[p], std::move(session.records)});
        results_files.push_back(file);
        run_now += session.run_now;
        already_recorded += session.already_recorded;
    }
    // Must come before the drawing, which is given this CSV's path.
    write_sweep_csv(csv, grid.densities, runs, results_files);

    SweepPlot plot;
    plot.csv_path = csv;
    plot.out_path = c.out;
    plot.format = c.format;
    plot.x_axis = c.x_axis;
    plot.inputs = results_files;
    plot.inputs.push_back(csv);
    std::string names;
    for (std::size_t p = 0; p < labels.size(); ++p) {
        // Joins the labels as prose: "a", "a and b", "a, b and c".
        names += (p == 0 ? "" : p + 1 == labels.size() ? " and " : ", ") + labels[p];
    }
    // The fuel wording comes from the first request alone, so it describes the others only if they
    // share its budget.
    plot.title = names + " on " + std::to_string(grid.variables) +
                 " variables: " + std::to_string(grid.instances) + " instances per density, " +
                 fuel_text(c.requests.front());
    draw_sweep_plot(plot);
    std::string files;
    for (const std::string& file : results_files) {
        files += (files.empty() ? "" : ", ") + file;
    }
    std::string pictures;
    // A plot can have more than one path, so each is listed.
    for (const auto& [format, path] : sweep_plot_paths(plot)) {
        pictures += (pictures.empty() ? "" : ", ") + path;
    }
    std::printf("plot %s, data %s, results %s (%zu run now, %zu already recorded)\n",
                pictures.c_str(), csv.c_str(), files.c_str(), run_now, already_recorded);
    return 0;
}

} // namespace vek::host
