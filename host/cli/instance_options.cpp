/*
 * Binds the instance options to a shared selection, then turns that selection into a batch; both
 * query functions need parsing to have finished.
 */
#include "host/cli/instance_options.hpp"

#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"

namespace vek::host {

void add_instance_options(CLI::App& cmd, const std::shared_ptr<InstanceSelection>& c) {
    c->variables = default_variables;
    c->density = default_density;
    add_seeds_option(cmd, c->seeds,
                     "With files and neither --variables nor --density: each file runs under "
                     "each seed; else the generated instances (default 0.." +
                         std::to_string(default_batch_instances - 1) + " when no files are given)");
    // The stored number cannot show whether a size was typed: --density 4200 equals the default,
    // yet must still set the flag. Capturing the pointer by value keeps the selection alive until
    // parsing.
    const auto sized = [c](const std::string&) { c->sized = true; };
    add_variables_option(cmd, c->variables)->each(sized);
    add_density_option(cmd, c->density)->each(sized);
    cmd.add_option("files", c->files,
                   "Instance files (DIMACS CNF or JSON), run after the generated instances, "
                   "each under its own seed unless --seeds applies to them");
}

BatchInstances selected_instances(const InstanceSelection& c) {
    return select_instances(c.seeds, c.sized, {c.variables, c.density}, c.files,
                            default_batch_instances);
}

// One file with --seeds alone gives true; adding --variables 10000 gives false, though the size is
// unchanged.
bool seeds_for_files(const InstanceSelection& c) {
    return !c.files.empty() && !c.sized && !c.seeds.empty();
}

} // namespace vek::host
