/*
 * Builds options on a CLI11 command, binding each to a caller's variable that CLI11 fills later,
 * so the variable must outlive the parse. Fuel, timeout and memory limit stay as typed: a check
 * runs the real parser on the text and drops its result. Counts and density go through a transform
 * that rewrites the typed form as plain digits, which CLI11 then converts. A parser's InputError
 * passes out through CLI11's parse. Where a default is captured, it is read when the helper runs,
 * so the caller sets the variable first.
 */
#include "host/cli/option_values.hpp"

#include "host/cli/batch_options.hpp"
#include "host/cli/instance_defaults.hpp"
#include "host/options/count.hpp"
#include "host/options/density.hpp"
#include "host/options/duration.hpp"
#include "host/options/fuel_budget.hpp"
#include "host/options/memory_size.hpp"

#include <limits>

namespace vek::host {

namespace {

// A check that takes the text as typed and throws InputError for a bad one (so the message
// is the parser's own, naming the option), leaving the text as it is.
// (Validators are left unnamed: each option names its value with type_name.)
template <class Parse>
CLI::Validator checked_by(Parse parse) {
    return CLI::Validator(
        [parse](std::string& text) -> std::string {
            // Called for its exception alone. The empty string returned next is how a CLI11
            // validator reports success; a non-empty one would be taken as an error message.
            parse(text);
            return {};
        },
        "");
}

} // namespace

CLI::Validator count_value(const std::string& option, std::uint64_t minimum,
                           std::uint64_t maximum) {
    // The lambda copies its captures, because the validator is stored in the option and runs after
    // this function's arguments are gone.
    return CLI::Validator(
        [option, minimum, maximum](std::string& text) -> std::string {
            // Typed 2.5e8 becomes "250000000", which CLI11's integer conversion accepts.
            text = std::to_string(parse_count(text, option, minimum, maximum));
            return {};
        },
        "");
}

CLI::Option* add_fuel_option(CLI::App& cmd, const std::string& name, std::string& fuel,
                             const std::string& help) {
    // The check holds a copy of the name, so a bad --fuel-a is reported as --fuel-a. No default is
    // captured here; a caller that wants one shown chains it on the returned option, as the
    // overload below does.
    return cmd.add_option(name, fuel, help)
        ->type_name("FUEL")
        ->check(checked_by([name](const std::string& text) { parse_fuel_budget(text, name); }));
}

CLI::Option* add_fuel_option(CLI::App& cmd, std::string& fuel) {
    return add_fuel_option(cmd, "--fuel", fuel,
                           std::string("Fuel budget of each solve: ") + fuel_forms)
        ->capture_default_str();
}

CLI::Option* add_timeout_option(CLI::App& cmd, std::string& timeout) {
    return cmd
        .add_option("--timeout", timeout,
                    "Wall-clock limit of each solve in seconds, such as 60 or 2.5e3 (0: none)")
        ->type_name("SECONDS")
        ->capture_default_str()
        ->check(checked_by([](const std::string& text) { parse_duration(text); }));
}

CLI::Option* add_memory_limit_option(CLI::App& cmd, std::string& memory_limit) {
    // The default is not captured: the variable stays empty when the option is absent, and the
    // help says in words what then applies.
    return cmd
        .add_option("--memory-limit", memory_limit,
                    "Memory limit of each solve, as 512M, 1.5G or 4G (binary units) or none; a "
                    "solve that reaches it is recorded crashed (default: the machine's memory, "
                    "shared among the solves run at once)")
        ->type_name("SIZE")
        ->check(
            checked_by([](const std::string& text) { parse_memory_size(text, "--memory-limit"); }));
}

CLI::Option* add_jobs_option(CLI::App& cmd, unsigned& jobs) {
    // The upper bound is that of unsigned, so the digits left by the transform fit the variable.
    // The CPU count in the help is worked out when the command is built.
    return cmd
        .add_option("--jobs,-j", jobs,
                    "Solves run at once (0: one per CPU this process may run on, here " +
                        std::to_string(default_job_count()) + ")")
        ->type_name("COUNT")
        ->capture_default_str()
        ->transform(count_value("--jobs", 0, std::numeric_limits<unsigned>::max()));
}

CLI::Option* add_variables_option(CLI::App& cmd, std::uint64_t& variables) {
    // The help takes its default from the constant, not from the variable, so the caller must
    // start the variable at default_variables for the two to agree.
    return cmd
        .add_option("--variables", variables,
                    "Variables of each generated instance, a count (default " +
                        std::to_string(default_variables) + ")")
        ->type_name("COUNT")
        ->transform(count_value("--variables", 0, UINT64_MAX));
}

CLI::Option* add_density_option(CLI::App& cmd, std::uint32_t& density) {
    return cmd
        .add_option("--density", density,
                    "Clause density of each generated instance (default " +
                        std::to_string(default_density) + "): " + density_forms)
        ->type_name("DENSITY")
        ->transform(CLI::Validator(
            [](std::string& text) -> std::string {
                text = std::to_string(parse_density(text, "--density"));
                return {};
            },
            ""));
}

CLI::Option* add_seeds_option(CLI::App& cmd, std::string& seeds, const std::string& role) {
    // No check is attached here; the text reaches the caller unparsed. As an example of the index
    // rule, index 258 is the seed with byte 0 = 2 and byte 1 = 1, since 258 = 1 * 256 + 2.
    return cmd
        .add_option(
            "--seeds", seeds,
            "Seeds: instance indices A..B (inclusive), a list 1,5,9, or @FILE (one seed per line: "
            "64 hex digits or an index); index i is the seed whose bytes 0-7 are i little-endian, "
            "the rest zero. " +
                role)
        ->type_name("SEEDS");
}

CLI::Option* add_seed_option(CLI::App& cmd, std::string& seed, const std::string& role) {
    return cmd
        .add_option("--seed", seed,
                    "Seed: 64 hex digits, or a decimal number below 2^64 for bytes 0-7 "
                    "(little-endian, the rest zero: index i of a batch)" +
                        (role.empty() ? "" : "; " + role))
        ->type_name("SEED")
        ->capture_default_str();
}

CLI::Option* add_quiet_option(CLI::App& cmd, bool& quiet) {
    return cmd.add_flag("--quiet,-q", quiet,
                        "Nothing on standard error but vek's own errors (no progress, no notes)");
}

CLI::Option* add_hyperparameters_option(CLI::App& cmd, std::string& text, bool& given) {
    // The flag tells an option given with an empty text from one not given. It is held by
    // reference and set during the parse, so it must live until then.
    return cmd
        .add_option("--hyperparameters", text,
                    "Hyperparameters text (one JSON object) for every solve; absent by default")
        ->each([&given](const std::string&) { given = true; });
}

} // namespace vek::host
