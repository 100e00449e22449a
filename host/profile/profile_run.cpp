/*
 * Solves a list of instances one at a time with the same profiling build and adds up where their
 * fuel went. One ProfilingBuild is opened before the loop and shared by the solves, so for each
 * instance the area is cleared, the child runs, and only then are the counters read. The profile's
 * total is then set against the fuel the child's budget lost, which decides whether the solve
 * counts as exact.
 */
#include "host/profile/profile_run.hpp"

#include "host/batch/task_instance.hpp"
#include "host/core/solve_summary.hpp"
#include "host/errors/errors.hpp"
#include "host/profile/profiling_build.hpp"

#include <memory>

namespace vek::host {

// One inexact solve, or no solves at all, makes the run inexact.
bool ProfileRun::exact() const {
    for (const ProfiledSolve& solve : solves) {
        if (!solve.exact) {
            return false;
        }
    }
    return !solves.empty();
}

ProfileRun run_profile(const std::string& build_path, const std::vector<BatchTask>& tasks,
                       const RunRequest& settings) {
    ProfilingBuild build(build_path, default_profile_area_bytes);
    ProfileRun run;
    run.build_path = build_path;
    RunRequest request = settings;
    request.plugin_path = build_path;
    for (const BatchTask& task : tasks) {
        ProfiledSolve solve;
        solve.instance = task_identity(task);
        satisfiability::Challenge challenge;
        try {
            challenge = build_instance(task);
        } catch (const Error& e) {
            // Pushed with exact still false, so an instance that cannot be built makes the whole
            // run inexact.
            solve.verdict = std::string("instance not built: ") + e.what();
            solve.note = "no solve";
            run.solves.push_back(std::move(solve));
            continue;
        }
        build.reset();
        const RunResult result = run_isolated(
            request, [&]() -> const satisfiability::Challenge& { return challenge; },
            ChildLimits{challenge.num_variables});
        if (result.host_failure) {
            throw RunFailure(result.message + " (free descriptors or processes and try again)");
        }
        solve.end = result.end;
        solve.verdict = summarize_run(challenge, result).verdict;
        ProfilingBuild::Reading reading = build.read();
        solve.profile_total = reading.profile.total();
        if (result.end == ChildEnd::completed && result.counters) {
            // A budget of 1000 with 400 remaining gives 600 used.
            solve.fuel_used = result.counters->fuel_budget - result.counters->fuel_remaining;
            solve.signature = result.counters->runtime_signature;
        } else if (result.end == ChildEnd::fuel_exhausted) {
            solve.signature = result.exhaustion_signature;
            if (result.fuel_budget && reading.remaining_at_exhaustion) {
                solve.fuel_used = *result.fuel_budget - *reading.remaining_at_exhaustion;
            }
        }
        // This test comes first because the later comparison dereferences fuel_used; lost contexts
        // come before that comparison since they would explain a mismatch.
        if (!solve.fuel_used) {
            solve.note = "the solve neither returned nor exhausted its budget: its profile "
                         "is what ran before it ended";
        } else if (reading.lost_contexts > 0) {
            solve.note = std::to_string(reading.lost_contexts) +
                         " calling contexts did not fit in the profile's area";
        } else if (*solve.fuel_used != solve.profile_total) {
            solve.note = "the profile's total differs from the fuel used";
        } else {
            solve.exact = true;
        }
        // Inexact profiles are merged too.
        run.profile.merge(reading.profile);
        run.solves.push_back(std::move(solve));
    }
    return run;
}

} // namespace vek::host
