// One result record of a batch: a finished run as one JSON object (one line of the
// results file). The record's fields and their JSON keys are listed once, in
// results_record.cpp; to_json and from_json both follow that list.
#pragma once

#include "host/batch/plan.hpp"
#include "host/core/outcome.hpp"
#include "host/core/supervisor.hpp"
#include "host/core/tool_identity.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

struct ResultRecord {
    // The instance: a generated one by index, seed, variables, density and clauses; a
    // file by its path, and its seed, variables and clauses once it was read.
    std::optional<std::uint64_t> index;
    std::optional<std::string> file;
    std::optional<std::string> seed;
    // A file run under a chosen seed (vek batch --seeds with files): true, and `seed` is
    // that seed; absent when the file ran under its own seed (then `seed` is what it held).
    std::optional<bool> seed_given;
    std::optional<std::uint64_t> variables;
    std::optional<std::uint32_t> density;
    std::optional<std::uint64_t> clauses;
    std::optional<std::int64_t> fuel_budget;
    // The outcome's record text (see outcome.hpp); kept as text, so that a record of an
    // outcome this version does not know is still read and counted as another.
    std::string outcome;
    std::optional<std::int64_t> fuel_used;
    std::optional<std::uint64_t> signature;
    std::optional<std::int64_t> memory_current;
    std::optional<std::int64_t> memory_total;
    std::optional<std::int64_t> memory_peak;
    std::optional<double> wall_seconds;
    std::optional<std::uint64_t> reports;
    // The most search steps the solve could take, for a plug-in whose budget vek knows
    // (known_flip_budget.hpp: kelvane, told by its file name, computed by vek from the
    // instance's size); 0: the search did not run at this size.
    std::optional<std::uint64_t> flip_budget;
    // How it was measured: the solves the batch ran at once (--jobs), the CPUs of its
    // affinity mask when it started (more jobs than CPUs: the solves shared CPUs, and
    // their wall times are longer than alone), and with --pin the one CPU the solve ran on.
    std::optional<std::uint32_t> jobs;
    std::optional<std::uint32_t> affinity_cpus;
    std::optional<std::uint32_t> cpu;
    bool verified = true; // absent in a record: true
    std::optional<std::string> error;
    std::optional<int> signal;      // crashed by a signal
    std::optional<int> exit_status; // crashed with an unexpected exit status
    // Provenance; records written before these existed lack them.
    std::optional<std::string> vek_version;
    std::optional<std::string> plugin; // the plug-in path that ran
    std::optional<std::string> plugin_sha256;

    // Not a field of its own: what names the instance across runs, from the file (and its
    // chosen seed), or from seed, variables and density (see task_identity). Set by from_json and
    // make_record.
    std::string identity;

    // The outcome, or nothing for a text this version does not know.
    std::optional<Outcome> known_outcome() const { return outcome_from_record(outcome); }

    // The JSON object, fields absent where the record has no value, in the order of the
    // field list (a file's seed, variables and clauses after its fuel budget, since they
    // are known only once the file was read again). Every string is valid UTF-8: a file
    // path that is not goes in "file_hex" instead of "file" (two hex digits per byte),
    // and each byte of another text that is not becomes U+FFFD.
    boost::json::object to_json() const;

    // Takes one line of a results file. Returns its record, or nothing when the line is
    // not a result record (not a JSON object, or no outcome, or neither seed with
    // variables and density nor file).
    static std::optional<ResultRecord> from_json(const std::string& line);
    // Takes the JSON object of a line; returns its record as from_json does. A reader
    // that keeps only some keys of each line (the merge of vek summarize) gets the same
    // fields from them that from_json would.
    static std::optional<ResultRecord> from_object(const boost::json::object& object);
};

// Takes the task, how its child ended and the instance that the parent built before the
// fork (null when the child built its own: then the parent builds it here, generated
// again or read again from a regular file). Verifies every report against the parent's
// copy, so that a child that the plug-in corrupted cannot vouch for its own answers.
// Returns the record with the fields that the run yielded.
ResultRecord make_record(const BatchTask& task, const RunResult& result,
                         const satisfiability::Challenge* built);

// Takes a record and what produced it; sets vek_version, plugin and plugin_sha256, and
// flip_budget when vek knows the plug-in's and the record holds the instance's size.
void add_provenance(ResultRecord& record, const PluginIdentity& plugin);

} // namespace vek::host
