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
#include "host/options/density.hpp"
#include "host/sweep/plugin_labels.hpp"
#include "host/sweep/sweep.hpp"

#include <algorithm>
#include <memory>

namespace vek::host {

namespace {

struct SweepCommand {
    std::shared_ptr<BatchOptions> shared = std::make_shared<BatchOptions>();
    std::vector<std::string> plugins; // every --plugin, in order; empty: the default
    std::uint64_t variables = default_variables;
    std::string densities;
    std::uint64_t instances = 100;
    std::string out;
    std::string csv;
    std::string results;
    std::string x_axis = "ratio";
};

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
    sweep.grid = {c.variables, parse_density_list(c.densities, "--densities"), c.instances};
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
    add_variables_option(*cmd, c->variables);
    cmd->add_option("--densities", c->densities,
                    "Densities: a list 3000,4000,4260, a range FIRST:LAST:STEP such as "
                    "3000:5000:100, or both (3000,4000:4500:100); each in clauses per 1000 "
                    "variables, or with a decimal point in clauses per variable (4.0:4.5:0.1)")
        ->required();
    cmd->add_option("--instances", c->instances,
                    "Instances per density, a count: indices 0 to N - 1 at every density")
        ->capture_default_str()
        ->type_name("COUNT")
        ->transform(count_value("--instances", 0, UINT64_MAX));
    cmd->add_option("--out,-o", c->out,
                    "Plot file, .svg, .pdf or .png (the SVG and PDF forms are written beside it)")
        ->required();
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
