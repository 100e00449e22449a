// A plug-in whose entry_point reports the all-true assignment and then returns an error,
// as a solver might that fails after its baseline: vek must not call such a run solved,
// even on an instance that the all-true assignment satisfies.
#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    const vek::satisfiability::Solution all_true{
        vek::DynArray<std::uint8_t>::filled(challenge->num_variables, 1)};
    vek::save_solution_in(operations)(context, &all_true);
    return vek::make_error("the test plug-in fails after its first report");
}

void help() {}

} // extern "C"
