// The instances of a batch on the command line, shared by `vek batch` and `vek submit`:
// an index range of generated instances (--seeds, --variables, --density) and files.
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
    std::vector<std::string> files;
};

// Adds --seeds, --variables, --density and the file arguments to a subcommand.
void add_instance_options(CLI::App& cmd, const std::shared_ptr<InstanceSelection>& selection);

// The generated range: --seeds, else the default batch when no files are given, else
// none. Throws InputError for a bad range or --variables.
std::optional<SeedRange> selected_range(const InstanceSelection& selection);

// The batch that runs when given no instances: indices 0 to 5 of the default family.
// Each takes 2 to 9 seconds (an unsolved one runs its whole flip budget), so six end in
// under 20 seconds on two cores, and two of them are solved: the solved fraction shows
// what the threshold does.
inline constexpr std::uint64_t default_batch_instances = 6;

} // namespace vek::host
