#include "host/batch/results_record.hpp"

#include "challenges/satisfiability/generate_instance.hpp"
#include "host/batch/child_errors.hpp"
#include "host/core/solve_summary.hpp"
#include "host/readers/generate_checked.hpp"
#include "host/readers/instance_io.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <sys/stat.h>

#include <cstring>
#include <exception>

namespace vek::host {

namespace {

// The parent's own copy of the instance. A file is read only when it is a regular file:
// a pipe or device would block the whole batch, or yield different bytes the second time.
satisfiability::Challenge instance_for_verification(const BatchTask& task) {
    if (task.generated()) {
        return generate_checked(seed_of_index(*task.index), task.parameters);
    }
    struct stat st {};
    if (stat(task.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw InputError(task.file + " is not a regular file, so its reports cannot be read "
                                     "again for verification");
    }
    return read_instance_file(task.file);
}

const char* outcome_of(const RunResult& result, const SolveSummary& summary) {
    switch (result.outcome) {
    case Outcome::completed:
        if (result.error) {
            return "failed";
        }
        return summary.solved && summary.all_verified ? "solved" : "not-solved";
    case Outcome::fuel_exhausted:
        return "fuel-exhausted";
    case Outcome::crashed:
        return "crashed";
    case Outcome::timed_out:
        return "timed-out";
    case Outcome::failed_to_start:
        return "failed";
    }
    return "failed";
}

template <class T>
std::optional<T> number_field(const boost::json::object& o, const char* key) {
    const boost::json::value* v = o.if_contains(key);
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

} // namespace

boost::json::object make_record(const BatchTask& task, const RunResult& result) {
    boost::json::object r;
    if (task.generated()) {
        r["index"] = *task.index;
        r["seed"] = seed_to_hex(seed_of_index(*task.index));
        r["variables"] = task.parameters.num_variables;
        r["density"] = task.parameters.clauses_per_1000_variables;
        r["clauses"] = satisfiability::clause_count(task.parameters);
    } else {
        r["file"] = task.file;
    }
    if (result.fuel_budget) {
        r["fuel_budget"] = *result.fuel_budget;
    }

    SolveSummary summary;
    std::optional<std::string> verification_error;
    if (!result.reports.empty()) {
        try {
            const satisfiability::Challenge challenge = instance_for_verification(task);
            if (!task.generated()) {
                r["seed"] = seed_to_hex(challenge.seed);
                r["variables"] = challenge.num_variables;
                r["clauses"] = challenge.clauses.size();
            }
            summary = summarize_run(challenge, result);
        } catch (const std::exception& e) {
            summary.all_verified = false;
            verification_error = std::string("cannot verify the reports: ") + e.what();
        }
    }
    r["outcome"] = outcome_of(result, summary);

    if (result.counters) {
        const RunCounters& c = *result.counters;
        r["fuel_used"] = c.fuel_budget - c.fuel_remaining;
        r["signature"] = c.runtime_signature;
        r["memory_current"] = c.curr_memory_usage;
        r["memory_total"] = c.total_memory_usage;
        r["memory_peak"] = c.max_memory_usage;
    } else if (result.outcome == Outcome::fuel_exhausted) {
        if (result.fuel_budget) {
            r["fuel_used"] = *result.fuel_budget; // all of it
        }
        if (result.exhaustion_signature) {
            r["signature"] = *result.exhaustion_signature;
        }
    }
    r["wall_seconds"] = result.wall_seconds;
    r["reports"] = result.reports.size();
    r["verified"] = summary.all_verified;

    std::optional<std::string> error = verification_error;
    if (result.outcome == Outcome::completed && result.error) {
        error = *result.error;
    } else if (result.outcome != Outcome::completed && result.outcome != Outcome::fuel_exhausted) {
        error = result.message;
    }
    if (!error) {
        // What the child said on standard error, when nothing more specific is known.
        error = first_error_line(result);
    }
    if (error) {
        r["error"] = *error;
    }
    if (result.outcome == Outcome::crashed) {
        if (result.signal != 0) {
            r["signal"] = result.signal;
        } else {
            r["exit_status"] = result.exit_status;
        }
    }
    return r;
}

void add_provenance(boost::json::object& record, const PluginIdentity& plugin) {
    record["vek_version"] = vek_version();
    record["plugin"] = plugin.path;
    record["plugin_sha256"] = plugin.sha256;
}

std::optional<ResultRecord> read_record(const std::string& line) {
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(line, ec);
    if (ec || !v.is_object()) {
        return std::nullopt;
    }
    const boost::json::object& o = v.get_object();
    const boost::json::value* outcome = o.if_contains("outcome");
    if (outcome == nullptr || !outcome->is_string()) {
        return std::nullopt;
    }
    ResultRecord r;
    r.outcome = outcome->get_string();
    r.variables = number_field<std::uint64_t>(o, "variables");
    r.density = number_field<std::uint32_t>(o, "density");
    const boost::json::value* file = o.if_contains("file");
    const boost::json::value* seed = o.if_contains("seed");
    if (file != nullptr && file->is_string()) {
        r.identity = "file:" + std::string(file->get_string());
    } else if (seed != nullptr && seed->is_string() && r.variables && r.density) {
        r.identity = std::string(seed->get_string()) + "/" + std::to_string(*r.variables) + "/" +
                     std::to_string(*r.density);
    } else {
        return std::nullopt;
    }
    const boost::json::value* verified = o.if_contains("verified");
    r.verified = verified == nullptr || !verified->is_bool() || verified->get_bool();
    r.wall_seconds = number_field<double>(o, "wall_seconds");
    r.fuel_used = number_field<std::int64_t>(o, "fuel_used");
    r.memory_peak = number_field<std::int64_t>(o, "memory_peak");
    r.fuel_budget = number_field<std::int64_t>(o, "fuel_budget");
    if (const boost::json::value* plugin = o.if_contains("plugin");
        plugin != nullptr && plugin->is_string()) {
        r.plugin = std::string(plugin->get_string());
    }
    return r;
}

} // namespace vek::host
