// Generating an instance for a command, with the generator's failures turned into input
// errors that say which parameter to change.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

namespace vek::host {

// Takes a seed and parameters; returns the generated instance. Throws InputError when the
// parameters are outside what the generator accepts.
satisfiability::Challenge generate_checked(const satisfiability::Seed& seed,
                                           const satisfiability::InstanceParameters& parameters);

} // namespace vek::host
