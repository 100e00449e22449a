// vek: generate instances, load the solver plug-in, run solves and verify what it reports.
#include "host/commands.hpp"
#include "host/run_failure.hpp"
#include "runtime/failure.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // The tool reports failures of the challenge code itself, with context.
    vek::report_failures = false;

    CLI::App app{"vek: run the kelvane satisfiability solver plug-in, generate instances and "
                 "verify solutions"};
    // With no subcommand named, parse throws a ParseError, which ends below as exit_bad_input.
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");
    vek::host::add_generate_command(app);
    vek::host::add_solve_command(app);
    vek::host::add_verify_command(app);
    vek::host::add_help_command(app);
    vek::host::add_batch_command(app);
    vek::host::add_summarize_command(app);
    vek::host::add_sweep_command(app);
    try {
        // Nothing runs after parse, so the chosen command does its work inside this call and what
        // it throws lands in the handlers below.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the help text or the error and gives 0 for a help request; other CLI11 codes
        // are folded into exit_bad_input. ParseError derives from std::exception, so this handler
        // must stay ahead of the general one.
        const int code = app.exit(e);
        return code == 0 ? 0 : vek::host::exit_bad_input;
    } catch (const vek::host::Exit& e) {
        return e.status;
    } catch (const vek::host::RunFailure& e) {
        std::fprintf(stderr, "vek: %s\n", e.what());
        return vek::host::exit_run_failed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vek: %s\n", e.what());
        return vek::host::exit_bad_input;
    } catch (const vek::Failure& f) {
        std::fprintf(stderr, "vek: %s\n", f.what);
        return vek::host::exit_bad_input;
    }
    return 0;
}
