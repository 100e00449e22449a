// The vek subcommands; each adds itself to the application.
#pragma once

#include <CLI/CLI.hpp>

namespace vek::host {

void add_solve_command(CLI::App& app);
void add_help_command(CLI::App& app);
void add_batch_command(CLI::App& app);
void add_summarize_command(CLI::App& app);
void add_sweep_command(CLI::App& app);
void add_generate_command(CLI::App& app);
void add_verify_command(CLI::App& app);

// Exit statuses shared by the subcommands.
inline constexpr int exit_solved = 0;
inline constexpr int exit_not_solved = 1;
inline constexpr int exit_bad_input = 2;
inline constexpr int exit_fuel_exhausted = 3;
inline constexpr int exit_run_failed = 4;

// Thrown by a subcommand to end vek with this status after it has said why.
struct Exit {
    int status;
};

} // namespace vek::host
