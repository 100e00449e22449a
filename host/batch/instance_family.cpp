#include "host/batch/instance_family.hpp"

#include "host/batch/number_text.hpp"
#include "host/options/memory_size.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace vek::host {

namespace {

template <class T>
bool agrees(const std::optional<T>& partial, const std::optional<T>& full, bool& fewer) {
    if (!partial) {
        fewer = fewer || full.has_value();
        return true;
    }
    return full && *partial == *full;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

std::string memory_text(const std::string& setting) {
    if (setting == "default") {
        return "the default memory limit";
    }
    return "memory limit " + memory_size_text(std::stoull(setting));
}

} // namespace

namespace {

// A file's record carries the sizes read from the file only when it was verified, so
// files are grouped by their settings alone, whatever their sizes. A file under its own
// seed ("file:PATH") or under a given one ("file@SEED:PATH"); see ResultRecord::from_json.
bool from_file(const ResultRecord& record) {
    return record.identity.rfind("file:", 0) == 0 || record.identity.rfind("file@", 0) == 0;
}

// memory_setting(record) == setting, without building the text of the record's bytes.
bool same_memory_limit(const Setting<std::string>& setting, const ResultRecord& record) {
    if (!record.memory_limit_bytes || !setting) {
        return !record.memory_limit_bytes && !setting;
    }
    if (record.memory_limit_default.value_or(false)) {
        return *setting == std::optional<std::string>("default");
    }
    if (!*record.memory_limit_bytes || !*setting) {
        return !*record.memory_limit_bytes && !*setting;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, **record.memory_limit_bytes).ptr;
    return std::string_view(digits, static_cast<std::size_t>(end - digits)) == **setting;
}

} // namespace

bool in_family(const InstanceFamily& f, const ResultRecord& record) {
    const bool file = from_file(record);
    return f.variables == (file ? std::nullopt : record.variables) &&
           f.density == (file ? std::nullopt : record.density) && f.plugin == record.plugin &&
           f.plugin_sha256 == record.plugin_sha256 && f.fuel_budget == record.fuel_budget &&
           f.hyperparameters == record.hyperparameters &&
           f.timeout_seconds == record.timeout_seconds && same_memory_limit(f.memory_limit, record);
}

InstanceFamily family_of(const ResultRecord& record) {
    InstanceFamily f;
    if (!from_file(record)) {
        f.variables = record.variables;
        f.density = record.density;
    }
    f.plugin = record.plugin;
    f.plugin_sha256 = record.plugin_sha256;
    f.solver = record.solver;
    if (record.solver) {
        f.solver_identity = record.solver_sha256.value_or("?") + " " +
                            (record.solver_shell.value_or(false) ? "shell " : "") +
                            record.solver_command.value_or("?");
    }
    f.fuel_budget = record.fuel_budget;
    f.hyperparameters = record.hyperparameters;
    f.timeout_seconds = record.timeout_seconds;
    f.memory_limit = memory_setting(record);
    return f;
}

bool answers_for(const InstanceFamily& partial, const InstanceFamily& full) {
    if (partial.variables != full.variables || partial.density != full.density) {
        return false;
    }
    bool fewer = false;
    return agrees(partial.plugin, full.plugin, fewer) &&
           agrees(partial.plugin_sha256, full.plugin_sha256, fewer) &&
           partial.solver == full.solver && partial.solver_identity == full.solver_identity &&
           agrees(partial.fuel_budget, full.fuel_budget, fewer) &&
           agrees(partial.hyperparameters, full.hyperparameters, fewer) &&
           agrees(partial.timeout_seconds, full.timeout_seconds, fewer) &&
           agrees(partial.memory_limit, full.memory_limit, fewer) && fewer;
}

std::string describe_family(const InstanceFamily& f) {
    return describe_family(f, {f});
}

std::string describe_family(const InstanceFamily& f, const std::vector<InstanceFamily>& shown) {
    std::string text;
    if (f.variables || f.density) {
        text = (f.variables ? std::to_string(*f.variables) : "?") + " variables, density " +
               (f.density ? std::to_string(*f.density) : "?");
    } else {
        text = "instance files";
    }
    const auto differ = [&](auto member) {
        for (const InstanceFamily& other : shown) {
            if (other.*member != f.*member) {
                return true;
            }
        }
        return false;
    };
    if (f.plugin) {
        text += ", plug-in " + *f.plugin;
        bool same_path_other_file = false;
        for (const InstanceFamily& other : shown) {
            same_path_other_file = same_path_other_file || (other.plugin == f.plugin &&
                                                            other.plugin_sha256 != f.plugin_sha256);
        }
        if (same_path_other_file) {
            text +=
                " (SHA-256 " + (f.plugin_sha256 ? f.plugin_sha256->substr(0, 12) : "unknown") + ")";
        }
    }
    if (f.solver) {
        text += ", solver " + *f.solver;
        for (const InstanceFamily& other : shown) {
            if (other.solver == f.solver && other.solver_identity != f.solver_identity) {
                text += " (" + f.solver_identity->substr(0, 12) + "..., command " +
                        f.solver_identity->substr(f.solver_identity->find(' ') + 1) + ")";
                break;
            }
        }
    } else if (!f.fuel_budget) {
        text += ", plug-in's default fuel budget";
    } else if (*f.fuel_budget == INT64_MAX) {
        text += ", unlimited fuel (2^63 - 1)";
    } else {
        text += ", fuel budget " + readable_count(*f.fuel_budget);
    }
    if (differ(&InstanceFamily::hyperparameters)) {
        text += !f.hyperparameters    ? ", hyperparameters unrecorded"
                : !*f.hyperparameters ? ", no hyperparameters"
                                      : ", hyperparameters " + **f.hyperparameters;
    }
    if (differ(&InstanceFamily::timeout_seconds)) {
        text += !f.timeout_seconds    ? ", timeout unrecorded"
                : !*f.timeout_seconds ? ", no timeout"
                                      : ", timeout " + seconds_text(**f.timeout_seconds);
    }
    if (differ(&InstanceFamily::memory_limit)) {
        text += !f.memory_limit    ? ", memory limit unrecorded"
                : !*f.memory_limit ? ", no memory limit"
                                   : ", " + memory_text(**f.memory_limit);
    }
    return text;
}

} // namespace vek::host
