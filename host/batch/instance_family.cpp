/*
 * Sorts result records into families by the settings they ran under, and puts those families into
 * words. family_of makes a record's family, and in_family tests a record against one without
 * building another. answers_for matches a family that recorded fewer settings with a fuller one.
 * For the wording, name_parts gives each setting's text and whether the shown families differ in
 * it; describe_family then picks the differing parts to tell families apart, and shared_settings
 * picks main parts that they have in common.
 */
#include "host/batch/instance_family.hpp"

#include "host/batch/number_text.hpp"
#include "host/options/memory_size.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace vek::host {

namespace {

// A setting missing from the partial side agrees with anything, and raises `fewer` only when the
// full side has it. One present in partial but missing from full disagrees. `fewer` is never
// cleared, so it gathers over a chain of calls.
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

// Anything but "default" must start with a decimal byte count, as std::stoull throws when it finds
// no number.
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
    // rfind from position 0 can match only at the start, so it tests the prefix without searching
    // the rest.
    return record.identity.rfind("file:", 0) == 0 || record.identity.rfind("file@", 0) == 0;
}

// memory_setting(record) == setting, without building the text of the record's bytes.
bool same_memory_limit(const Setting<std::string>& setting, const ResultRecord& record) {
    // There are two levels of absence: an empty outer value means the limit was not recorded, an
    // empty inner one that there was none. An unrecorded limit matches only another unrecorded
    // one.
    if (!record.memory_limit_bytes || !setting) {
        return !record.memory_limit_bytes && !setting;
    }
    // Comes before the comparison of numbers: a default limit matches by the word "default",
    // whatever byte count the record holds.
    if (record.memory_limit_default.value_or(false)) {
        return *setting == std::optional<std::string>("default");
    }
    if (!*record.memory_limit_bytes || !*setting) {
        return !*record.memory_limit_bytes && !*setting;
    }
    // A 64-bit count takes at most 20 characters. to_chars writes no terminator, so the view is
    // bounded by the returned end.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, **record.memory_limit_bytes).ptr;
    return std::string_view(digits, static_cast<std::size_t>(end - digits)) == **setting;
}

} // namespace

bool in_family(const InstanceFamily& f, const ResultRecord& record) {
    const bool file = from_file(record);
    // A file's sizes are taken as absent, so a verified record with sizes and an unverified one
    // without them fall into the same family.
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
        // The form is hash, space, an optional "shell ", then the command, with "?" for a missing
        // hash or command. plugin_text splits it at the first space, so nothing may put a space
        // before or inside the hash.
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

// Not symmetric, and false for two equal families, because at least one setting must be missing
// from partial and present in full. A partial family without a timeout answers for one with 60 s
// if all else agrees, but not if both record different fuel budgets. Sizes and solver must be
// equal outright, absence included.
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

// Shown only beside itself, the family has nothing to differ from and gets its whole name.
std::string describe_family(const InstanceFamily& f) {
    return describe_family(f, {f});
}

namespace {

std::string kind_text(const InstanceFamily& f) {
    // One known size is enough for this form, the other then reading "?". File families have
    // neither, as family_of leaves both empty.
    if (f.variables || f.density) {
        return (f.variables ? std::to_string(*f.variables) : "?") + " variables, density " +
               (f.density ? std::to_string(*f.density) : "?");
    }
    return "instance files";
}

// The plug-in by its file name, or by its path where two shown plug-ins share a file name,
// and by its hash as well where one path names two files.
std::string plugin_text(const InstanceFamily& f, const std::vector<InstanceFamily>& shown,
                        bool whole_path) {
    if (f.solver) {
        // An external solver: by its name, and its program's hash and command where
        // another family runs a solver of the same name differently.
        std::string text = "solver " + *f.solver;
        for (const InstanceFamily& other : shown) {
            if (other.solver == f.solver && other.solver_identity != f.solver_identity &&
                f.solver_identity) {
                const std::size_t space = f.solver_identity->find(' ');
                text += " (" + f.solver_identity->substr(0, 12) + "..., command " +
                        (space == std::string::npos ? std::string()
                                                    : f.solver_identity->substr(space + 1)) +
                        ")";
                // One differing family is enough: the added text describes f alone, and going on
                // would append it again.
                break;
            }
        }
        return text;
    }
    if (!f.plugin) {
        return "plug-in unrecorded";
    }
    const std::string name = std::filesystem::path(*f.plugin).filename().string();
    bool name_shared = false;
    bool same_path_other_file = false;
    for (const InstanceFamily& other : shown) {
        if (!other.plugin) {
            continue;
        }
        // /a/x.so beside /b/x.so shares a file name, so the path is shown. One path with two
        // hashes needs the hash instead. Both can hold at once, and then both are shown.
        name_shared =
            name_shared || (*other.plugin != *f.plugin &&
                            std::filesystem::path(*other.plugin).filename().string() == name);
        same_path_other_file = same_path_other_file ||
                               (other.plugin == f.plugin && other.plugin_sha256 != f.plugin_sha256);
    }
    std::string text = "plug-in " + (whole_path || name_shared ? *f.plugin : name);
    if (same_path_other_file) {
        text += " (SHA-256 " + (f.plugin_sha256 ? f.plugin_sha256->substr(0, 12) : "unknown") + ")";
    }
    return text;
}

std::string fuel_text(const InstanceFamily& f) {
    if (f.solver) {
        return "no fuel (external solver)";
    }
    if (!f.fuel_budget) {
        return "plug-in's default fuel budget";
    }
    // The largest 64-bit value is named as unlimited rather than printed as a count.
    if (*f.fuel_budget == INT64_MAX) {
        return "unlimited fuel (2^63 - 1)";
    }
    return "fuel budget " + readable_count(*f.fuel_budget);
}

std::string hyperparameters_text(const InstanceFamily& f) {
    // The outer value is tested first, since it may be dereferenced only when present: empty
    // outside means unrecorded, empty inside means recorded as none. The two functions below
    // follow the same order.
    return !f.hyperparameters    ? "hyperparameters unrecorded"
           : !*f.hyperparameters ? "no hyperparameters"
                                 : "hyperparameters " + **f.hyperparameters;
}

std::string timeout_text(const InstanceFamily& f) {
    return !f.timeout_seconds    ? "timeout unrecorded"
           : !*f.timeout_seconds ? "no timeout"
                                 : "timeout " + seconds_text(**f.timeout_seconds);
}

std::string memory_limit_text(const InstanceFamily& f) {
    return !f.memory_limit    ? "memory limit unrecorded"
           : !*f.memory_limit ? "no memory limit"
                              : memory_text(**f.memory_limit);
}

// The parts of a family's name, each with whether the families shown differ in it.
struct NamePart {
    std::string text;
    bool differs = false;
    bool always = false; // named even when shared (the instances and the plug-in, fuel)
};

std::vector<NamePart> name_parts(const InstanceFamily& f, const std::vector<InstanceFamily>& shown,
                                 bool whole_path) {
    // Takes pointers to members and is true when any shown family differs from f in at least one
    // of them. f may itself be among those shown, as it never differs from itself.
    const auto differ = [&](auto... members) {
        for (const InstanceFamily& other : shown) {
            if (((other.*members != f.*members) || ...)) {
                return true;
            }
        }
        return false;
    };
    // The order here is the order of the finished text. The last three parts leave `always` false,
    // so they are named only when they differ.
    return {
        {kind_text(f), differ(&InstanceFamily::variables, &InstanceFamily::density), true},
        {plugin_text(f, shown, whole_path),
         differ(&InstanceFamily::plugin, &InstanceFamily::plugin_sha256) ||
             differ(&InstanceFamily::solver, &InstanceFamily::solver_identity),
         true},
        {fuel_text(f), differ(&InstanceFamily::fuel_budget), true},
        {hyperparameters_text(f), differ(&InstanceFamily::hyperparameters)},
        {timeout_text(f), differ(&InstanceFamily::timeout_seconds)},
        {memory_limit_text(f), differ(&InstanceFamily::memory_limit)},
    };
}

// An empty list gives false, as front() is reached only inside the loop. Comparing with the first
// family is enough: if none differs from it, all are equal.
bool several(const std::vector<InstanceFamily>& shown) {
    for (const InstanceFamily& other : shown) {
        if (other != shown.front()) {
            return true;
        }
    }
    return false;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

} // namespace

std::string describe_family(const InstanceFamily& f, const std::vector<InstanceFamily>& shown) {
    std::vector<std::string> named;
    const bool apart = several(shown);
    // A lone family shows its plug-in's whole path; beside others the file name does unless two
    // paths share it. Two families that differ only in fuel are thus each described by their fuel
    // text alone.
    for (const NamePart& part : name_parts(f, shown, !apart)) {
        // Beside other families, only what tells this one apart; alone, the whole name.
        if (apart ? part.differs : (part.always || part.differs)) {
            named.push_back(part.text);
        }
    }
    return joined(named);
}

std::string shared_settings(const std::vector<InstanceFamily>& shown) {
    if (shown.empty() || !several(shown)) {
        return {};
    }
    std::vector<std::string> named;
    // Any family would do as the source, since only parts equal in all of them are kept. With two
    // fuel budgets on the same instances and plug-in, the result names the instances and the
    // plug-in; a shared timeout is left out because its `always` is false.
    for (const NamePart& part : name_parts(shown.front(), shown, false)) {
        if (!part.differs && part.always) {
            named.push_back(part.text);
        }
    }
    return joined(named);
}

} // namespace vek::host
