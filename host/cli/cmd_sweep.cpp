// `vek sweep`: solved fraction (with its 95% Wilson interval) and median fuel against
// the clause ratio or density for a fixed size, drawn as a plot (SVG or PNG) with its data
// beside it as CSV. With --plugin given more than once, each plug-in runs the same
// instances and is one series of the plot and one block of CSV rows (the plugin column).
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"
#include "host/cli/solver_options.hpp"
#include "host/errors/errors.hpp"
#include "host/sweep/plugin_labels.hpp"
#include "host/sweep/sweep.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

namespace vek::host {

namespace {

struct SweepCommand {
    std::shared_ptr<BatchOptions> shared = std::make_shared<BatchOptions>();
    std::vector<std::string> plugins; // every --plugin, in order; empty: the default
    std::uint64_t variables = default_variables;
    std::string densities;
    std::uint64_t seeds = 100;
    std::string out;
    std::string csv;
    std::string results;
    std::string x_axis = "ratio";
};

inline constexpr std::size_t max_points = 10000;

// Takes "A:B:STEP" (A <= B, STEP > 0; B is included when it lies on the grid) or one
// density "A". Returns the densities. Throws InputError otherwise.
std::vector<std::uint32_t> parse_densities(const std::string& text) {
    std::uint32_t v[3] = {0, 0, 1};
    int count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (count < 3) {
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
    if ((count != 1 && count != 3) || p != end || v[0] > v[1] || v[2] == 0) {
        throw InputError(usage);
    }
    if ((v[1] - v[0]) / v[2] >= max_points) {
        throw InputError(usage + " with at most " + std::to_string(max_points) + " points");
    }
    std::vector<std::uint32_t> out;
    for (std::uint64_t d = v[0]; d <= v[1]; d += v[2]) {
        out.push_back(static_cast<std::uint32_t>(d));
    }
    return out;
}

SweepAxis parse_axis(const std::string& text) {
    if (text == "ratio") {
        return SweepAxis::ratio;
    }
    if (text == "density") {
        return SweepAxis::density;
    }
    throw InputError("--x-axis '" + text +
                     "' must be ratio (clauses per variable) or density (clauses per 1000 "
                     "variables)");
}

int run_sweep_command(const SweepCommand& c) {
    Sweep sweep;
    sweep.out = c.out;
    sweep.format = plot_format_for(c.out);
    sweep.x_axis = parse_axis(c.x_axis);
    sweep.grid = {c.variables, parse_densities(c.densities), c.seeds};
    check_sweep_grid(sweep.grid);
    sweep.csv = c.csv;
    sweep.results = c.results;
    // An external solver is one more line of the sweep, after the plug-ins (none by
    // default beside it).
    const std::optional<SolverIdentity> solver = chosen_solver(*c.shared);
    const std::vector<std::string> plugins = !c.plugins.empty() ? c.plugins
                                             : solver           ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.shared->plugin};
    sweep.labels = plugin_labels(plugins);
    // Every plug-in is checked before any runs, so that a typo in the last one is not
    // found only after the others have run.
    for (const std::string& plugin : plugins) {
        BatchOptions options = *c.shared;
        options.plugin = plugin;
        options.solver.clear();
        options.solver_shell = false;
        options.solver_version_arg.clear();
        sweep.requests.push_back(make_run_request(options));
        sweep.solvers.emplace_back();
    }
    if (solver) {
        if (std::find(sweep.labels.begin(), sweep.labels.end(), solver->name) !=
            sweep.labels.end()) {
            throw InputError("the --solver name " + solver->name +
                             " is a plug-in's label as well: give the solver another name");
        }
        sweep.labels.push_back(solver->name);
        sweep.requests.push_back(make_run_request(*c.shared, solver));
        sweep.solvers.push_back(solver);
    }
    sweep.jobs = job_count(*c.shared);
    sweep.progress = progress_mode(*c.shared);
    sweep.logs = c.shared->logs;
    return run_sweep(sweep);
}

} // namespace

void add_sweep_command(CLI::App& app) {
    auto c = std::make_shared<SweepCommand>();
    auto* cmd = app.add_subcommand(
        "sweep", "Solved fraction (with its 95% Wilson interval) and median fuel against the "
                 "clause ratio or density, as a plot (SVG or PNG) with a CSV of the data; "
                 "results are kept in a resumable JSON Lines file");
    cmd->add_option("--variables", c->variables, "Variables of every instance")
        ->capture_default_str()
        ->check(non_negative_number());
    cmd->add_option("--densities", c->densities,
                    "FIRST:LAST:STEP in clauses per 1000 variables, e.g. 3000:5000:100")
        ->required();
    cmd->add_option("--seeds", c->seeds, "Instances per density (indices 0 to seeds - 1)")
        ->capture_default_str()
        ->check(non_negative_number());
    cmd->add_option("--out,-o", c->out, "Plot file, .svg or .png")->required();
    cmd->add_option("--csv", c->csv, "Data file (default: the plot's name with .csv)");
    cmd->add_option("--results", c->results,
                    "Results file (default: the plot's name with .jsonl); a rerun skips what "
                    "it holds");
    cmd->add_option("--x-axis", c->x_axis,
                    "ratio (clauses per variable, density / 1000) or density (clauses per 1000 "
                    "variables)")
        ->capture_default_str();
    add_batch_options(*cmd, c->shared);
    // A sweep takes --plugin more than once: one series per plug-in.
    CLI::Option* plugin = cmd->get_option("--plugin");
    plugin->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    plugin->description(plugin->get_description() +
                        "; give it more than once to compare plug-ins, one series each");
    cmd->callback([c, plugin] {
        c->plugins = plugin->results();
        throw Exit{run_sweep_command(*c)};
    });
}

} // namespace vek::host
