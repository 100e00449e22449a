// The plan of a vek compare folder, DIR/plan.json: the two plug-ins (by the SHA-256 of
// their files) or external solvers (by the SHA-256 of the program and the command), each side's
// fuel and hyperparameters, the timeout, the memory limit and the instances. Every line of
// DIR/compare.jsonl ran under it, so a rerun carries on only under the same plan: with B rebuilt or
// other settings, the old lines would be shown as the new build's verdict.
#pragma once

#include "host/batch/plan.hpp"
#include "host/core/supervisor.hpp"
#include "host/external/solver_identity.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct CompareSidePlan {
    // The plug-in's path, for messages, or for an external solver its program's; the hash
    // is what names the build.
    std::string plugin;
    std::string plugin_sha256;
    // An external solver's command as given (NAME=COMMAND); absent: a plug-in.
    std::optional<std::string> solver_command;
    std::optional<std::int64_t> fuel; // absent: the plug-in's own budget
    std::optional<std::string> hyperparameters;
};

struct ComparePlan {
    std::array<CompareSidePlan, 2> sides; // A, B
    double timeout_seconds = 0;
    std::optional<std::uint64_t> memory_limit; // as given, in bytes; absent: the default
    std::string instances;                     // as given on the command line
    std::uint64_t instance_count = 0;
    std::string instances_sha256; // of the instance identities, in order
};

// Takes the instances, their command-line words, both sides' solve settings, the
// --memory-limit bytes (absent when not given) and each side's external solver (absent:
// the side runs its request's plug-in); returns the plan. Throws InputError when a
// plug-in file cannot be read.
ComparePlan make_compare_plan(const std::vector<BatchTask>& tasks, const std::string& instances,
                              const RunRequest& a, const RunRequest& b,
                              const std::optional<std::uint64_t>& memory_limit,
                              const std::optional<SolverIdentity>& solver_a = std::nullopt,
                              const std::optional<SolverIdentity>& solver_b = std::nullopt);

// Takes the folder's plan and this run's; returns what differs, one phrase each, empty
// when they are the same plan.
std::vector<std::string> plan_differences(const ComparePlan& folder, const ComparePlan& run);

// Holds a compare folder to one plan for as long as it lives: locks DIR/plan.json, and
// writes this run's plan there when DIR/compare.jsonl holds no comparison yet.
class ComparePlanHold {
public:
    // Takes the output directory (it exists) and this run's plan. Throws InputError, with
    // nothing written, when another vek compare holds the folder, when its comparisons ran
    // under another plan (naming every difference and what to do), or when it holds
    // comparisons without a plan (made by an earlier vek).
    ComparePlanHold(const std::string& out_dir, const ComparePlan& plan);
    ComparePlanHold(const ComparePlanHold&) = delete;
    ComparePlanHold& operator=(const ComparePlanHold&) = delete;
    ~ComparePlanHold(); // unlocks

private:
    int fd_ = -1;
};

} // namespace vek::host
