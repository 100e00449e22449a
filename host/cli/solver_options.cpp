/*
 * Lets an external solver take the plug-in's place in a run. The options are bound to fields of
 * the shared BatchOptions, which the caller keeps alive until the parse is over. After it,
 * chosen_solver turns them into an identity, and use_solver needs that identity to rewrite a
 * request.
 */
#include "host/cli/solver_options.hpp"

#include "host/errors/errors.hpp"
#include "host/external/solver_command.hpp"
#include "host/external/solver_run.hpp"

namespace vek::host {

void add_solver_options(CLI::App& cmd, const std::shared_ptr<BatchOptions>& options) {
    cmd.add_option("--solver", options->solver,
                   "An external DIMACS solver instead of the plug-in, as NAME=COMMAND: the "
                   "command's words with {file} (the instance as a DIMACS file), {seed} (bytes "
                   "0..3 of the instance's seed little-endian, top bit cleared) and {timeout} "
                   "(whole seconds, 0: none); run without a shell, its answer read by the SAT "
                   "Competition's output rules and its model verified");
    cmd.add_flag("--shell", options->solver_shell,
                 "Run the --solver command through /bin/sh -c, the placeholders quoted");
    cmd.add_option("--version-arg", options->solver_version_arg,
                   "Run the --solver program once with this argument and keep the first line it "
                   "prints as the records' solver_version (e.g. --version)");
}

std::optional<SolverIdentity> chosen_solver(const BatchOptions& options) {
    if (options.solver.empty()) {
        // Refused rather than ignored, since either option has no effect without a solver command.
        if (options.solver_shell || !options.solver_version_arg.empty()) {
            throw InputError("--shell and --version-arg are for an external solver: give "
                             "--solver 'NAME=COMMAND' as well");
        }
        return std::nullopt;
    }
    const SolverCommand command = parse_solver_option(options.solver, options.solver_shell);
    // An empty version argument becomes nullopt, the form for "do not ask for a version".
    return identify_solver(command, options.solver_version_arg.empty()
                                        ? std::nullopt
                                        : std::optional(options.solver_version_arg));
}

void use_solver(RunRequest& request, const BatchOptions& options, const SolverIdentity& solver) {
    if (options.have_hyperparameters) {
        throw InputError("--hyperparameters is for plug-ins: give an external solver's "
                         "options in its --solver command");
    }
    const SolverCommand command = parse_solver_option(options.solver, options.solver_shell);
    // The plug-in's settings are removed, so the request names one thing to run.
    request.plugin_path.clear();
    request.fuel.reset();
    request.hyperparameters.reset();
    // Without a shell the path comes from the identity, so the program run is the one that was
    // identified.
    request.program = solver_program(command, command.shell ? "/bin/sh" : solver.path);
}

} // namespace vek::host
