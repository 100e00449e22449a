// One result record of a batch: a finished run as one JSON object (one line of the
// results file). The record's fields, their JSON keys, units and meanings are listed
// once, in results_record.cpp (result_fields() shows them); to_json, from_json, the
// summaries' reader and the per-run tables all follow that list.
#pragma once

#include "host/batch/plan.hpp"
#include "host/core/machine.hpp"
#include "host/core/outcome.hpp"
#include "host/core/supervisor.hpp"
#include "host/core/tool_identity.hpp"
#include "host/external/solver_identity.hpp"
#include "host/readers/instance_io.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// A setting as a record holds it: unknown (absent: a record older than the field), none
// (JSON null: the run had none, such as no hyperparameters or no limit), or its value.
template <class T>
using Setting = std::optional<std::optional<T>>;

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
    // A file instance: how many bytes the file held as given (compressed or not) and the
    // SHA-256 of its decompressed content, when the parent read it.
    std::optional<std::uint64_t> file_bytes;
    std::optional<std::string> file_sha256;
    std::optional<std::int64_t> fuel_budget;
    // The settings that change what a solve does, besides the plug-in and the budget.
    Setting<std::string> hyperparameters; // the text exactly as passed
    Setting<double> timeout_seconds;
    Setting<std::uint64_t> memory_limit_bytes;
    std::optional<bool> memory_limit_default; // true: vek's default limit (see same_settings)
    // The outcome's record text (see outcome.hpp); kept as text, so that a record of an
    // outcome this version does not know is still read and counted as another.
    std::string outcome;
    std::optional<std::int64_t> fuel_used;
    std::optional<std::uint64_t> signature;
    std::optional<std::int64_t> memory_current;
    std::optional<std::int64_t> memory_total;
    std::optional<std::int64_t> memory_peak;
    std::optional<double> wall_seconds;
    // The child's own cost, from the kernel's account of it when it was reaped.
    std::optional<double> user_seconds;
    std::optional<double> system_seconds;
    std::optional<std::uint64_t> peak_rss_bytes;
    std::optional<std::uint64_t> reports;
    // The reported assignments themselves, as one digest (see reports_digest), so that a
    // run again can be checked against them without keeping them.
    std::optional<std::string> reports_sha256;
    // The most search steps the solve could take, for a plug-in whose budget vek knows
    // (known_flip_budget.hpp: kelvane, told by its file name, computed by vek from the
    // instance's size); 0: the search did not run at this size.
    std::optional<std::uint64_t> flip_budget;
    // How it was measured: the solves the batch ran at once (--jobs; more jobs than the
    // CPUs of the affinity mask, `cpus`, means the solves shared CPUs, and their wall times
    // are longer than alone), and with --pin the one CPU the solve ran on.
    std::optional<std::uint32_t> jobs;
    std::optional<std::uint32_t> cpu;
    bool verified = true; // absent in a record: true
    std::optional<std::string> error;
    std::optional<int> signal;      // crashed by a signal
    std::optional<int> exit_status; // crashed with an unexpected exit status
    // Provenance; records written before these existed lack them.
    std::optional<std::string> vek_version;
    std::optional<std::string> plugin; // the plug-in path that ran
    std::optional<std::string> plugin_sha256;
    // An external solver instead of a plug-in (see host/external): its name, its command
    // template as given, whether it ran through the shell, the program file that ran and
    // its SHA-256, and the version line it printed when asked.
    std::optional<std::string> solver;
    std::optional<std::string> solver_command;
    std::optional<bool> solver_shell;
    std::optional<std::string> solver_path;
    std::optional<std::string> solver_sha256;
    std::optional<std::string> solver_version;
    // The machine that ran it.
    std::optional<std::string> host;
    std::optional<std::string> cpu_model;
    std::optional<std::uint32_t> cpus; // in the affinity mask of the batch
    std::optional<std::string> kernel;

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

// One field of the record as people read about it: its JSON key, its unit (empty for a
// text or a flag) and what it means. The README's table of the result record lists the
// same keys and units, which a test checks.
struct FieldDescription {
    std::string_view key;
    std::string_view unit;
    std::string_view meaning;
    // Read by the summaries (vek summarize): the instance identity, the family and what
    // a summary counts. The merge's reader keeps these keys of each line and skips the rest.
    bool summarized = false;
};

// Every field of a record in the order records write them, file_hex (a file path that
// is not UTF-8) after file.
std::span<const FieldDescription> result_fields();

// Takes the reports of a run in order; returns the SHA-256 (64 hex digits) of each one's
// length as 8 bytes little-endian followed by its bytes, one after another (for no
// reports, the SHA-256 of nothing). Equal digests: the same assignments in the same order.
std::string reports_digest(const std::vector<std::vector<std::uint8_t>>& reports);
// Takes a key; returns its place in result_fields(), or nothing for a key of no field.
std::optional<std::size_t> result_field_index(std::string_view key);

// The settings of a record that decide what its solve did, as its family names them (the
// plug-in by path and hash, the fuel budget, hyperparameters, timeout and memory limit):
// together with the instance identity they name one run of one instance (two records
// equal in both are duplicates; records of one instance under other settings are other
// runs). Unknown settings (older records) are their own value here.
std::string settings_key(const ResultRecord& record);

// True when a recorded run answers for a run under `wanted`'s settings: every setting
// that the record knows is equal to the wanted one (the plug-in by its hash alone) (a setting an
// older record lacks is taken to match, as the fuel budget alone was checked before). Two default
// memory limits match whatever they came to (they follow the machine and --jobs).
bool same_settings(const ResultRecord& recorded, const ResultRecord& wanted);

// The memory limit of a record as a setting: "default" for vek's default limit, whatever
// it came to on the machine that ran it; otherwise its bytes as text, none, or unknown.
Setting<std::string> memory_setting(const ResultRecord& record);

// The instance identity and the settings key together (see settings_key).
std::string run_key(const ResultRecord& record);

// Takes the task, how its child ended and the instance that the parent built before the
// fork (null when the child built its own: then the parent builds it here, generated
// again or read again from a regular file). Verifies every report against the parent's
// copy, so that a child that the plug-in corrupted cannot vouch for its own answers.
// Returns the record with the fields that the run yielded.
ResultRecord make_record(const BatchTask& task, const RunResult& result,
                         const satisfiability::Challenge* built,
                         const InstanceFileFacts* facts = nullptr);

// What produced a batch's records: the plug-in, the budget every child starts with (the
// one asked for or the plug-in's own; absent for a plug-in without a fuel word), the
// other settings of the request, and the machine.
struct RunProvenance {
    PluginIdentity plugin;
    std::optional<SolverIdentity> solver; // an external solver ran instead of the plug-in
    std::optional<std::int64_t> fuel_budget;
    std::optional<std::string> hyperparameters;
    double timeout_seconds = 0;           // 0: none
    std::uint64_t memory_limit_bytes = 0; // 0: none
    bool memory_limit_default = false;    // the limit is vek's default
    MachineFacts machine;
};

// Takes the request, its starting budget and the plug-in's identity; returns what its
// records say produced them (on this machine).
RunProvenance run_provenance(const RunRequest& request, std::optional<std::int64_t> budget,
                             const PluginIdentity& plugin);

// Takes a record and what produced it; sets vek_version, the plug-in, the settings and
// the machine, and flip_budget when vek knows the plug-in's and the record holds the
// instance's size.
void add_provenance(ResultRecord& record, const RunProvenance& provenance);

// The settings of a run as a record holds them (every other field empty), for matching
// recorded runs against it (same_settings, settings_key).
ResultRecord settings_record(const RunProvenance& provenance);

} // namespace vek::host
