// The options that several vek commands share, each added by one helper with one help
// text and one check of its value (host/options/), so that an option means the same
// thing, takes the same forms and is refused with the same words wherever it appears.
// A bad value is refused while the command line is parsed, before anything runs.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace vek::host {

// A transform for a count option named `option` (for the message): takes any form that
// parse_count takes (250000, 2.5e8, 1e9, 250k, 2.5M, 1G) within the bounds and leaves the
// count's digits for CLI11 to store; throws InputError otherwise.
CLI::Validator count_value(const std::string& option, std::uint64_t minimum, std::uint64_t maximum);

// --fuel: the fuel budget of each solve (see parse_fuel_budget), kept as typed.
CLI::Option* add_fuel_option(CLI::App& cmd, std::string& fuel);

// Another fuel option, such as --fuel-a: the same forms and check, its own help.
CLI::Option* add_fuel_option(CLI::App& cmd, const std::string& name, std::string& fuel,
                             const std::string& help);

// --timeout: the wall-clock limit of each solve in seconds (see parse_duration).
CLI::Option* add_timeout_option(CLI::App& cmd, std::string& timeout);

// --memory-limit: the memory of each solve (see parse_memory_size); empty when not given.
CLI::Option* add_memory_limit_option(CLI::App& cmd, std::string& memory_limit);

// --jobs, -j: the solves run at once (0: one per CPU this process may run on).
CLI::Option* add_jobs_option(CLI::App& cmd, unsigned& jobs);

// --variables: the variables of each generated instance, a count.
CLI::Option* add_variables_option(CLI::App& cmd, std::uint64_t& variables);

// --density: the clause density of each generated instance (see parse_density).
CLI::Option* add_density_option(CLI::App& cmd, std::uint32_t& density);

// --seeds: the seeds, as an index range, a list or a file (see parse_seed_selection),
// kept as typed; `role` says what the command runs under them.
CLI::Option* add_seeds_option(CLI::App& cmd, std::string& seeds, const std::string& role);

// --seed: the seed of one instance (see parse_seed), kept as typed; `role` says what it
// does besides naming the instance to generate, or is empty.
CLI::Option* add_seed_option(CLI::App& cmd, std::string& seed, const std::string& role);

// --quiet, -q: nothing on standard error but vek's own errors.
CLI::Option* add_quiet_option(CLI::App& cmd, bool& quiet);

// --hyperparameters: one JSON object for every solve; `given` is set when it appears.
CLI::Option* add_hyperparameters_option(CLI::App& cmd, std::string& text, bool& given);

} // namespace vek::host
