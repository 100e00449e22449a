// vek: generate instances, load the solver plug-in, run solves and verify what it reports.
#include "host/cli/commands.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"
#include "runtime/failure.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Takes the application (before parsing) and the first argument; true when it names no
// subcommand although it is not an option, so that a typo is named instead of being
// reported as an unexpected argument.
bool is_unknown_command(const CLI::App& app, const char* word) {
    if (word[0] == '-') {
        return false;
    }
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->check_name(word)) {
            return false;
        }
    }
    return true;
}

// Takes the status a command ended with; returns it, or exit_run_failed with the reason on
// standard error when what it wrote to standard output did not all get there (a full
// disk, a closed pipe): a result that was not delivered must not look like success.
int checked_output(int status) {
    if (status == vek::host::exit_bad_input || status == vek::host::exit_run_failed) {
        return status; // already said what went wrong
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "vek: cannot write to standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return vek::host::exit_run_failed;
    }
    return status;
}

int run(int argc, char** argv);

} // namespace

int main(int argc, char** argv) {
    return checked_output(run(argc, argv));
}

namespace {

int run(int argc, char** argv) {
    // The tool reports failures of the challenge code itself, with context.
    vek::report_failures = false;

    CLI::App app{"vek: run the kelvane satisfiability solver plug-in, generate instances and "
                 "verify solutions"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");
    app.set_version_flag("--version", &vek::host::version_text,
                         "Show the version of vek and the plug-in it loads by default");
    vek::host::add_generate_command(app);
    vek::host::add_solve_command(app);
    vek::host::add_verify_command(app);
    vek::host::add_help_command(app);
    vek::host::add_batch_command(app);
    vek::host::add_summarize_command(app);
    vek::host::add_sweep_command(app);
    vek::host::add_submit_command(app);
    vek::host::add_status_command(app);
    vek::host::add_compare_command(app);
    vek::host::add_report_command(app);
    vek::host::add_new_command(app);
    vek::host::add_replay_command(app);
    vek::host::add_profile_command(app);
    if (argc == 1) {
        // A first run with nothing named: the list of commands, then what to type.
        std::fputs(app.help().c_str(), stderr);
        std::fputs("\nvek: name a command, for example 'vek solve FILE.cnf' or 'vek batch' (see "
                   "vek COMMAND --help)\n",
                   stderr);
        return vek::host::exit_bad_input;
    }
    if (argc > 1 && is_unknown_command(app, argv[1])) {
        std::fprintf(stderr, "vek: unknown command '%s' (see vek --help)\n", argv[1]);
        return vek::host::exit_bad_input;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : vek::host::exit_bad_input;
    } catch (const vek::host::Exit& e) {
        return e.status;
    } catch (const vek::host::InputError& e) {
        std::fprintf(stderr, "vek: %s\n", e.what());
        return vek::host::exit_bad_input;
    } catch (const vek::host::RunFailure& e) {
        std::fprintf(stderr, "vek: %s\n", e.what());
        return vek::host::exit_run_failed;
    } catch (const std::exception& e) {
        // Anything else is a fault of vek itself (or of its machine: memory, say), not of
        // the input: said as such, so that it is reported rather than worked around.
        std::fprintf(stderr, "vek: internal error: %s\n", e.what());
        return vek::host::exit_run_failed;
    }
    return 0;
}

} // namespace
