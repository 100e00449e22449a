// The vek subcommands; each adds itself to the application.
#pragma once

#include "host/errors/exit_status.hpp"

#include <CLI/CLI.hpp>

namespace vek::host {

void add_solve_command(CLI::App& app);
void add_help_command(CLI::App& app);
void add_batch_command(CLI::App& app);
void add_summarize_command(CLI::App& app);
void add_sweep_command(CLI::App& app);
void add_compare_command(CLI::App& app);
void add_report_command(CLI::App& app);
void add_generate_command(CLI::App& app);
void add_verify_command(CLI::App& app);
void add_submit_command(CLI::App& app);
void add_status_command(CLI::App& app);
void add_new_command(CLI::App& app);
void add_replay_command(CLI::App& app);
void add_profile_command(CLI::App& app);

// Thrown by a subcommand to end vek with this status after it has said why.
struct Exit {
    int status;
};

} // namespace vek::host
