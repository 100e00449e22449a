// `vek compare`: two plug-ins (or one under two settings) on the same instances, each
// instance's two solves next to each other; one line per instance in DIR/compare.jsonl,
// the reviewer's summary in DIR/summary.json, and the cactus and scatter plots.
#include "host/batch/plan.hpp"
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"
#include "host/cli/solver_options.hpp"
#include "host/compare/compare_plan.hpp"
#include "host/compare/compare_plot.hpp"
#include "host/compare/compare_session.hpp"
#include "host/compare/compare_summary.hpp"
#include "host/errors/errors.hpp"
#include "host/options/memory_size.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vek::host {

namespace {

struct CompareCommand {
    std::string plugin_a, plugin_b;
    std::string seeds;
    std::uint64_t variables = default_variables;
    std::uint32_t density = default_density;
    std::vector<std::string> files;
    std::string fuel = "max", fuel_a, fuel_b;
    std::string hyperparameters_a, hyperparameters_b;
    bool have_hyperparameters_a = false, have_hyperparameters_b = false;
    std::string timeout = "0";
    std::string memory_limit; // empty: the machine's memory shared among the solves
    unsigned jobs = 0;
    std::string out;
    bool quiet = false;
    bool expect_same_behaviour = false;
    // External solvers as side A or B (see solver_options.hpp), instead of a plug-in.
    std::string solver_a, solver_b;
    bool shell = false;
    std::string version_arg;
};

// Takes the command; puts each side's plug-in or solver in place. The words on the
// command line are the plug-ins of the sides that no solver takes (A, then B), then the
// instance files. Throws InputError when too few are given.
void place_sides(CompareCommand& c) {
    std::vector<std::string> words;
    for (const std::string* p : {&c.plugin_a, &c.plugin_b}) {
        if (!p->empty()) {
            words.push_back(*p);
        }
    }
    words.insert(words.end(), c.files.begin(), c.files.end());
    const std::size_t wanted = (c.solver_a.empty() ? 1 : 0) + (c.solver_b.empty() ? 1 : 0);
    if (words.size() < wanted) {
        throw InputError("vek compare needs two sides: give plug-ins A and B, or one plug-in "
                         "and --solver-a or --solver (side B), or --solver-a and --solver");
    }
    std::size_t next = 0;
    c.plugin_a = c.solver_a.empty() ? words[next++] : "";
    c.plugin_b = c.solver_b.empty() ? words[next++] : "";
    c.files.assign(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
}

// One side's settings in the form `vek batch` checks them.
BatchOptions side_options(const CompareCommand& c, bool a) {
    BatchOptions o;
    o.plugin = a ? c.plugin_a : c.plugin_b;
    const std::string& fuel = a ? c.fuel_a : c.fuel_b;
    o.fuel = fuel.empty() ? c.fuel : fuel;
    o.timeout = c.timeout;
    o.memory_limit = c.memory_limit;
    o.jobs = c.jobs;
    o.quiet = c.quiet;
    o.have_hyperparameters = a ? c.have_hyperparameters_a : c.have_hyperparameters_b;
    o.hyperparameters = a ? c.hyperparameters_a : c.hyperparameters_b;
    o.solver = a ? c.solver_a : c.solver_b;
    o.solver_shell = c.shell && !o.solver.empty();
    o.solver_version_arg = o.solver.empty() ? "" : c.version_arg;
    return o;
}

// The instances as the command line names them, for the folder's plan and its messages.
std::string instance_words(const CompareCommand& c) {
    std::string words;
    if (!c.seeds.empty()) {
        words = "--seeds " + c.seeds + " --variables " + std::to_string(c.variables) +
                " --density " + std::to_string(c.density);
    }
    for (const std::string& f : c.files) {
        words += (words.empty() ? "" : " ") + f;
    }
    return words;
}

int run_compare_command(CompareCommand& c) {
    if ((c.shell || !c.version_arg.empty()) && c.solver_a.empty() && c.solver_b.empty()) {
        throw InputError("--shell and --version-arg are for external solvers: give --solver-a "
                         "or --solver as well");
    }
    place_sides(c);
    if (c.seeds.empty() && c.files.empty()) {
        throw InputError("vek compare needs instances: give --seeds A..B (generated, as in "
                         "vek batch) or instance files");
    }
    // --seeds names the generated instances here (a range, a list or @FILE); files run
    // once each under their own seed.
    BatchInstances instances;
    if (!c.seeds.empty()) {
        instances = select_instances(c.seeds, true, {c.variables, c.density}, {}, 0);
    }
    instances.files = c.files;
    const std::vector<BatchTask> tasks = plan_batch(instances, Shard{});
    const BatchOptions a = side_options(c, true);
    const BatchOptions b = side_options(c, false);
    const std::optional<SolverIdentity> solver_a = chosen_solver(a);
    const std::optional<SolverIdentity> solver_b = chosen_solver(b);
    const RunRequest request_a = make_run_request(a, solver_a);
    const RunRequest request_b = make_run_request(b, solver_b);

    std::error_code ec;
    std::filesystem::create_directories(c.out, ec);
    if (ec || !std::filesystem::is_directory(c.out)) {
        throw InputError("cannot use " + c.out + " as the output directory" +
                         (ec ? ": " + ec.message() : std::string(": it is not a directory")));
    }
    // Held for the whole run: the folder's lines are of one plan.
    const ComparePlanHold plan(
        c.out,
        make_compare_plan(tasks, instance_words(c), request_a, request_b,
                          c.memory_limit.empty()
                              ? std::nullopt
                              : std::optional(parse_memory_size(c.memory_limit, "--memory-limit")),
                          solver_a, solver_b));
    const CompareSessionResult session = run_compare_session(
        tasks, request_a, request_b, job_count(a), c.out, progress_mode(a), solver_a, solver_b);
    std::printf("%s: %zu instances, %zu run now, %zu already recorded\n",
                compare_records_path(c.out).c_str(), session.records.size(), session.run_now,
                session.already_recorded);
    const CompareSummary summary = summarize_comparison(session.records);
    print_compare_summary(stdout, summary);
    std::fflush(stdout);
    write_compare_summary((std::filesystem::path(c.out) / "summary.json").string(), summary);
    draw_compare_plots(session.records, c.out);

    if (summary.unverified > 0) {
        std::fprintf(stderr,
                     "vek: %zu instance(s) have reports that fail verification; the lines with "
                     "\"verified\": false show which\n",
                     summary.unverified);
        return exit_not_solved;
    }
    if (c.expect_same_behaviour && summary.same_behaviour != summary.instances) {
        std::fprintf(stderr,
                     "vek: --expect-same-behaviour: the reports differ on %zu of %zu instances "
                     "(the first: %s); %s lists them with \"same_reports\": false\n",
                     summary.instances - summary.same_behaviour, summary.instances,
                     summary.first_differing.front().c_str(), compare_records_path(c.out).c_str());
        return exit_not_solved;
    }
    return 0;
}

} // namespace

void add_compare_command(CLI::App& app) {
    auto c = std::make_shared<CompareCommand>();
    auto* cmd = app.add_subcommand(
        "compare",
        "Run plug-ins A and B on the same instances (interleaved), one JSON line per instance "
        "in DIR/compare.jsonl with both records and whether they behaved alike; print and write "
        "the summary (DIR/summary.json) and the cactus and scatter plots; a rerun resumes");
    cmd->add_option("plugin-a", c->plugin_a,
                    "Plug-in A, the baseline (a path, or a name found "
                    "beside vek or in ../lib/vek/); with --solver-a, plug-in B");
    cmd->add_option("plugin-b", c->plugin_b,
                    "Plug-in B, compared with A (may be A again, with "
                    "other --hyperparameters-b or --fuel-b); not with --solver");
    cmd->add_option("--solver-a", c->solver_a,
                    "Side A is an external DIMACS solver, NAME=COMMAND, as in vek batch --solver");
    cmd->add_option("--solver,--solver-b", c->solver_b,
                    "Side B is an external DIMACS solver, NAME=COMMAND, as in vek batch "
                    "--solver; compared on CPU time where it has no fuel");
    cmd->add_flag("--shell", c->shell, "Run the --solver commands through /bin/sh -c");
    cmd->add_option("--version-arg", c->version_arg,
                    "Run each --solver program once with this argument and keep the first line "
                    "it prints as its records' solver_version");
    cmd->add_option("files", c->files, "Instance files (DIMACS CNF or JSON), run after the range");
    add_seeds_option(*cmd, c->seeds, "The generated instances, run before the files");
    add_variables_option(*cmd, c->variables);
    add_density_option(*cmd, c->density);
    add_fuel_option(*cmd, c->fuel);
    add_fuel_option(*cmd, "--fuel-a", c->fuel_a, "Fuel budget of A's solves (default: --fuel)");
    add_fuel_option(*cmd, "--fuel-b", c->fuel_b, "Fuel budget of B's solves (default: --fuel)");
    cmd->add_option("--hyperparameters-a", c->hyperparameters_a,
                    "Hyperparameters text (one JSON object) for A; absent by default")
        ->each([c](const std::string&) { c->have_hyperparameters_a = true; });
    cmd->add_option("--hyperparameters-b", c->hyperparameters_b,
                    "Hyperparameters text (one JSON object) for B; absent by default")
        ->each([c](const std::string&) { c->have_hyperparameters_b = true; });
    add_timeout_option(*cmd, c->timeout);
    add_memory_limit_option(*cmd, c->memory_limit);
    add_jobs_option(*cmd, c->jobs);
    cmd->add_option("--out,-o", c->out,
                    "Output directory (created when missing): compare.jsonl, summary.json, "
                    "cactus.svg/.png, scatter.svg/.png")
        ->required();
    add_quiet_option(*cmd, c->quiet);
    cmd->add_flag("--expect-same-behaviour", c->expect_same_behaviour,
                  "Exit 1 when the reports differ on any instance (a regression check)");
    cmd->callback([c] { throw Exit{run_compare_command(*c)}; });
}

} // namespace vek::host
