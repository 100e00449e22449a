// `vek profile`'s solves: each instance solved by the profiling build in a child process,
// its counters read back from the shared area however the child ended, checked against
// the fuel the solve used, and merged into one profile.
#pragma once

#include "host/batch/plan.hpp"
#include "host/core/supervisor.hpp"
#include "host/profile/profile.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct ProfiledSolve {
    std::string instance;
    ChildEnd end = ChildEnd::failed_to_start;
    std::string verdict;
    std::optional<std::int64_t> fuel_used; // what the budget lost (at exhaustion too)
    std::optional<std::uint64_t> signature;
    std::int64_t profile_total = 0;
    // The profile's total equals the fuel used, to the unit: the solve ended by returning
    // or by exhausting its budget and every context fit in the area.
    bool exact = false;
    std::string note; // why it is not exact
};

struct ProfileRun {
    std::string build_path;
    std::vector<ProfiledSolve> solves;
    Profile profile; // merged over the solves
    bool exact() const;
};

// Takes the profiling build's path, the instances and the settings of each solve (its
// plugin_path is replaced by the build's); runs them one after the other. Throws
// InputError when the build does not load, RunFailure when no child can be started or
// the counters are damaged; an instance that fails to build is a solve that failed.
ProfileRun run_profile(const std::string& build_path, const std::vector<BatchTask>& tasks,
                       const RunRequest& settings);

} // namespace vek::host
