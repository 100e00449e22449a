// A plug-in whose entry_point reports the all-false assignment and then aborts, as a
// faulty solver might: the batch must record the crash as that instance's outcome and
// keep the report made before it.
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "tests/support/baseline_report.hpp"

#include <cstdlib>

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations, const vek::HyperparametersRecord*) {
    vek::test::report_baseline(challenge, context, operations);
    std::abort();
}

void help() {}

} // extern "C"
