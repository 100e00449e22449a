// The family of a result: what makes results comparable. Generated instances of one size
// and density, solved by one plug-in under one fuel budget, form one family; instance
// files form one family per plug-in and budget. Summaries never merge two families.
#pragma once

#include "host/batch/results_record.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

struct InstanceFamily {
    std::optional<std::uint64_t> variables; // absent for instance files
    std::optional<std::uint32_t> density;   // clauses per 1000 variables; absent for files
    std::optional<std::string> plugin;      // absent in records that do not name it
    std::optional<std::int64_t> fuel_budget;
    auto operator<=>(const InstanceFamily&) const = default;
};

// Takes a record; returns its family.
InstanceFamily family_of(const ResultRecord& record);

// Takes a family; returns it for people, e.g. "200 variables, density 4260, plug-in
// libkelvane.so, fuel budget 1e8" or "instance files, fuel budget 10000".
std::string describe_family(const InstanceFamily& family);

} // namespace vek::host
