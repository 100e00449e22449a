#include "host/batch/results_record.hpp"

#include "challenges/satisfiability/generate_instance.hpp"
#include "host/batch/child_errors.hpp"
#include "host/batch/task_instance.hpp"
#include "host/core/known_flip_budget.hpp"
#include "host/core/solve_summary.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/instance_io.hpp"
#include "runtime/failure.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/value.hpp>

#include <cstring>
#include <exception>
#include <type_traits>
#include <variant>

namespace vek::host {

namespace {

// The parent's own copy of the instance, when it did not build one before the fork.
// A file is read only when it is a regular file (see parent_can_build).
satisfiability::Challenge instance_for_verification(const BatchTask& task) {
    if (!parent_can_build(task)) {
        throw InputError(task.file + " is not a regular file, so its reports cannot be read "
                                     "again for verification");
    }
    try {
        return build_instance(task);
    } catch (const Failure& f) {
        // The challenge code's own failure (an instance too large for its arrays, say).
        throw InputError(task.file + ": " + f.what);
    }
}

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

// Where one field of a record lives, by its type.
using FieldMember =
    std::variant<Optional<std::uint64_t>, Optional<std::uint32_t>, Optional<std::int64_t>,
                 Optional<int>, Optional<double>, Optional<std::string>, Optional<bool>,
                 std::string ResultRecord::*, bool ResultRecord::*>;

struct RecordField {
    boost::json::string_view key;
    FieldMember member;
    bool learned_from_file = false; // a file record writes it after fuel_budget
};

// Every field of a record and its JSON key, in the order records are written.
const RecordField record_fields[] = {
    {"index", &ResultRecord::index},
    {"file", &ResultRecord::file},
    {"seed", &ResultRecord::seed, true},
    {"seed_given", &ResultRecord::seed_given, true},
    {"variables", &ResultRecord::variables, true},
    {"density", &ResultRecord::density},
    {"clauses", &ResultRecord::clauses, true},
    {"fuel_budget", &ResultRecord::fuel_budget},
    {"outcome", &ResultRecord::outcome},
    {"fuel_used", &ResultRecord::fuel_used},
    {"signature", &ResultRecord::signature},
    {"memory_current", &ResultRecord::memory_current},
    {"memory_total", &ResultRecord::memory_total},
    {"memory_peak", &ResultRecord::memory_peak},
    {"wall_seconds", &ResultRecord::wall_seconds},
    {"reports", &ResultRecord::reports},
    {"flip_budget", &ResultRecord::flip_budget},
    {"jobs", &ResultRecord::jobs},
    {"affinity_cpus", &ResultRecord::affinity_cpus},
    {"cpu", &ResultRecord::cpu},
    {"verified", &ResultRecord::verified},
    {"error", &ResultRecord::error},
    {"signal", &ResultRecord::signal},
    {"exit_status", &ResultRecord::exit_status},
    {"vek_version", &ResultRecord::vek_version},
    {"plugin", &ResultRecord::plugin},
    {"plugin_sha256", &ResultRecord::plugin_sha256},
};

template <class T>
void put(boost::json::object& o, boost::json::string_view key, const std::optional<T>& value) {
    if (value) {
        o[key] = *value;
    }
}

// The key of a file path that is not UTF-8 (any bytes can name a file), kept as hex
// digits, two per byte, so that it reads back to the very same path.
constexpr const char* file_hex_key = "file_hex";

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

void put_field(boost::json::object& o, const ResultRecord& r, const RecordField& field) {
    std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(r.*member)>;
            if constexpr (std::is_same_v<Value, bool>) {
                o[field.key] = r.*member;
            } else if constexpr (std::is_same_v<Value, std::string>) {
                o[field.key] = valid_utf8(r.*member);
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
                    o[field.key] = valid;
                }
            } else {
                put(o, field.key, r.*member);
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

void get_field(const boost::json::object& o, ResultRecord& r, const RecordField& field) {
    std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(r.*member)>;
            const boost::json::value* v = o.if_contains(field.key);
            if constexpr (std::is_same_v<Value, bool>) {
                r.*member = v == nullptr || !v->is_bool() || v->get_bool();
            } else if constexpr (std::is_same_v<Value, std::string>) {
                if (v != nullptr && v->is_string()) {
                    r.*member = std::string(v->get_string());
                }
            } else if constexpr (std::is_same_v<typename IsOptional<Value>::Inner, std::string>) {
                if (v != nullptr && v->is_string()) {
                    r.*member = std::string(v->get_string());
                }
            } else if constexpr (std::is_same_v<Value, std::optional<bool>>) {
                if (v != nullptr && v->is_bool()) {
                    r.*member = v->get_bool();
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
    for (const RecordField& field : record_fields) {
        get_field(o, r, field);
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

ResultRecord make_record(const BatchTask& task, const RunResult& result,
                         const satisfiability::Challenge* built) {
    ResultRecord r;
    r.identity = task_identity(task);
    if (task.generated()) {
        r.index = *task.index;
        r.seed = seed_to_hex(seed_of_index(*task.index));
        r.variables = task.parameters.num_variables;
        r.density = task.parameters.clauses_per_1000_variables;
        r.clauses = satisfiability::clause_count(task.parameters);
    } else {
        r.file = task.file;
        if (task.file_seed) {
            r.seed = seed_to_hex(*task.file_seed);
            r.seed_given = true;
        }
    }
    r.fuel_budget = result.fuel_budget;

    // Without reports there is nothing to verify.
    SolveSummary summary = summarize_verified(result, false, true);
    std::optional<std::string> verification_error;
    if (!result.reports.empty()) {
        try {
            satisfiability::Challenge own;
            if (built == nullptr) {
                own = instance_for_verification(task);
            }
            const satisfiability::Challenge& challenge = built != nullptr ? *built : own;
            if (!task.generated()) {
                r.seed = seed_to_hex(challenge.seed);
                r.variables = challenge.num_variables;
                r.clauses = challenge.clauses.size();
            }
            summary = summarize_run(challenge, result);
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
    r.reports = result.reports.size();
    r.verified = summary.all_verified;

    r.error = verification_error;
    if (result.end == ChildEnd::completed && result.error) {
        r.error = *result.error;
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

void add_provenance(ResultRecord& record, const PluginIdentity& plugin) {
    record.vek_version = vek_version();
    record.plugin = plugin.path;
    record.plugin_sha256 = plugin.sha256;
    if (record.variables && record.clauses) {
        record.flip_budget = known_flip_budget(plugin.path, *record.variables, *record.clauses);
    }
}

} // namespace vek::host
