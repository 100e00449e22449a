#include "host/cli/instance_options.hpp"

#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"
#include "host/errors/errors.hpp"

namespace vek::host {

void add_instance_options(CLI::App& cmd, const std::shared_ptr<InstanceSelection>& c) {
    c->variables = default_variables;
    c->density = default_density;
    cmd.add_option("--seeds", c->seeds,
                   "Inclusive range of instance indices A..B; instance i has seed bytes 0-7 = "
                   "i little-endian, the rest zero (default 0.." +
                       std::to_string(default_batch_instances - 1) + " when no files are given)");
    cmd.add_option("--variables", c->variables, "Variables of each generated instance")
        ->capture_default_str()
        ->check(non_negative_number());
    cmd.add_option("--density", c->density,
                   "Clauses per 1000 variables of each generated "
                   "instance")
        ->capture_default_str()
        ->check(non_negative_number());
    cmd.add_option("files", c->files, "Instance files (DIMACS CNF or JSON), run after the range");
}

std::optional<SeedRange> selected_range(const InstanceSelection& c) {
    std::optional<SeedRange> range;
    if (!c.seeds.empty()) {
        range = parse_seed_range(c.seeds);
    } else if (c.files.empty()) {
        range = SeedRange{0, default_batch_instances - 1};
    }
    if (range && (c.variables < 1 || c.variables > 2147483646)) {
        throw InputError("--variables must be from 1 to 2147483646");
    }
    return range;
}

} // namespace vek::host
