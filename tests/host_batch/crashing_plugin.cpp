// A plug-in whose entry_point reports the all-false assignment and then aborts, as a
// faulty solver might: the batch must record the crash as that instance's outcome and
// keep the report made before it.
#include "entry/src/boundary.hpp"

#include <cstdlib>

extern "C" {

__attribute__((visibility("default"))) vek::ErrorValue*
entry_point(const vek::satisfiability::Challenge* challenge, void* context,
            const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    const vek::satisfiability::Solution baseline{
        vek::DynArray<std::uint8_t>::zeroed(challenge->num_variables)};
    reinterpret_cast<vek::SaveSolutionFn>(operations[5])(context, &baseline);
    std::abort();
}

__attribute__((visibility("default"))) void help() {}

} // extern "C"
