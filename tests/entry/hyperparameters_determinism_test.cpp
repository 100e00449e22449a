// The fuel and signature of a solve with hyperparameters are the same in every process,
// with address-space randomisation on and off, for objects below, at and above the size
// where a hash table would take over from a linear search.
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vek::test {
namespace {

TEST(HyperparametersDeterminism, FuelAndSignatureDoNotDependOnAddresses) {
    const bool have_setarch = run_shell("setarch -R true").status == 0;
    std::set<std::string> across_sizes;
    for (const char* keys : {"1", "18", "19", "25", "100000"}) {
        SCOPED_TRACE(std::string(keys) + " keys");
        std::set<std::string> seen;
        for (const char* prefix : {"", "setarch -R "}) {
            if (*prefix != '\0' && !have_setarch) {
                continue;
            }
            for (int process = 0; process < 3; ++process) {
                const ProcessRun run =
                    run_shell(std::string(prefix) + VEK_HYPERPARAMETERS_RUN + " " + keys);
                ASSERT_EQ(run.status, 0) << run.out;
                ASSERT_EQ(run.out.rfind("fuel ", 0), 0u) << run.out;
                seen.insert(run.out);
            }
        }
        EXPECT_EQ(seen.size(), 1u) << *seen.begin() << *seen.rbegin();
        across_sizes.insert(*seen.begin());
    }
    // The parse is charged: each size costs its own fuel.
    EXPECT_EQ(across_sizes.size(), 5u);
}

} // namespace
} // namespace vek::test
