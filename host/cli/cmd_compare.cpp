// `vek compare`: two plug-ins (or one under two settings) on the same instances, each
// instance's two solves next to each other (more plug-ins: each against the first); one line per
// instance in DIR/compare.jsonl, the reviewer's summary in DIR/summary.json, and the cactus and
// scatter plots.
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
#include "host/options/fuel_budget.hpp"
#include "host/options/memory_size.hpp"
#include "host/sweep/plugin_labels.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace vek::host {

namespace {

struct CompareCommand {
    std::vector<std::string> arguments; // A, B, more plug-ins (*.so), then instance files
    std::vector<std::string> plugins;   // A, then every plug-in compared with it ("" for a solver)
    std::vector<std::string> solvers;   // each side's external solver, "" for a plug-in side
    std::string seeds;
    std::uint64_t variables = default_variables;
    std::uint32_t density = default_density;
    std::vector<std::string> files;
    std::string fuel = "max", fuel_a;
    std::vector<std::string> fuel_b;
    std::string hyperparameters_a;
    std::vector<std::string> hyperparameters_b;
    bool have_hyperparameters_a = false;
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

// Takes a -b option's values and the number of plug-ins compared with A; returns the value
// for the one at `at` (from 0): one value for all of them, or one each, in order.
std::optional<std::string> for_b(const std::vector<std::string>& values, std::size_t others,
                                 std::size_t at, const char* option) {
    if (values.empty()) {
        return std::nullopt;
    }
    if (values.size() == 1) {
        return values.front();
    }
    if (values.size() != others) {
        throw InputError(std::string(option) + " is given " + std::to_string(values.size()) +
                         " times for " + std::to_string(others) +
                         " plug-ins compared with A: give it once (for all of them) or once "
                         "per plug-in after A, in their order");
    }
    return values[at];
}

// One side's settings in the form `vek batch` checks them: A (side 0) or the side-th
// plug-in compared with it.
BatchOptions side_options(const CompareCommand& c, std::size_t side) {
    BatchOptions o;
    o.plugin = c.plugins[side];
    o.solver = c.solvers[side];
    o.solver_shell = c.shell && !o.solver.empty();
    o.solver_version_arg = o.solver.empty() ? "" : c.version_arg;
    const std::size_t others = c.plugins.size() - 1;
    const std::optional<std::string> fuel =
        side == 0 ? (c.fuel_a.empty() ? std::nullopt : std::optional(c.fuel_a))
                  : for_b(c.fuel_b, others, side - 1, "--fuel-b");
    o.fuel = fuel.value_or(c.fuel);
    o.timeout = c.timeout;
    o.memory_limit = c.memory_limit;
    o.jobs = c.jobs;
    o.quiet = c.quiet;
    if (side == 0) {
        o.have_hyperparameters = c.have_hyperparameters_a;
        o.hyperparameters = c.hyperparameters_a;
    } else if (const std::optional<std::string> h =
                   for_b(c.hyperparameters_b, others, side - 1, "--hyperparameters-b")) {
        o.have_hyperparameters = true;
        o.hyperparameters = *h;
    }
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

// Each side's name: its plug-in, or its external solver's NAME.
std::vector<std::string> side_names(const CompareCommand& c) {
    std::vector<std::string> names;
    for (std::size_t side = 0; side < c.plugins.size(); ++side) {
        names.push_back(c.solvers[side].empty()
                            ? c.plugins[side]
                            : c.solvers[side].substr(0, c.solvers[side].find('=')));
    }
    return names;
}

// The output folder of the comparison of A with the side-th plug-in: DIR itself for two
// plug-ins, DIR/<side>-<name> (DIR/2-random_walk) for more.
std::string side_out(const CompareCommand& c, std::size_t side) {
    if (c.plugins.size() == 2) {
        return c.out;
    }
    const std::vector<std::string> labels = plugin_labels(side_names(c));
    return (std::filesystem::path(c.out) / (std::to_string(side) + "-" + labels[side])).string();
}

// Takes the positional arguments: the first two are plug-ins A and B, those after them
// plug-ins while they end in ".so" (a plug-in's file or name), the rest instance files.
// Side A or B taken by --solver-a or --solver takes no word.
void split_arguments(CompareCommand& c) {
    std::size_t at = 0;
    for (const std::string* solver : {&c.solver_a, &c.solver_b}) {
        if (!solver->empty()) {
            c.plugins.emplace_back();
            c.solvers.push_back(*solver);
        } else if (at < c.arguments.size()) {
            c.plugins.push_back(c.arguments[at++]);
            c.solvers.emplace_back();
        } else {
            throw InputError("vek compare needs two sides: give plug-ins A and B, or one "
                             "plug-in and --solver-a or --solver (side B), or --solver-a and "
                             "--solver");
        }
    }
    for (; at < c.arguments.size(); ++at) {
        const std::string& a = c.arguments[at];
        if (!(a.size() > 3 && a.compare(a.size() - 3, 3, ".so") == 0)) {
            break;
        }
        c.plugins.push_back(a);
        c.solvers.emplace_back();
    }
    c.files.assign(c.arguments.begin() + static_cast<std::ptrdiff_t>(at), c.arguments.end());
}

int run_compare_command(CompareCommand& c) {
    if ((c.shell || !c.version_arg.empty()) && c.solver_a.empty() && c.solver_b.empty()) {
        throw InputError("--shell and --version-arg are for external solvers: give --solver-a "
                         "or --solver as well");
    }
    split_arguments(c);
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
    const BatchOptions a = side_options(c, 0);
    const std::optional<SolverIdentity> solver_a = chosen_solver(a);
    const RunRequest request_a = make_run_request(a, solver_a);
    const std::optional<std::uint64_t> memory_limit =
        c.memory_limit.empty() ? std::nullopt
                               : std::optional(parse_memory_size(c.memory_limit, "--memory-limit"));
    // Every side's settings are checked before anything runs.
    std::vector<RunRequest> others;
    std::vector<std::optional<SolverIdentity>> other_solvers;
    for (std::size_t side = 1; side < c.plugins.size(); ++side) {
        const BatchOptions o = side_options(c, side);
        other_solvers.push_back(chosen_solver(o));
        others.push_back(make_run_request(o, other_solvers.back()));
    }
    const std::vector<std::string> names = side_names(c);
    int status = 0;
    std::vector<std::string> verdicts;
    for (std::size_t side = 1; side < c.plugins.size(); ++side) {
        const std::string out = side_out(c, side);
        if (c.plugins.size() > 2) {
            std::printf("%sB = %s against A = %s: %s\n", side > 1 ? "\n" : "", names[side].c_str(),
                        names[0].c_str(), out.c_str());
        }
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        if (ec || !std::filesystem::is_directory(out)) {
            throw InputError("cannot use " + out + " as the output directory" +
                             (ec ? ": " + ec.message() : std::string(": it is not a directory")));
        }
        // Held for the whole run: the folder's lines are of one plan.
        const ComparePlanHold plan(out, make_compare_plan(tasks, instance_words(c), request_a,
                                                          others[side - 1], memory_limit, solver_a,
                                                          other_solvers[side - 1]));
        const CompareSessionResult session =
            run_compare_session(tasks, request_a, others[side - 1], job_count(a), out,
                                progress_mode(a), solver_a, other_solvers[side - 1]);
        std::printf("%s: %zu instances, %zu run now, %zu already recorded\n",
                    compare_records_path(out).c_str(), session.records.size(), session.run_now,
                    session.already_recorded);
        const CompareSummary summary = summarize_comparison(session.records);
        print_compare_summary(stdout, summary);
        std::fflush(stdout);
        write_compare_summary((std::filesystem::path(out) / "summary.json").string(), summary);
        draw_compare_plots(session.records, out);
        verdicts.push_back(names[side] + " (" + out + ") " + compare_verdict(summary));

        if (summary.unverified > 0) {
            std::fprintf(stderr,
                         "vek: %zu instance(s) have reports that fail verification; the lines "
                         "with \"verified\": false in %s show which\n",
                         summary.unverified, compare_records_path(out).c_str());
            status = exit_not_solved;
        }
        if (c.expect_same_behaviour && summary.same_behaviour != summary.instances) {
            std::fprintf(stderr,
                         "vek: --expect-same-behaviour: the reports differ on %zu of %zu "
                         "instances (the first: %s); %s lists them with \"same_reports\": "
                         "false\n",
                         summary.instances - summary.same_behaviour, summary.instances,
                         summary.first_differing.front().c_str(),
                         compare_records_path(out).c_str());
            status = exit_not_solved;
        }
    }
    if (verdicts.size() > 1) {
        std::printf("\neach against A = %s:\n", names[0].c_str());
        for (const std::string& v : verdicts) {
            std::printf("  %s\n", v.c_str());
        }
    }
    return status;
}

} // namespace

void add_compare_command(CLI::App& app) {
    auto c = std::make_shared<CompareCommand>();
    auto* cmd = app.add_subcommand(
        "compare",
        "Run plug-ins A and B (or more, each against A, in DIR/N-NAME) on the same instances "
        "(interleaved), one JSON line per instance "
        "in DIR/compare.jsonl with both records and whether they behaved alike; print and write "
        "the summary (DIR/summary.json) and the cactus and scatter plots; a rerun resumes");
    cmd->add_option("plugins", c->arguments,
                    "Plug-in A, the baseline, then B, each a path or a name found beside vek or "
                    "in ../lib/vek/ (B may be A again, with other --hyperparameters-b or "
                    "--fuel-b; a side given by --solver-a or --solver takes no word); then more "
                    "plug-ins compared with A (names ending in .so), then instance files "
                    "(DIMACS CNF or JSON), run after the range");
    cmd->add_option("--solver-a", c->solver_a,
                    "Side A is an external DIMACS solver, NAME=COMMAND, as in vek batch --solver");
    cmd->add_option("--solver,--solver-b", c->solver_b,
                    "Side B is an external DIMACS solver, NAME=COMMAND, as in vek batch "
                    "--solver; compared on CPU time where it has no fuel");
    cmd->add_flag("--shell", c->shell, "Run the --solver commands through /bin/sh -c");
    cmd->add_option("--version-arg", c->version_arg,
                    "Run each --solver program once with this argument and keep the first line "
                    "it prints as its records' solver_version");
    add_seeds_option(*cmd, c->seeds, "The generated instances, run before the files");
    add_variables_option(*cmd, c->variables);
    add_density_option(*cmd, c->density);
    add_fuel_option(*cmd, c->fuel);
    add_fuel_option(*cmd, "--fuel-a", c->fuel_a, "Fuel budget of A's solves (default: --fuel)");
    cmd->add_option("--fuel-b", c->fuel_b,
                    "Fuel budget of B's solves (default: --fuel); with more than one plug-in "
                    "after A, once for all or once each, in order")
        ->type_name("FUEL")
        ->check([](const std::string& text) {
            try {
                parse_fuel_budget(text, "--fuel-b");
            } catch (const Error& e) {
                return std::string(e.what());
            }
            return std::string();
        });
    cmd->add_option("--hyperparameters-a", c->hyperparameters_a,
                    "Hyperparameters text (one JSON object) for A; absent by default")
        ->each([c](const std::string&) { c->have_hyperparameters_a = true; });
    cmd->add_option("--hyperparameters-b", c->hyperparameters_b,
                    "Hyperparameters text (one JSON object) for B; absent by default; with more "
                    "than one plug-in after A, once for all or once each, in order");
    add_timeout_option(*cmd, c->timeout);
    add_memory_limit_option(*cmd, c->memory_limit);
    add_jobs_option(*cmd, c->jobs);
    cmd->add_option("--out,-o", c->out,
                    "Output directory (created when missing): compare.jsonl, summary.json, "
                    "cactus.svg/.pdf/.png, scatter.svg/.pdf/.png")
        ->required();
    add_quiet_option(*cmd, c->quiet);
    cmd->add_flag("--expect-same-behaviour", c->expect_same_behaviour,
                  "Exit 1 when the reports differ on any instance (a regression check)");
    cmd->callback([c] { throw Exit{run_compare_command(*c)}; });
}

} // namespace vek::host
