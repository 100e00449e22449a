// `vek solve`: one solve of one instance, in a child process, with every report verified.
#include "challenges/satisfiability/challenge.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"
#include "host/core/hyperparameters_check.hpp"
#include "host/core/plugin_location.hpp"
#include "host/core/solution_file.hpp"
#include "host/core/solve_summary.hpp"
#include "host/core/supervisor.hpp"
#include "host/options/duration.hpp"
#include "host/options/fuel_budget.hpp"
#include "host/readers/generate_checked.hpp"
#include "host/readers/instance_io.hpp"
#include "host/readers/size_estimate.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace vek::host {

namespace {

// Taken while the program's statics are initialised, before main: the command's time
// then includes its start-up and option parsing as well.
const std::chrono::steady_clock::time_point command_start = std::chrono::steady_clock::now();

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// The command's time so far; its child has been waited for, so its CPU time counts.
CommandTime command_time() {
    CommandTime time;
    time.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - command_start).count();
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    time.cpu_seconds = seconds_of(self.ru_utime) + seconds_of(self.ru_stime) +
                       seconds_of(children.ru_utime) + seconds_of(children.ru_stime);
    return time;
}

// Seed, fuel, timeout and memory limit stay as typed and are parsed in run_solve, so a malformed
// value is reported from there. The bools record that an option was given, which its value cannot
// show: a typed `--seed 0` looks just like the default.
struct SolveOptions {
    std::string file;
    std::string seed = "0";
    std::uint64_t variables = default_variables;
    std::uint32_t density = default_density;
    bool size_options = false; // --variables or --density given
    bool seed_given = false;
    std::string plugin = default_plugin_name;
    std::string hyperparameters;
    // Keeps an absent option apart from an empty text: when set, even "" is checked and passed on.
    bool have_hyperparameters = false;
    std::string fuel = "max";
    std::string timeout = "0";
    std::string memory_limit;
    bool competition = false;
    std::string solution_out;
    std::string model_format; // empty: by the file name
};

// True when the model goes out as `v` lines: --model-format competition, or a file name
// ending in .sol or .model without --model-format.
bool competition_model_file(const SolveOptions& options) {
    // An explicit format wins over the file name, so `--model-format solution` with out.sol still
    // writes the Solution text.
    if (!options.model_format.empty()) {
        return options.model_format == "competition";
    }
    const auto ends_with = [&](const std::string& tail) {
        const std::string& p = options.solution_out;
        // The length test must come first, because the unsigned subtraction would wrap for a name
        // shorter than the tail. For "a.sol" and ".sol" it compares from position 5 - 4 = 1.
        return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends_with(".sol") || ends_with(".model");
}

// Takes the instance; returns it moved into storage that is never released. vek solve
// exits right after its one solve, and releasing the millions of clause arrays of a large
// instance one by one would only delay the exit (and, while the child still shares the
// parent's pages, copy them); the system takes all of it back at once.
satisfiability::Challenge& kept_until_exit(satisfiability::Challenge&& challenge) {
    // Reachable from here to the end, so that a leak checker does not take it for lost.
    static auto* const kept = new std::vector<std::unique_ptr<satisfiability::Challenge>>;
    // Each instance gets its own heap allocation, so the returned reference stays valid even if a
    // later call makes the vector grow.
    kept->push_back(std::make_unique<satisfiability::Challenge>(std::move(challenge)));
    return *kept->back();
}

int run_solve(const SolveOptions& options) {
    if (!options.file.empty() && options.size_options) {
        throw InputError("give either an instance file or --variables/--density, not both "
                         "(--seed goes with either)");
    }
    RunRequest request;
    request.plugin_path = locate_plugin(options.plugin);
    request.fuel = parse_fuel_budget(options.fuel);
    request.timeout_seconds = parse_duration(options.timeout);
    request.memory_limit = memory_limit_bytes(options.memory_limit, 1);
    if (options.have_hyperparameters) {
        check_hyperparameters(options.hyperparameters);
        request.hyperparameters = options.hyperparameters;
    }
    // Checked before the solve: never the instance itself, a folder, or a device renamed
    // over.
    std::optional<OutputFile> solution_file;
    if (!options.solution_out.empty()) {
        solution_file.emplace(options.solution_out,
                              OutputRules{"--solution-out", false, true, {options.file}});
    }
    satisfiability::Challenge read;
    std::string name = options.file;
    // Reading the file counts in the solve's time, as building a batch's instance does:
    // a pipe that never ends, or that nobody opens, ends at the time limit, and an
    // instance larger than the memory limit is refused as soon as that shows.
    const auto start = std::chrono::steady_clock::now();
    if (options.file.empty()) {
        const satisfiability::Seed seed = parse_seed(options.seed);
        if (const auto refusal =
                memory_refusal("the generated instance", options.variables,
                               satisfiability::clause_count({options.variables, options.density}),
                               3, request.memory_limit, MemoryBound::limit)) {
            throw InputError(*refusal);
        }
        read = generate_checked(seed, {options.variables, options.density});
        name = "generated (seed " + options.seed + ", density " + std::to_string(options.density) +
               ")";
    } else {
        const std::optional<satisfiability::Seed> seed =
            options.seed_given ? std::optional(parse_seed(options.seed)) : std::nullopt;
        try {
            read = read_instance_file(
                options.file, seed, nullptr,
                read_limits_for(request.memory_limit, request.timeout_seconds, start));
        } catch (const ReadTimedOut& e) {
            // The solve's time ran out, as a child's would: a failed run, not bad input.
            throw RunFailure(std::string(e.what()) + "; nothing was solved");
        }
        if (options.file == "-") {
            name = "standard input";
        }
    }
    const satisfiability::Challenge& challenge = kept_until_exit(std::move(read));
    const ChildLimits limits = child_limits_for(challenge.num_variables);
    const RunResult result = run_isolated(
        request, [&]() -> const satisfiability::Challenge& { return challenge; }, limits,
        std::chrono::steady_clock::now() - start);
    if (result.host_failure) {
        throw RunFailure(result.message + " (free descriptors or processes and try again)");
    }
    const SolveSummary summary = summarize_run(challenge, result);
    if (solution_file &&
        !write_solution(*solution_file, competition_model_file(options), result, summary)) {
        std::fprintf(stderr, "vek: no satisfying assignment to write to %s\n",
                     options.solution_out.c_str());
    }
    if (options.competition) {
        print_competition(stdout, challenge, result, summary, command_time());
        return summary.solved ? 10 : 0;
    }
    print_summary(stdout, name, request.plugin_path, challenge, result, summary, command_time());
    return summary.exit_status;
}

} // namespace

void add_solve_command(CLI::App& app) {
    auto options = std::make_shared<SolveOptions>();
    auto* cmd = app.add_subcommand("solve", "Solve one instance with the plug-in and verify "
                                            "every assignment it reports");
    cmd->add_option("instance", options->file,
                    "Instance file: DIMACS CNF or JSON, plain or gzip/xz/bzip2/zstd; - for "
                    "standard input (default: generate one)");
    const auto generator = [options](const auto&) { options->size_options = true; };
    add_seed_option(*cmd, options->seed, "with a file it replaces the file's own")
        ->each([options](const std::string&) { options->seed_given = true; });
    add_variables_option(*cmd, options->variables)->each(generator);
    add_density_option(*cmd, options->density)->each(generator);
    cmd->add_option("--plugin", options->plugin, plugin_option_help)->capture_default_str();
    add_hyperparameters_option(*cmd, options->hyperparameters, options->have_hyperparameters);
    add_fuel_option(*cmd, options->fuel);
    add_timeout_option(*cmd, options->timeout);
    add_memory_limit_option(*cmd, options->memory_limit);
    cmd->add_option("--solution-out", options->solution_out,
                    "Write the satisfying assignment, if any, to this file: a Solution text, or "
                    "v lines when the name ends in .sol or .model");
    cmd->add_option("--model-format", options->model_format,
                    "Form of --solution-out: solution (the Solution text) or competition (s/v "
                    "lines); default by the file name")
        ->check(CLI::IsMember({"solution", "competition"}));
    cmd->add_flag("--competition", options->competition,
                  "Print s/v lines: exit 10 with a verified model, 0 for UNKNOWN");
    cmd->callback([options] { throw Exit{run_solve(*options)}; });
}

} // namespace vek::host
