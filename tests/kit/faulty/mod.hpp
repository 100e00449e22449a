// Plug-ins with one fault each, which the kit's boundary checker (host/kit/plugin_check.cpp)
// must find: each is built from mod.cpp with VEK_FAULT naming its fault.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"

namespace vek {
class HyperparametersMap;
} // namespace vek

namespace vek::faulty {

// Reports the baseline (or, with the baseline fault, the all-true assignment) and commits
// the build's fault.
ErrorValue* solve_challenge(const satisfiability::Challenge& challenge,
                            const SaveSolution& save_solution,
                            const HyperparametersMap* hyperparameters_map);

// Writes a help line (nothing, with the silent-help fault).
void help();

} // namespace vek::faulty
