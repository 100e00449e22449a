// The family of a result: what makes results comparable. Generated instances of one size
// and density, or instance files, solved by one plug-in under one fuel budget, one
// hyperparameters text, one time limit and one memory limit, form one family. Summaries,
// reports and comparisons never merge two families.
#pragma once

#include "host/batch/results_record.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct InstanceFamily {
    std::optional<std::uint64_t> variables; // absent for instance files
    std::optional<std::uint32_t> density;   // clauses per 1000 variables; absent for files
    // The settings; absent where the records do not name them (older records).
    std::optional<std::string> plugin;
    std::optional<std::string> plugin_sha256;
    // An external solver in place of the plug-in: its name, and its program's SHA-256
    // with its command (and whether a shell ran it), which name it as the hash does a plug-in.
    std::optional<std::string> solver;
    std::optional<std::string> solver_identity;
    std::optional<std::int64_t> fuel_budget;
    Setting<std::string> hyperparameters;
    Setting<double> timeout_seconds;
    // The memory limit as a setting: "default", its bytes, or none (see same_settings).
    Setting<std::string> memory_limit;
    auto operator<=>(const InstanceFamily&) const = default;
};

// Takes a record; returns its family.
InstanceFamily family_of(const ResultRecord& record);

// True when the record belongs to the family (family_of(record) == family, without
// building the family).
bool in_family(const InstanceFamily& family, const ResultRecord& record);

// True when `partial` knows fewer settings than `full` and agrees with it on every one it
// knows (the records of an older vek, resumed by a newer one).
bool answers_for(const InstanceFamily& partial, const InstanceFamily& full);

// Takes a family; returns it for people, e.g. "200 variables, density 4260, plug-in
// libkelvane.so, fuel budget 1e8" or "instance files, fuel budget 10000".
std::string describe_family(const InstanceFamily& family);

// The name of a family shown beside others: only the settings in which the families shown
// differ (the instances, the plug-in by its file name, the fuel budget, hyperparameters,
// time and memory limits, and the plug-in's hash where one path names two files), e.g.
// "plug-in librandom_walk.so, fuel budget 2e8", so that no two of them read alike and
// none repeats what they share. Shown alone (or beside equal families), the whole name.
std::string describe_family(const InstanceFamily& family, const std::vector<InstanceFamily>& shown);

// What the families shown share of the instances, the plug-in and the fuel budget, for one
// line above them, e.g. "200 variables, density 4260"; empty when they are one family.
std::string shared_settings(const std::vector<InstanceFamily>& shown);

} // namespace vek::host
