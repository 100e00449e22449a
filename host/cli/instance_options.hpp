// The instances of a batch on the command line, shared by `vek batch` and `vek submit`:
// generated instances (--seeds, --variables, --density) and files, which --seeds runs
// under each of its seeds when neither --variables nor --density is given.
#pragma once

#include "host/batch/plan.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct InstanceSelection {
    std::string seeds;
    std::uint64_t variables = 0;
    std::uint32_t density = 0;
    bool sized = false; // --variables or --density was given
    std::vector<std::string> files;
};

// Adds --seeds, --variables, --density and the file arguments to a subcommand.
void add_instance_options(CLI::App& cmd, const std::shared_ptr<InstanceSelection>& selection);

// The instances the options name (see select_instances in plan.hpp). Throws InputError
// for a bad --seeds or --variables.
BatchInstances selected_instances(const InstanceSelection& selection);

// True when --seeds names the seeds the files run under, not generated instances.
bool seeds_for_files(const InstanceSelection& selection);

// The batch that runs when given no instances: indices 0 to 5 of the default family.
// Each takes 2 to 9 seconds (an unsolved one runs its whole flip budget), so six end in
// under 20 seconds on two cores, and two of them are solved: the solved fraction shows
// what the threshold does.
inline constexpr std::uint64_t default_batch_instances = 6;

} // namespace vek::host
