// `vek profile`: where a plug-in's fuel goes, from its profiling build, exactly.
#include "host/batch/plan.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_options.hpp"
#include "host/cli/option_values.hpp"
#include "host/core/hyperparameters_check.hpp"
#include "host/core/plugin_location.hpp"
#include "host/core/supervisor.hpp"
#include "host/errors/errors.hpp"
#include "host/options/duration.hpp"
#include "host/options/fuel_budget.hpp"
#include "host/profile/profile_output.hpp"
#include "host/profile/profile_run.hpp"
#include "host/profile/profiling_build.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vek::host {

namespace {

// Runs a plug-in's profiling build over a set of instances and prints where its fuel went, by
// function, by source line or as a difference between two plug-ins. add_profile_command binds the
// options to one shared ProfileOptions; the callback, called once they are parsed, hands it to
// run_profile_command and throws the returned status as Exit. That function turns the option texts
// into a RunRequest and a task list, then takes either the --diff path or the single-plug-in path,
// which alone can write the callgrind and folded files.
struct ProfileOptions {
    std::shared_ptr<InstanceSelection> instances = std::make_shared<InstanceSelection>();
    std::string plugin = default_plugin_name;
    std::vector<std::string> diff;
    std::string hyperparameters;
    bool have_hyperparameters = false;
    std::string fuel = "max";
    std::string timeout = "0";
    bool lines = false;
    std::size_t top = 20;
    std::string callgrind;
    std::string folded;
    std::string command; // the command line, for the callgrind file
};

// Takes a path and what to write into it; writes the file, or throws RunFailure naming it.
template <typename Write>
void write_file(const std::string& path, const Write& write) {
    // Mode "w" empties an existing file at once, so a write that fails later leaves it partial.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        throw RunFailure("cannot write " + path + ": " + std::strerror(errno));
    }
    write(file);
    const bool failed = std::ferror(file) != 0;
    // fclose stands first in the condition, so || cannot skip it and the file is closed even after
    // a failed write. It also flushes the buffer, so a full disk may show only here.
    if (std::fclose(file) != 0 || failed) {
        throw RunFailure("cannot write " + path + ": " + std::strerror(errno));
    }
}

int run_profile_command(const ProfileOptions& options) {
    RunRequest settings;
    settings.fuel = parse_fuel_budget(options.fuel);
    settings.timeout_seconds = parse_duration(options.timeout);
    if (options.have_hyperparameters) {
        check_hyperparameters(options.hyperparameters);
        settings.hyperparameters = options.hyperparameters;
    }
    const InstanceSelection& c = *options.instances;
    // One instance by default: index 0 of the default family, the instance of `vek solve`.
    const BatchInstances instances =
        select_instances(c.seeds, c.sized, {c.variables, c.density}, c.files, 1);
    // Planned once: both runs of --diff get this same list and the same settings, so their
    // profiles can be compared.
    const std::vector<BatchTask> tasks = plan_batch(instances, Shard{});

    if (!options.diff.empty()) {
        // Refused before anything runs, so a wrong combination does not cost two profiles first.
        if (options.lines || !options.callgrind.empty() || !options.folded.empty()) {
            throw InputError("--diff compares the functions of two plug-ins; --lines, "
                             "--callgrind and --folded go with one (profile each on its own)");
        }
        const auto profile_of = [&](const std::string& plugin) {
            ProfileRun run =
                run_profile(profiling_build_path(locate_plugin(plugin)), tasks, settings);
            print_solves(stdout, run);
            return run;
        };
        // Two statements fix the order: A runs and prints its solve lines before B starts.
        const ProfileRun before = profile_of(options.diff.at(0));
        const ProfileRun after = profile_of(options.diff.at(1));
        print_difference(stdout, before.profile, after.profile, before.build_path, after.build_path,
                         options.top);
        // One inexact run is enough to fail the command, though the difference has been printed by
        // then.
        return before.exact() && after.exact() ? 0 : exit_run_failed;
    }

    const ProfileRun run =
        run_profile(profiling_build_path(locate_plugin(options.plugin)), tasks, settings);
    print_solves(stdout, run);
    if (options.lines) {
        print_lines(stdout, run.profile, options.top);
    } else {
        print_functions(stdout, run.profile, options.top);
    }
    // The files come after the tables, so a path that cannot be written still leaves the printed
    // result; a failed callgrind file ends the command before the folded one.
    if (!options.callgrind.empty()) {
        write_file(options.callgrind,
                   [&](std::FILE* out) { write_callgrind(out, run.profile, options.command); });
    }
    if (!options.folded.empty()) {
        write_file(options.folded, [&](std::FILE* out) { write_folded(out, run.profile); });
    }
    // Tested last, so that an inexact profile is still shown and written; only the note and the
    // exit status tell it apart.
    if (!run.exact()) {
        std::fprintf(stderr, "vek: the profile is not exact for every solve (see the solve "
                             "lines): it shows what ran, not all of what was charged\n");
        return exit_run_failed;
    }
    return 0;
}

} // namespace

void add_profile_command(CLI::App& app) {
    // The options are bound to fields of this object and the callback runs after this function has
    // returned; the callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<ProfileOptions>();
    auto* cmd = app.add_subcommand(
        "profile", "Show where the plug-in's fuel goes: its profiling build counts every charge "
                   "by function, calling context and source line, exactly (instance 0 of the "
                   "default family unless --seeds or files say otherwise)");
    add_instance_options(*cmd, options->instances);
    cmd->add_option("--plugin", options->plugin,
                    std::string(plugin_option_help) +
                        "; its profiling build lib<NAME>_profile.so beside it is what runs")
        ->capture_default_str();
    // Exactly two values are accepted, which is why run_profile_command may read at(0) and at(1)
    // once diff is not empty.
    cmd->add_option("--diff", options->diff,
                    "Profile two plug-ins (A B) on the same instances and show which functions "
                    "gained or lost fuel")
        ->expected(2);
    add_hyperparameters_option(*cmd, options->hyperparameters, options->have_hyperparameters);
    add_fuel_option(*cmd, options->fuel);
    add_timeout_option(*cmd, options->timeout);
    cmd->add_flag("--lines", options->lines, "Show the fuel by source line instead of by function");
    cmd->add_option("--top", options->top, "Rows shown (0: all)")
        ->type_name("COUNT")
        ->capture_default_str()
        ->transform(count_value("--top", 0, std::numeric_limits<std::uint32_t>::max()));
    cmd->add_option("--callgrind", options->callgrind,
                    "Write the profile in the callgrind format to this file (for KCachegrind, "
                    "QCachegrind or callgrind_annotate)");
    cmd->add_option("--folded", options->folded,
                    "Write the profile as folded stacks to this file (for flame-graph tools "
                    "and speedscope)");
    cmd->callback([options] {
        // Only the plug-in goes into this text: --plugin a --top 5 is recorded as "vek profile
        // --plugin a".
        options->command = "vek profile --plugin " + options->plugin;
        throw Exit{run_profile_command(*options)};
    });
}

} // namespace vek::host
