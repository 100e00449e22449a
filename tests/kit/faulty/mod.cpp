#include "tests/kit/faulty/mod.hpp"

#include "runtime/dyn_array.hpp"
#include "runtime/host_memory.hpp"

#include <cstdio>
#include <cstdlib>

// The faults, one per build.
#define VEK_FAULT_LEAK 1         // keeps a block of the host's memory
#define VEK_FAULT_BASELINE 2     // reports the all-true assignment first
#define VEK_FAULT_MALLOC 3       // takes memory from the C library
#define VEK_FAULT_RELEASE_SIZE 4 // releases a block naming another size
#define VEK_FAULT_SILENT_HELP 5  // help writes nothing

namespace vek::faulty {

ErrorValue* solve_challenge(const satisfiability::Challenge& challenge,
                            const SaveSolution& save_solution,
                            const HyperparametersMap* /*hyperparameters_map*/) {
    const std::uint8_t first = VEK_FAULT == VEK_FAULT_BASELINE ? 1 : 0;
    satisfiability::Solution baseline{
        DynArray<std::uint8_t>::filled(challenge.num_variables, first)};
    save_solution.report(baseline);
#if VEK_FAULT == VEK_FAULT_LEAK
    host_allocate(64, 8);
#elif VEK_FAULT == VEK_FAULT_MALLOC
    void* volatile block = std::malloc(challenge.num_variables + 1); // kept by the compiler
    std::free(block);
#elif VEK_FAULT == VEK_FAULT_RELEASE_SIZE
    host_release(host_allocate(64, 8), 32, 8);
#endif
    return nullptr;
}

void help() {
    if (VEK_FAULT != VEK_FAULT_SILENT_HELP) {
        std::fputs("No help information available.\n", stdout);
    }
}

} // namespace vek::faulty
