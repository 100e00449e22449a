/*
 * Ties the options that pick a batch's instances to one shared InstanceSelection, and reads that
 * selection back. CLI11 fills the fields while parsing, so selected_instances and seeds_for_files
 * give meaningful answers only after the parse.
 */
#include "host/cli/instance_options.hpp"

#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"
#include "host/errors/errors.hpp"

namespace vek::host {

void add_instance_options(CLI::App& cmd, const std::shared_ptr<InstanceSelection>& c) {
    // Set before the options are added, because capture_default_str copies the current value into
    // the help text; the struct's own initial value is 0.
    c->variables = default_variables;
    c->density = default_density;
    cmd.add_option("--seeds", c->seeds,
                   "Instance indices A..B (inclusive), a list 1,5,9, or @FILE (one seed per "
                   "line: 64 hex digits or an index); index i is the seed whose bytes 0-7 are "
                   "i little-endian, the rest zero. With files and neither --variables nor "
                   "--density: each file runs under each seed; else the generated instances "
                   "(default 0.." +
                       std::to_string(default_batch_instances - 1) + " when no files are given)");
    // A flag is needed because the values cannot tell: `--variables 10000` equals the default yet
    // counts as given. The captured pointer also keeps the bound fields alive until parsing.
    const auto sized = [c](const std::string&) { c->sized = true; };
    cmd.add_option("--variables", c->variables, "Variables of each generated instance")
        ->capture_default_str()
        ->check(non_negative_number())
        ->each(sized);
    cmd.add_option("--density", c->density,
                   "Clauses per 1000 variables of each generated "
                   "instance")
        ->capture_default_str()
        ->check(non_negative_number())
        ->each(sized);
    cmd.add_option("files", c->files,
                   "Instance files (DIMACS CNF or JSON), run after the generated instances, "
                   "each under its own seed unless --seeds applies to them");
}

BatchInstances selected_instances(const InstanceSelection& c) {
    return select_instances(c.seeds, c.sized, {c.variables, c.density}, c.files,
                            default_batch_instances);
}

bool seeds_for_files(const InstanceSelection& c) {
    // `--seeds 1,5 a.cnf` gives true; adding `--density 4200` gives false, although that is the
    // default density.
    return !c.files.empty() && !c.sized && !c.seeds.empty();
}

} // namespace vek::host
