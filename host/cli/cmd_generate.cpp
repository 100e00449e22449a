// `vek generate`: write a generated instance as JSON or DIMACS, to a file or stdout.
#include "challenges/satisfiability/challenge_json.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "challenges/satisfiability/track.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"
#include "host/core/output_file.hpp"
#include "host/readers/generate_checked.hpp"
#include "host/readers/instance_io.hpp"
#include "host/readers/machine_memory.hpp"
#include "host/readers/size_estimate.hpp"

#include <fstream>
#include <iostream>
#include <memory>

namespace vek::host {

namespace {

// The zeros for variables and density only mean not filled in. Whether a size was given is read
// from the parsed command with cmd.count, so an explicit 0 counts as given and is not replaced by
// the default.
struct GenerateOptions {
    std::string seed = "0";
    std::uint64_t variables = 0;
    std::uint32_t density = 0;
    std::string track;
    std::string format = "dimacs";
    std::string output;
};

// Takes the options; returns the generator parameters from --track or from --variables
// and --density (not both ways; a size given alone is an error, since the other one would
// be a guess), or the default instance family when no size is given.
satisfiability::InstanceParameters parameters_of(const GenerateOptions& options,
                                                 const CLI::App& cmd) {
    // True when either option is present, so even one of them conflicts with --track.
    const bool sized = cmd.count("--variables") != 0 || cmd.count("--density") != 0;
    if (!options.track.empty()) {
        if (sized) {
            throw InputError("give either --track or --variables and --density, not both");
        }
        // A malformed track text throws TextFormError; it becomes an InputError here, with the
        // option's name in front, like the other option errors.
        try {
            return satisfiability::track_parameters(satisfiability::read_track(options.track));
        } catch (const satisfiability::TextFormError& error) {
            throw InputError(std::string("--track: ") + error.what());
        }
    }
    if (!sized) {
        return {default_variables, default_density};
    }
    // Reached only when at least one of the two was given, so this refuses exactly the case of one
    // without the other.
    if (cmd.count("--variables") == 0 || cmd.count("--density") == 0) {
        throw InputError("give --variables N and --density D (clauses per 1000 variables), "
                         "or --track 'num_variables=N,clauses_per_1000_variables=D'");
    }
    return {options.variables, options.density};
}

void write_instance(std::ostream& out, const satisfiability::Challenge& challenge,
                    const std::string& format) {
    // Any format but json is written as DIMACS; the check on --format lets only these two names
    // through.
    if (format == "json") {
        satisfiability::write_challenge_json(out, challenge);
    } else {
        write_dimacs(out, challenge);
    }
}

int run_generate(const GenerateOptions& options, const CLI::App& cmd) {
    const satisfiability::Seed seed = parse_seed(options.seed);
    const satisfiability::InstanceParameters parameters = parameters_of(options, cmd);
    // Refused from its size alone, before the generator asks for more than the machine
    // has (and the allocator's refusal ends the process).
    // (The variable count's own range is generate_checked's to refuse.)
    const bool variables_in_range = generated_variables_in_range(parameters.num_variables);
    if (const auto refusal =
            !variables_in_range
                ? std::nullopt
                : memory_refusal("the instance", parameters.num_variables,
                                 satisfiability::clause_count(parameters), 3,
                                 machine_memory_bytes().value_or(0), MemoryBound::machine)) {
        throw InputError(*refusal);
    }
    // Checked before the instance is built: a folder or a block device is refused.
    OutputFile out(options.output.empty() ? "-" : options.output, {"the instance", true, true, {}});
    const satisfiability::Challenge challenge = generate_checked(seed, parameters);
    write_instance(out.open(), challenge, options.format);
    out.commit();
    return 0;
}

} // namespace

void add_generate_command(CLI::App& app) {
    auto options = std::make_shared<GenerateOptions>();
    auto* cmd = app.add_subcommand("generate", "Generate a random 3-SAT instance from a seed");
    add_seed_option(*cmd, options->seed, "");
    add_variables_option(*cmd, options->variables);
    add_density_option(*cmd, options->density);
    cmd->add_option("--track", options->track,
                    "Both sizes as 'num_variables=N,clauses_per_1000_variables=D'");
    cmd->add_option("--format", options->format,
                    "Output format: dimacs (with a 'c seed' line) or json")
        ->check(CLI::IsMember({"dimacs", "json"}))
        ->capture_default_str();
    cmd->add_option("-o,--output", options->output, "Output file (default: standard output)");
    cmd->callback([options, cmd] { throw Exit{run_generate(*options, *cmd)}; });
}

} // namespace vek::host
