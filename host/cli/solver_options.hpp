// The command-line options of an external solver, taken wherever a plug-in is:
// --solver 'NAME=COMMAND', --shell and --version-arg.
#pragma once

#include "host/cli/batch_options.hpp"
#include "host/core/supervisor.hpp"
#include "host/external/solver_identity.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

namespace vek::host {

// Adds --solver, --shell and --version-arg to a subcommand; they fill `options`.
void add_solver_options(CLI::App& cmd, const std::shared_ptr<BatchOptions>& options);

// The external solver that the options name (resolved, hashed, its version line read),
// or nothing when they name none. Throws InputError for a bad --solver, a program not
// found, or --shell or --version-arg without --solver.
std::optional<SolverIdentity> chosen_solver(const BatchOptions& options);

// Takes a request and the solver; makes the request run the solver instead of a plug-in.
// Throws InputError for settings that only a plug-in takes (--hyperparameters).
void use_solver(RunRequest& request, const BatchOptions& options, const SolverIdentity& solver);

} // namespace vek::host
