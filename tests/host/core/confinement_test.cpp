// The system-call filter's program: the one compiled once and given each child's pid is,
// byte for byte, the one libseccomp builds afresh for that child.
#include "host/core/confinement.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace vek::host {
namespace {

struct PidCase {
    const char* what;
    pid_t pid;
};

const PidCase pid_cases[] = {
    {"the first process", 1},
    {"this process", getpid()},
    {"one of the pids it is compiled for", 0x2a2a2a},
    {"the other one", 0x151515},
    {"the largest pid the kernel gives", 4194304},
    {"the largest pid_t", 0x7fffffff},
};

TEST(ConfinementTest, InstalledProgramIsTheOneBuiltAfreshForThatPid) {
    for (const PidCase& c : pid_cases) {
        SCOPED_TRACE(c.what);
        const std::string installed = installed_filter_program(c.pid);
        ASSERT_FALSE(installed.empty());
        EXPECT_EQ(installed, fresh_filter_program(c.pid));
    }
}

TEST(ConfinementTest, ProgramHoldsThePid) {
    // Each pid gives a program of its own: the pid is in it, not left as compiled.
    EXPECT_NE(installed_filter_program(1), installed_filter_program(2));
    EXPECT_NE(fresh_filter_program(1), fresh_filter_program(2));
}

} // namespace
} // namespace vek::host
