// Generating an instance for a command, with the generator's failures turned into input
// errors that say which parameter to change.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>
#include <string>

namespace vek::host {

// The most variables a generated instance has (the generator's literals are 32-bit).
inline constexpr std::uint64_t max_generated_variables = 2147483646;

// Takes a variable count; true when the generator takes it (1 to max_generated_variables).
constexpr bool generated_variables_in_range(std::uint64_t variables) {
    return variables >= 1 && variables <= max_generated_variables;
}

// The refusal of a variable count outside that range, for every command alike.
inline std::string generated_variables_refusal() {
    return "--variables must be from 1 to " + std::to_string(max_generated_variables);
}

// Takes a seed and parameters; returns the generated instance. Throws InputError when the
// parameters are outside what the generator accepts.
satisfiability::Challenge generate_checked(const satisfiability::Seed& seed,
                                           const satisfiability::InstanceParameters& parameters);

} // namespace vek::host
