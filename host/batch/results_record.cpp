#include "host/batch/results_record.hpp"

#include "challenges/satisfiability/generate_instance.hpp"
#include "entry/include/boundary/names.hpp"
#include "host/batch/child_errors.hpp"
#include "host/batch/number_text.hpp"
#include "host/batch/task_instance.hpp"
#include "host/core/known_flip_budget.hpp"
#include "host/core/solve_summary.hpp"
#include "host/errors/errors.hpp"
#include "host/external/solver_run.hpp"
#include "host/readers/instance_io.hpp"
#include "host/readers/sha256.hpp"
#include "runtime/failure.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <cassert>
#include <cstring>
#include <exception>
#include <type_traits>
#include <variant>

namespace vek::host {

namespace {

// The parent's own copy of the instance, when it did not build one before the fork.
// A file is read only when it is a regular file (see parent_can_build).
satisfiability::Challenge instance_for_verification(const BatchTask& task,
                                                    InstanceFileFacts* facts) {
    if (!parent_can_build(task)) {
        throw InputError(task.file + " is not a regular file, so its reports cannot be read "
                                     "again for verification");
    }
    try {
        return build_instance(task, facts);
    } catch (const Failure& f) {
        // The challenge code's own failure (an instance too large for its arrays, say).
        throw InputError(task.file + ": " + f.what);
    }
}

// The instance to verify the run's reports against: the one the parent built before the
// fork, or else its own copy, read into `own` (whose file facts, when the run's are not
// known, go into the record). A file's seed and size go into the record as read.
const satisfiability::Challenge& verification_instance(ResultRecord& r, const BatchTask& task,
                                                       const satisfiability::Challenge* built,
                                                       const InstanceFileFacts* facts,
                                                       satisfiability::Challenge& own) {
    if (built == nullptr) {
        InstanceFileFacts own_facts;
        own = instance_for_verification(task, facts == nullptr ? &own_facts : nullptr);
        if (facts == nullptr && !task.generated()) {
            r.file_bytes = own_facts.bytes;
            r.file_sha256 = own_facts.content_sha256;
        }
    }
    const satisfiability::Challenge& challenge = built != nullptr ? *built : own;
    if (!task.generated()) {
        r.seed = satisfiability::seed_hex(challenge.seed);
        r.variables = challenge.num_variables;
        r.clauses = challenge.clauses.size();
    }
    return challenge;
}

// The record of an external solver's run: its answer judged against the parent's copy
// of the formula (see judge_solver_run); the cost as for a plug-in, no fuel, no signature.
void judge_program_run(ResultRecord& r, const BatchTask& task, const RunResult& result,
                       const satisfiability::Challenge* built, const InstanceFileFacts* facts);

template <class T>
std::optional<T> number_field(const boost::json::value* v) { // v: the value of the key, or null
    if (v == nullptr || !v->is_number()) {
        return std::nullopt;
    }
    boost::system::error_code ec;
    const T value = v->to_number<T>(ec);
    if (ec) {
        return std::nullopt;
    }
    return value;
}

template <class T>
using Optional = std::optional<T> ResultRecord::*;
template <class T>
using SettingOf = Setting<T> ResultRecord::*;

// Where one field of a record lives, by its type.
using FieldMember =
    std::variant<Optional<std::uint64_t>, Optional<std::uint32_t>, Optional<std::int64_t>,
                 Optional<int>, Optional<double>, Optional<std::string>, Optional<bool>,
                 SettingOf<std::string>, SettingOf<double>, SettingOf<std::uint64_t>,
                 std::string ResultRecord::*, bool ResultRecord::*>;

struct RecordField {
    FieldDescription description;
    FieldMember member;
    bool learned_from_file = false; // a file record writes it after fuel_budget
    boost::json::string_view key() const {
        return {description.key.data(), description.key.size()};
    }
};

// The key of a file path that is not UTF-8 (any bytes can name a file), kept as hex
// digits, two per byte, so that it reads back to the very same path.
constexpr FieldDescription file_hex_field = {
    "file_hex", "", "the instance file's path as hex digits, two per byte, when it is not UTF-8",
    true};

// Every field of a record: its key, unit and meaning, in the order records are written.
const RecordField record_fields[] = {
    {{"index", "", "instance index (generated instances)"}, &ResultRecord::index},
    {{"file", "", "instance file as given (file instances)", true}, &ResultRecord::file},
    {{"seed", "",
      "the seed the instance was generated or solved with, 64 hex digits, byte 0 "
      "first",
      true},
     &ResultRecord::seed,
     true},
    {{"seed_given", "",
      "true when a file ran under a seed given with --seeds; absent when it "
      "ran under its own",
      true},
     &ResultRecord::seed_given,
     true},
    {{"variables", "count", "variables of the instance", true}, &ResultRecord::variables, true},
    {{"density", "clauses per 1000 variables", "density of a generated instance", true},
     &ResultRecord::density},
    {{"clauses", "count", "clauses of the instance"}, &ResultRecord::clauses, true},
    {{"file_bytes", "bytes", "size of the instance file as read (compressed, if it is)"},
     &ResultRecord::file_bytes,
     true},
    {{"file_sha256", "", "SHA-256 of the instance file's decompressed content"},
     &ResultRecord::file_sha256,
     true},
    {{"fuel_budget", "fuel", "the budget the solve started with", true},
     &ResultRecord::fuel_budget},
    {{"hyperparameters", "",
      "the `--hyperparameters` text exactly as passed; null when none "
      "was given",
      true},
     &ResultRecord::hyperparameters},
    {{"timeout_seconds", "seconds", "the time limit of the solve; null when none", true},
     &ResultRecord::timeout_seconds},
    {{"memory_limit_bytes", "bytes", "the memory limit of the solve; null when none", true},
     &ResultRecord::memory_limit_bytes},
    {{"memory_limit_default", "",
      "true when the memory limit was vek's default (the machine's "
      "memory divided by --jobs), which reruns match whatever it "
      "came to",
      true},
     &ResultRecord::memory_limit_default},
    {{"outcome", "",
      "`solved`, `not-solved`, `fuel-exhausted`, `failed`, `crashed`, `timed-out`, or for an "
      "external solver `wrong-model` or `unsat-claimed`",
      true},
     &ResultRecord::outcome},
    {{"fuel_used", "fuel", "budget minus what remained (the whole budget when exhausted)", true},
     &ResultRecord::fuel_used},
    {{"signature", "",
      "the runtime signature (as printed at exhaustion, or read after the "
      "call)"},
     &ResultRecord::signature},
    {{"memory_current", "bytes", "the plug-in's memory in use when it returned"},
     &ResultRecord::memory_current},
    {{"memory_total", "bytes", "all the plug-in allocated"}, &ResultRecord::memory_total},
    {{"memory_peak", "bytes", "the most the plug-in held at once", true},
     &ResultRecord::memory_peak},
    {{"wall_seconds", "seconds", "wall time of the child, start to end", true},
     &ResultRecord::wall_seconds},
    {{"user_seconds", "seconds", "CPU time of the child in user mode", true},
     &ResultRecord::user_seconds},
    {{"system_seconds", "seconds", "CPU time of the child in the kernel", true},
     &ResultRecord::system_seconds},
    {{"peak_rss_bytes", "bytes",
      "the child's peak resident memory, including the pages it "
      "shares with vek (the instance built before the fork)"},
     &ResultRecord::peak_rss_bytes},
    {{"reports", "count", "number of assignments the plug-in reported"}, &ResultRecord::reports},
    {{"reports_sha256", "",
      "SHA-256 of the reported assignments in order, each as its length (8 bytes, "
      "little-endian) and its 0/1 bytes; what vek replay checks the reports by"},
     &ResultRecord::reports_sha256},
    {{"flip_budget", "count",
      "most search steps the solve could take, computed by vek with kelvane's own function "
      "from the instance's size, for a plug-in file named libkelvane.so or "
      "libkelvane_plain.so (not reported by the plug-in); 0: the search did not run",
      true},
     &ResultRecord::flip_budget},
    {{"jobs", "count", "solves the batch ran at once (--jobs)"}, &ResultRecord::jobs},
    {{"cpu", "", "with --pin, the CPU the solve ran on"}, &ResultRecord::cpu},
    {{"verified", "",
      "every report has one 0/1 entry per variable, and every report after the "
      "baseline satisfies every clause",
      true},
     &ResultRecord::verified},
    {{"error", "",
      "for `failed`, `crashed`, `timed-out`: what happened; otherwise the first "
      "line the plug-in wrote to standard error, if any"},
     &ResultRecord::error},
    {{"signal", "", "for `crashed`: the signal"}, &ResultRecord::signal},
    {{"exit_status", "", "for `crashed`: the unexpected exit status"}, &ResultRecord::exit_status},
    {{"vek_version", "", "the version of `vek` that wrote the record"}, &ResultRecord::vek_version},
    {{"plugin", "", "the plug-in loaded, as its path", true}, &ResultRecord::plugin},
    {{"plugin_sha256", "", "SHA-256 of the plug-in's file", true}, &ResultRecord::plugin_sha256},
    {{"solver", "", "the external solver's name (--solver NAME=COMMAND) that ran instead", true},
     &ResultRecord::solver},
    {{"solver_command", "", "the external solver's command template exactly as given", true},
     &ResultRecord::solver_command},
    {{"solver_shell", "", "true when the command ran through /bin/sh -c (--shell)", true},
     &ResultRecord::solver_shell},
    {{"solver_path", "", "the external solver's program file, as found through PATH"},
     &ResultRecord::solver_path},
    {{"solver_sha256", "", "SHA-256 of the external solver's program file", true},
     &ResultRecord::solver_sha256},
    {{"solver_version", "", "the first line the solver printed for --version-arg"},
     &ResultRecord::solver_version},
    {{"host", "", "host name of the machine that ran the solve"}, &ResultRecord::host},
    {{"cpu_model", "", "CPU model of that machine"}, &ResultRecord::cpu_model},
    {{"cpus", "count", "CPUs in the affinity mask of the batch"}, &ResultRecord::cpus},
    {{"kernel", "", "kernel release of that machine"}, &ResultRecord::kernel},
};

// Takes a key; returns the index of its field in record_fields, if it has one.
std::optional<std::size_t> record_field_index(std::string_view key);

// The descriptions in the order records write them (file_hex after file).
// (A function's static, made on first use: other files' statics read it while they are
// made.)
const std::vector<FieldDescription>& described_fields() {
    static const std::vector<FieldDescription> fields = [] {
        std::vector<FieldDescription> out;
        for (const RecordField& field : record_fields) {
            out.push_back(field.description);
            if (field.member == FieldMember(&ResultRecord::file)) {
                out.push_back(file_hex_field);
            }
        }
        return out;
    }();
    return fields;
}

template <class T>
void put(boost::json::object& o, boost::json::string_view key, const std::optional<T>& value) {
    if (value) {
        o[key] = *value;
    }
}

const boost::json::string_view file_hex_key(file_hex_field.key.data(), file_hex_field.key.size());

std::string to_hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::optional<std::string> from_hex(std::string_view hex) {
    const auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

template <class T>
struct IsSetting : std::false_type {};
template <class T>
struct IsSetting<std::optional<std::optional<T>>> : std::true_type {
    using Inner = T;
};

void put_field(boost::json::object& o, const ResultRecord& r, const RecordField& field) {
    std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(r.*member)>;
            if constexpr (std::is_same_v<Value, bool>) {
                o[field.key()] = r.*member;
            } else if constexpr (std::is_same_v<Value, std::string>) {
                o[field.key()] = valid_utf8(r.*member);
            } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
                // Every line must be JSON, whose strings are UTF-8: the file keeps its
                // bytes as hex when they are not, other texts (messages, the plug-in
                // path) get U+FFFD for each byte that is not.
                if (!(r.*member)) {
                    return;
                }
                const std::string& text = *(r.*member);
                const std::string valid = valid_utf8(text);
                if (member == &ResultRecord::file && valid != text) {
                    o[file_hex_key] = to_hex(text);
                } else {
                    o[field.key()] = valid;
                }
            } else if constexpr (IsSetting<Value>::value) {
                if (r.*member) {
                    if (!*(r.*member)) {
                        o[field.key()] = nullptr;
                    } else if constexpr (std::is_same_v<typename IsSetting<Value>::Inner,
                                                        std::string>) {
                        o[field.key()] = valid_utf8(**(r.*member));
                    } else {
                        o[field.key()] = **(r.*member);
                    }
                }
            } else {
                put(o, field.key(), r.*member);
            }
        },
        field.member);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

// Takes the value of a field's key in a line (not null: fields whose key is absent keep
// their defaults) and sets the field from it.
void get_field(const boost::json::value* v, ResultRecord& r, const RecordField& field) {
    std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(r.*member)>;
            if constexpr (std::is_same_v<Value, bool>) {
                r.*member = v == nullptr || !v->is_bool() || v->get_bool();
            } else if constexpr (std::is_same_v<Value, std::string> ||
                                 std::is_same_v<Value, std::optional<std::string>>) {
                if (v != nullptr && v->is_string()) {
                    r.*member = std::string(v->get_string());
                }
            } else if constexpr (std::is_same_v<Value, std::optional<bool>>) {
                if (v != nullptr && v->is_bool()) {
                    r.*member = v->get_bool();
                }
            } else if constexpr (IsSetting<Value>::value) {
                using Inner = typename IsSetting<Value>::Inner;
                if (v == nullptr) {
                    return; // unknown: a record older than the field
                }
                if (v->is_null()) {
                    r.*member = std::optional<Inner>();
                } else if constexpr (std::is_same_v<Inner, std::string>) {
                    if (v->is_string()) {
                        r.*member = std::optional<Inner>(std::string(v->get_string()));
                    }
                } else if (const std::optional<Inner> value = number_field<Inner>(v)) {
                    r.*member = value;
                }
            } else {
                r.*member = number_field<typename IsOptional<Value>::Inner>(v);
            }
        },
        field.member);
}

} // namespace

boost::json::object ResultRecord::to_json() const {
    boost::json::object o;
    const bool file_record = file.has_value();
    for (const RecordField& field : record_fields) {
        if (file_record && field.learned_from_file) {
            continue;
        }
        put_field(o, *this, field);
        if (file_record && field.member == FieldMember(&ResultRecord::fuel_budget)) {
            for (const RecordField& learned : record_fields) {
                if (learned.learned_from_file) {
                    put_field(o, *this, learned);
                }
            }
        }
    }
    return o;
}

std::optional<ResultRecord> ResultRecord::from_json(const std::string& line) {
    // A merge reads millions of lines: one parser per thread keeps its stacks from line
    // to line, and each line's values live in a buffer on the stack (spilling to the heap
    // only for a line longer than it), which is dropped whole once the fields are copied.
    thread_local boost::json::parser parser;
    unsigned char buffer[8192];
    boost::json::monotonic_resource resource(buffer, sizeof buffer);
    parser.reset(&resource);
    boost::system::error_code ec;
    parser.write(line.data(), line.size(), ec);
    if (ec) {
        parser.reset();
        return std::nullopt;
    }
    const boost::json::value v = parser.release();
    if (!v.is_object()) {
        return std::nullopt;
    }
    return from_object(v.get_object());
}

std::optional<ResultRecord> ResultRecord::from_object(const boost::json::object& o) {
    const boost::json::value* outcome = o.if_contains("outcome");
    if (outcome == nullptr || !outcome->is_string()) {
        return std::nullopt;
    }
    ResultRecord r;
    // By the line's keys, each looked up once (a line holds fewer keys than the table).
    for (const auto& member : o) {
        const std::optional<std::size_t> i =
            record_field_index(std::string_view(member.key().data(), member.key().size()));
        if (i) {
            get_field(&member.value(), r, record_fields[*i]);
        }
    }
    if (const boost::json::value* hex = o.if_contains(file_hex_key); !r.file && hex != nullptr) {
        if (!hex->is_string() || !(r.file = from_hex(hex->get_string()))) {
            return std::nullopt;
        }
    }
    if (r.file && r.seed_given.value_or(false)) {
        if (!r.seed) {
            return std::nullopt; // a chosen seed that is not there names no run
        }
        r.identity = file_identity(*r.file, *r.seed);
    } else if (r.file) {
        r.identity = file_identity(*r.file, "");
    } else if (r.seed && r.variables && r.density) {
        r.identity =
            *r.seed + "/" + std::to_string(*r.variables) + "/" + std::to_string(*r.density);
    } else {
        return std::nullopt;
    }
    return r;
}

std::span<const FieldDescription> result_fields() {
    return described_fields();
}

namespace {

// The fields' keys by length, for lookups that compare a key with a few keys alone.
constexpr std::size_t longest_key = 32;
template <class Keys>
std::array<std::vector<std::pair<std::string_view, std::size_t>>, longest_key + 1>
keys_by_length(const Keys& keys) {
    std::array<std::vector<std::pair<std::string_view, std::size_t>>, longest_key + 1> table;
    std::size_t i = 0;
    for (const auto& key : keys) {
        assert(key.size() <= longest_key);
        table[key.size()].emplace_back(key, i++);
    }
    return table;
}

template <class Table>
std::optional<std::size_t> find_key(const Table& table, std::string_view key) {
    if (key.empty() || key.size() > longest_key) {
        return std::nullopt;
    }
    // Keys of one length mostly differ in their first or last letter: those are
    // compared before the whole key.
    for (const auto& [candidate, index] : table[key.size()]) {
        if (candidate.front() == key.front() && candidate.back() == key.back() &&
            candidate == key) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> record_field_index(std::string_view key) {
    static const auto table = [] {
        std::vector<std::string_view> keys;
        for (const RecordField& field : record_fields) {
            keys.push_back(field.description.key);
        }
        return keys_by_length(keys);
    }();
    return find_key(table, key);
}

} // namespace

std::optional<std::size_t> result_field_index(std::string_view key) {
    static const auto table = [] {
        std::vector<std::string_view> keys;
        for (const FieldDescription& field : described_fields()) {
            keys.push_back(field.key);
        }
        return keys_by_length(keys);
    }();
    return find_key(table, key);
}

std::string reports_digest(const std::vector<std::vector<std::uint8_t>>& reports) {
    Sha256 digest;
    for (const std::vector<std::uint8_t>& report : reports) {
        char length[8];
        std::uint64_t n = report.size();
        for (char& byte : length) {
            byte = static_cast<char>(n & 0xff);
            n >>= 8;
        }
        digest.update(length, sizeof length);
        digest.update(reinterpret_cast<const char*>(report.data()), report.size());
    }
    return digest.hex_digest();
}

namespace {

// A setting's value in a key: a text by its length and bytes, so that no text can end
// early or run into the next setting; a number as it prints.
std::string setting_text(const std::string& value) {
    return std::to_string(value.size()) + ':' + value;
}

template <class T>
std::string setting_text(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return shortest_text(value);
    } else {
        return std::to_string(value);
    }
}

template <class T>
void append_setting(std::string& key, const std::optional<T>& value) {
    if (value) {
        key += '=';
        key += setting_text(*value);
    } else {
        key += '?';
    }
    key += ';';
}

template <class T>
void append_setting(std::string& key, const Setting<T>& value) {
    if (!value) {
        key += "?;";
    } else if (!*value) {
        key += "-;";
    } else {
        append_setting(key, *value);
    }
}

template <class T>
bool setting_matches(const std::optional<T>& recorded, const std::optional<T>& wanted) {
    return !recorded || !wanted || *recorded == *wanted;
}

} // namespace

Setting<std::string> memory_setting(const ResultRecord& r) {
    if (!r.memory_limit_bytes) {
        return std::nullopt;
    }
    if (r.memory_limit_default.value_or(false)) {
        return std::optional<std::string>("default");
    }
    if (!*r.memory_limit_bytes) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::to_string(**r.memory_limit_bytes));
}

std::string settings_key(const ResultRecord& r) {
    // Texts are length-prefixed, so that no hyperparameters text reads as another split.
    // The plug-in by its path and hash, as its family names it (a rerun, though, takes a
    // copy of the same file elsewhere for the same plug-in; see same_settings).
    std::string key;
    append_setting(key, r.plugin);
    append_setting(key, r.plugin_sha256);
    append_setting(key, r.solver);
    append_setting(key, r.solver_sha256);
    append_setting(key, r.solver_command);
    append_setting(key, r.solver_shell);
    append_setting(key, r.fuel_budget);
    append_setting(key, r.hyperparameters);
    append_setting(key, r.timeout_seconds);
    append_setting(key, memory_setting(r));
    return key;
}

bool same_settings(const ResultRecord& recorded, const ResultRecord& wanted) {
    // A solver's record never answers for a plug-in's run, nor the other way round.
    if (recorded.solver.has_value() != wanted.solver.has_value()) {
        return false;
    }
    return setting_matches(recorded.plugin_sha256, wanted.plugin_sha256) &&
           setting_matches(recorded.solver_sha256, wanted.solver_sha256) &&
           setting_matches(recorded.solver_command, wanted.solver_command) &&
           setting_matches(recorded.solver_shell, wanted.solver_shell) &&
           setting_matches(recorded.fuel_budget, wanted.fuel_budget) &&
           setting_matches(recorded.hyperparameters, wanted.hyperparameters) &&
           setting_matches(recorded.timeout_seconds, wanted.timeout_seconds) &&
           setting_matches(memory_setting(recorded), memory_setting(wanted));
}

std::string run_key(const ResultRecord& record) {
    return record.identity + '\x1f' + settings_key(record);
}

ResultRecord make_record(const BatchTask& task, const RunResult& result,
                         const satisfiability::Challenge* built, const InstanceFileFacts* facts) {
    ResultRecord r;
    r.identity = task_identity(task);
    if (task.generated()) {
        r.index = *task.index;
        r.seed = satisfiability::seed_hex(satisfiability::seed_of_index(*task.index));
        r.variables = task.parameters.num_variables;
        r.density = task.parameters.clauses_per_1000_variables;
        r.clauses = satisfiability::clause_count(task.parameters);
    } else {
        r.file = task.file;
        if (task.file_seed) {
            r.seed = satisfiability::seed_hex(*task.file_seed);
            r.seed_given = true;
        }
        if (facts != nullptr) {
            r.file_bytes = facts->bytes;
            r.file_sha256 = facts->content_sha256;
        }
        // A file the parent read before the fork: its seed and size are known whatever
        // the run reported, so that any of its records names the seed it ran under.
        if (built != nullptr) {
            r.seed = satisfiability::seed_hex(built->seed);
            r.variables = built->num_variables;
            r.clauses = built->clauses.size();
        }
    }
    r.fuel_budget = result.fuel_budget;

    if (result.program) {
        judge_program_run(r, task, result, built, facts);
        return r;
    }
    // Without reports there is nothing to verify.
    SolveSummary summary = summarize_verified(result, false, true);
    std::optional<std::string> verification_error;
    if (!result.reports.empty()) {
        try {
            satisfiability::Challenge own;
            summary = summarize_run(verification_instance(r, task, built, facts, own), result);
        } catch (const std::exception& e) {
            summary = summarize_verified(result, false, false);
            verification_error = std::string("cannot verify the reports: ") + e.what();
        }
    }
    r.outcome = record_text(summary.outcome);

    if (result.counters) {
        const RunCounters& c = *result.counters;
        r.fuel_used = fuel_used(c);
        r.signature = c.runtime_signature;
        r.memory_current = c.curr_memory_usage;
        r.memory_total = c.total_memory_usage;
        r.memory_peak = c.max_memory_usage;
    } else if (result.end == ChildEnd::fuel_exhausted) {
        r.fuel_used = result.fuel_budget; // all of it
        r.signature = result.exhaustion_signature;
    }
    r.wall_seconds = result.wall_seconds;
    r.user_seconds = result.user_seconds;
    r.system_seconds = result.system_seconds;
    r.peak_rss_bytes = result.peak_rss_bytes;
    r.reports = result.reports.size();
    r.reports_sha256 = reports_digest(result.reports);
    r.verified = summary.all_verified;

    r.error = verification_error;
    if (result.end == ChildEnd::completed && result.error) {
        // A plug-in that failed says why on its standard error (a failure's line); the
        // error it returns is only the fixed panic text.
        r.error = *result.error == names::panic_message
                      ? first_error_line(result).value_or(*result.error)
                      : *result.error;
    } else if (result.end != ChildEnd::completed && result.end != ChildEnd::fuel_exhausted) {
        r.error = result.message;
    }
    if (!r.error) {
        // What the child said on standard error, when nothing more specific is known.
        r.error = first_error_line(result);
    }
    if (result.end == ChildEnd::crashed) {
        if (result.signal != 0) {
            r.signal = result.signal;
        } else {
            r.exit_status = result.exit_status;
        }
    }
    return r;
}

namespace {

void judge_program_run(ResultRecord& r, const BatchTask& task, const RunResult& result,
                       const satisfiability::Challenge* built, const InstanceFileFacts* facts) {
    SolverVerdict verdict;
    try {
        satisfiability::Challenge own;
        verdict = judge_solver_run(verification_instance(r, task, built, facts, own), result);
    } catch (const std::exception& e) {
        verdict.outcome = Outcome::failed;
        verdict.verified = false;
        verdict.error = std::string("cannot verify the solver's answer: ") + e.what();
    }
    r.outcome = record_text(verdict.outcome);
    r.verified = verdict.verified;
    r.wall_seconds = result.wall_seconds;
    r.user_seconds = result.user_seconds;
    r.system_seconds = result.system_seconds;
    r.peak_rss_bytes = result.peak_rss_bytes;
    r.reports = verdict.reports.size();
    r.reports_sha256 = reports_digest(verdict.reports);
    r.error = verdict.error ? verdict.error : first_error_line(result);
    if (verdict.outcome == Outcome::crashed) {
        if (result.signal != 0) {
            r.signal = result.signal;
        } else {
            r.exit_status = result.exit_status;
        }
    }
}

} // namespace

RunProvenance run_provenance(const RunRequest& request, std::optional<std::int64_t> budget,
                             const PluginIdentity& plugin) {
    RunProvenance p;
    p.plugin = plugin;
    p.fuel_budget = budget;
    p.hyperparameters = request.hyperparameters;
    p.timeout_seconds = request.timeout_seconds;
    p.memory_limit_bytes = request.memory_limit;
    p.memory_limit_default = request.memory_limit_default;
    p.machine = this_machine();
    return p;
}

namespace {

void set_settings(ResultRecord& r, const RunProvenance& p) {
    if (p.solver) {
        r.solver = p.solver->name;
        r.solver_command = p.solver->command;
        r.solver_shell = p.solver->shell;
        r.solver_path = p.solver->path;
        r.solver_sha256 = p.solver->sha256;
        r.solver_version = p.solver->version;
    } else {
        r.plugin = p.plugin.path;
        r.plugin_sha256 = p.plugin.sha256;
    }
    r.hyperparameters = std::optional<std::string>(p.hyperparameters);
    r.timeout_seconds =
        p.timeout_seconds > 0 ? std::optional<double>(p.timeout_seconds) : std::optional<double>();
    r.memory_limit_bytes = p.memory_limit_bytes > 0
                               ? std::optional<std::uint64_t>(p.memory_limit_bytes)
                               : std::optional<std::uint64_t>();
    if (p.memory_limit_default) {
        r.memory_limit_default = true;
    }
}

} // namespace

void add_provenance(ResultRecord& record, const RunProvenance& provenance) {
    record.vek_version = vek_version();
    set_settings(record, provenance);
    record.host = provenance.machine.host;
    record.cpu_model = provenance.machine.cpu_model;
    if (provenance.machine.cpus > 0) {
        record.cpus = provenance.machine.cpus;
    }
    record.kernel = provenance.machine.kernel;
    if (record.variables && record.clauses) {
        record.flip_budget =
            known_flip_budget(provenance.plugin.path, *record.variables, *record.clauses);
    }
}

ResultRecord settings_record(const RunProvenance& provenance) {
    ResultRecord r;
    set_settings(r, provenance);
    r.fuel_budget = provenance.fuel_budget;
    return r;
}

} // namespace vek::host
