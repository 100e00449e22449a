// One result record of a batch: a finished run turned into one JSON object (one line of
// the results file), and the fields that summaries and resumption read back.
#pragma once

#include "host/batch/plan.hpp"
#include "host/core/isolated_run.hpp"
#include "host/core/tool_identity.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// The outcomes a record can hold, in the order summaries list them.
inline constexpr const char* record_outcomes[] = {"solved", "not-solved", "fuel-exhausted",
                                                  "failed", "crashed",    "timed-out"};

// Takes the task and how its child ended. Verifies every report against the instance,
// which the parent builds itself (generated again, or read from the file) so that a child
// that the plug-in corrupted cannot vouch for its own answers. Returns the record:
// index or file, seed, variables, density, clauses, fuel_budget, outcome, fuel_used,
// signature, memory_current, memory_total, memory_peak, wall_seconds, reports, verified,
// and error, signal or exit_status where they apply. Fields that the run did not yield
// are left out.
boost::json::object make_record(const BatchTask& task, const RunResult& result);

// Takes a record and what produced it; adds vek_version, plugin (the path loaded) and
// plugin_sha256. Records written before these fields existed lack them, and readers
// accept them either way.
void add_provenance(boost::json::object& record, const PluginIdentity& plugin);

// The fields of a record that summaries, sweeps and resumption use.
struct ResultRecord {
    std::string identity; // see task_identity
    std::string outcome;
    bool verified = true;
    std::optional<std::uint64_t> variables;
    std::optional<std::uint32_t> density;
    std::optional<double> wall_seconds;
    std::optional<std::int64_t> fuel_used;
    std::optional<std::int64_t> memory_peak;
    std::optional<std::int64_t> fuel_budget;
    std::optional<std::string> plugin; // the plug-in that ran, where the record names it
};

// Takes one line of a results file. Returns its fields, or nothing when the line is not
// a result record (not a JSON object, or no outcome, or neither seed nor file).
std::optional<ResultRecord> read_record(const std::string& line);

} // namespace vek::host
