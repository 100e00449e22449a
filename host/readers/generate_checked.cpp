/*
 * Screens the variable count, then runs the generator and rethrows its Failure as InputError, so
 * callers handle one type for both refusals.
 */
#include "host/readers/generate_checked.hpp"

#include "challenges/satisfiability/generate_instance.hpp"
#include "host/errors/errors.hpp"
#include "runtime/failure.hpp"

#include <string>

namespace vek::host {

satisfiability::Challenge generate_checked(const satisfiability::Seed& seed,
                                           const satisfiability::InstanceParameters& parameters) {
    // 0 and 2147483647 are both refused here, before any generation starts.
    if (!generated_variables_in_range(parameters.num_variables)) {
        throw InputError("--variables " + std::to_string(parameters.num_variables) +
                         " is out of range: the generator takes 1 to " +
                         std::to_string(max_generated_variables) + " variables");
    }
    // Only Failure is translated; an exception of another type passes through unchanged.
    try {
        return satisfiability::generate_instance(seed, parameters);
    } catch (const Failure& f) {
        throw InputError(std::string("cannot generate the instance: ") + f.what);
    }
}

} // namespace vek::host
