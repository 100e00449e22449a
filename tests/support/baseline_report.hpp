// For the tests' own small plug-ins: reporting the all-false assignment, as every solver's
// first report is, through the host's save_solution.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"

#include <cstdint>

namespace vek::test {

// Takes entry_point's challenge, context and operation table; reports the all-false
// assignment. What save_solution returns is dropped: vek's save_solution returns none.
inline void report_baseline(const satisfiability::Challenge* challenge, void* context,
                            const std::uint64_t* operations) {
    const satisfiability::Solution baseline{
        DynArray<std::uint8_t>::zeroed(challenge->num_variables)};
    save_solution_in(operations)(context, &baseline);
}

} // namespace vek::test
