// `vek sweep`: solved fraction and median fuel against clause density for a fixed size,
// drawn as a plot (SVG or PNG) with its data beside it as CSV.
#include "host/batch_options.hpp"
#include "host/batch_plan.hpp"
#include "host/batch_session.hpp"
#include "host/commands.hpp"
#include "host/instance_defaults.hpp"
#include "host/instance_io.hpp"
#include "host/plot.hpp"
#include "host/results_summary.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace vek::host {

namespace {

// Bound to the command line by add_sweep_command and read once by run_sweep. Only the densities
// and the plot file are required.
struct SweepCommand {
    // Held by pointer because add_batch_options registers the options common to batch runs on this
    // same object, which run_sweep later turns into the RunRequest, the job count and the progress
    // mode.
    std::shared_ptr<BatchOptions> shared = std::make_shared<BatchOptions>();
    std::uint64_t variables = default_variables;
    std::string densities;
    std::uint64_t seeds = 100;
    std::string out;
    // Empty means derived from the plot's name, as for results below; run_sweep fills in both.
    std::string csv;
    std::string results;
};

// Bounds the density list before it is built, since a step of 1 over the 32-bit range would
// otherwise ask for billions of entries.
inline constexpr std::size_t max_points = 10000;

// Takes "A:B:STEP" (A <= B, STEP > 0; B is included when it lies on the grid) or one
// density "A". Returns the densities. Throws InputError otherwise.
std::vector<std::uint32_t> parse_densities(const std::string& text) {
    // The initial step of 1 serves the single-density form: "4200" sets only v[0], v[1] is then
    // copied from it, and the loop below yields exactly one point.
    std::uint32_t v[3] = {0, 0, 1};
    int count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (count < 3) {
        // from_chars takes no sign, space or prefix for an unsigned value, and reports a number
        // beyond 32 bits as an error; either way count becomes -1 and the text is refused.
        auto [next, ec] = std::from_chars(p, end, v[count]);
        if (ec != std::errc() || next == p) {
            count = -1;
            break;
        }
        ++count;
        p = next;
        if (p == end || *p != ':') {
            break;
        }
        ++p;
    }
    const std::string usage = "--densities '" + text +
                              "' must be FIRST:LAST:STEP in clauses per 1000 variables, e.g. "
                              "3000:5000:100, or one density";
    if (count == 1) {
        v[1] = v[0];
    }
    // Two numbers ("3000:5000") are refused as well, since the step would have to be guessed. The
    // zero-step test must come before the division below.
    if ((count != 1 && count != 3) || p != end || v[0] > v[1] || v[2] == 0) {
        throw InputError(usage);
    }
    // The quotient is one less than the number of points, hence >= rather than >. For
    // 3000:5000:100 it is 2000 / 100 = 20, giving 21 points; for 3000:5000:300 it is 6, giving 7
    // points that end at 4800.
    if ((v[1] - v[0]) / v[2] >= max_points) {
        throw InputError(usage + " with at most " + std::to_string(max_points) + " points");
    }
    std::vector<std::uint32_t> out;
    // The counter is 64 bits wide so that stepping past a last density near 2^32 - 1 ends the loop
    // instead of wrapping round to small values.
    for (std::uint64_t d = v[0]; d <= v[1]; d += v[2]) {
        out.push_back(static_cast<std::uint32_t>(d));
    }
    return out;
}

// Words the fuel setting for the plot title. An absent value and INT64_MAX are told apart: the
// first leaves the choice to the plug-in, the second is an explicit request for no practical
// limit.
std::string fuel_text(const RunRequest& request) {
    if (!request.fuel) {
        return "the plug-in's default fuel budget";
    }
    if (*request.fuel == INT64_MAX) {
        return "unlimited fuel (2^63 - 1)";
    }
    return "fuel budget " + std::to_string(*request.fuel);
}

// Swaps only the last extension and keeps the directory: "runs/a.svg" with ".csv" gives
// "runs/a.csv".
std::string sibling(const std::string& path, const char* extension) {
    return std::filesystem::path(path).replace_extension(extension).string();
}

// Writes one CSV row per density: the columns the plot reads (4: solved_fraction,
// 5: fuel_median) and the rest for people and spreadsheets.
void write_csv(const std::string& path, const std::vector<std::uint32_t>& densities,
               const std::vector<ResultRecord>& records) {
    std::map<std::uint32_t, std::vector<ResultRecord>> by_density;
    for (const ResultRecord& r : records) {
        // A record that carries no density is grouped under 0, so it reaches the file only if 0 is
        // one of the requested densities.
        by_density[r.density.value_or(0)].push_back(r);
    }
    std::ofstream csv(path);
    csv.precision(15); // fuel counts keep every digit
    csv << "density,instances,solved,solved_fraction,fuel_median,fuel_p90,wall_seconds_median,"
           "fuel_exhausted\n";
    for (std::uint32_t d : densities) {
        // Rows follow the requested densities, not the map: a density without records still gets a
        // row, because operator[] creates an empty group for it, and groups that were not
        // requested are left out.
        const ResultsSummary s = summarize_results(by_density[d]);
        csv << d << ',' << s.instances << ',' << s.per_outcome[0] << ',' << s.solved_fraction
            << ',';
        // Statistics that do not exist become empty fields, never zeros, and the commas are still
        // written so that each row keeps its eight columns. A row without fuel or time reads
        // d,instances,solved,fraction,,,,exhausted.
        if (s.fuel_used) {
            csv << s.fuel_used->median << ',' << s.fuel_used->p90;
        } else {
            csv << ',';
        }
        csv << ',';
        if (s.wall_seconds) {
            csv << s.wall_seconds->median;
        }
        csv << ',' << s.per_outcome[2] << '\n';
    }
    // One test covers the whole file: a failed open or an earlier failed write leaves the stream
    // in a failed state, and the flush brings out errors still hidden in the buffer.
    if (!csv.flush()) {
        throw InputError("cannot write the sweep data to " + path);
    }
}

// Options are checked first, then the session runs, then the CSV is written and the plot drawn
// from it. A bad density list or range therefore ends the command before any instance is solved.
int run_sweep(const SweepCommand& c) {
    const PlotFormat format = plot_format_for(c.out);
    const std::vector<std::uint32_t> densities = parse_densities(c.densities);
    // The upper bound equals the default report cap in child_protocol.hpp, where an assignment
    // takes at most one byte per variable.
    if (c.variables < 1 || c.variables > 2147483646) {
        throw InputError("--variables must be from 1 to 2147483646");
    }
    // Dividing the task limit avoids the overflow that seeds * densities could suffer. The divisor
    // is never zero, because parse_densities returns at least one density or throws.
    if (c.seeds < 1 || c.seeds > max_tasks_per_run / densities.size()) {
        throw InputError("--seeds must be from 1 to " +
                         std::to_string(max_tasks_per_run / densities.size()) +
                         " for this many densities");
    }
    const std::string csv = c.csv.empty() ? sibling(c.out, ".csv") : c.csv;
    const std::string results = c.results.empty() ? sibling(c.out, ".jsonl") : c.results;
    const RunRequest request = make_run_request(*c.shared);

    // Every density uses the same instance indices 0..seeds-1, so that the points differ
    // only in density.
    std::vector<BatchTask> tasks;
    for (std::uint32_t d : densities) {
        for (std::uint64_t i = 0; i < c.seeds; ++i) {
            // Tasks are laid out density by density; 21 densities with 100 seeds make 2100 tasks,
            // all held in memory before the session starts.
            tasks.push_back({i, {}, {c.variables, d}});
        }
    }
    const SessionResult session =
        run_session(tasks, request, job_count(*c.shared), results, progress_mode(*c.shared));
    // Must come before draw_sweep_plot, which is given only the path of this file and not the
    // records.
    write_csv(csv, densities, session.records);

    SweepPlot plot;
    plot.csv_path = csv;
    plot.out_path = c.out;
    plot.format = format;
    plot.title = "kelvane on " + std::to_string(c.variables) +
                 " variables: " + std::to_string(c.seeds) + " seeds per density, " +
                 fuel_text(request);
    draw_sweep_plot(plot);
    std::printf("plot %s, data %s, results %s (%zu run now, %zu already recorded)\n", c.out.c_str(),
                csv.c_str(), results.c_str(), session.run_now, session.already_recorded);
    return 0;
}

} // namespace

// As the options are bound to fields of c, the callback's copy of the pointer has to keep it alive
// until parsing is done. The callback ends by throwing Exit with run_sweep's status.
void add_sweep_command(CLI::App& app) {
    auto c = std::make_shared<SweepCommand>();
    auto* cmd = app.add_subcommand(
        "sweep", "Solved fraction and median fuel against clause density, as a plot (SVG or "
                 "PNG) with a CSV of the data; results are kept in a resumable JSON Lines file");
    cmd->add_option("--variables", c->variables, "Variables of every instance")
        ->capture_default_str();
    cmd->add_option("--densities", c->densities,
                    "FIRST:LAST:STEP in clauses per 1000 variables, e.g. 3000:5000:100")
        ->required();
    cmd->add_option("--seeds", c->seeds, "Instances per density (indices 0 to seeds - 1)")
        ->capture_default_str();
    cmd->add_option("--out,-o", c->out, "Plot file, .svg or .png")->required();
    cmd->add_option("--csv", c->csv, "Data file (default: the plot's name with .csv)");
    cmd->add_option("--results", c->results,
                    "Results file (default: the plot's name with .jsonl); a rerun skips what "
                    "it holds");
    add_batch_options(*cmd, c->shared);
    cmd->callback([c] { throw Exit{run_sweep(*c)}; });
}

} // namespace vek::host
