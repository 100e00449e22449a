#include "host/batch/instance_family.hpp"

#include "host/batch/number_text.hpp"

#include <cstdint>

namespace vek::host {

InstanceFamily family_of(const ResultRecord& record) {
    InstanceFamily f;
    // A file's record carries the sizes read from the file only when it was verified,
    // so files are grouped by plug-in and budget alone, whatever their sizes.
    // A file under its own seed ("file:PATH") or under a given one ("file@SEED:PATH"); see
    // ResultRecord::from_json.
    const bool from_file =
        record.identity.rfind("file:", 0) == 0 || record.identity.rfind("file@", 0) == 0;
    if (!from_file) {
        f.variables = record.variables;
        f.density = record.density;
    }
    f.plugin = record.plugin;
    f.fuel_budget = record.fuel_budget;
    return f;
}

std::string describe_family(const InstanceFamily& f) {
    std::string text;
    if (f.variables || f.density) {
        text = (f.variables ? std::to_string(*f.variables) : "?") + " variables, density " +
               (f.density ? std::to_string(*f.density) : "?");
    } else {
        text = "instance files";
    }
    if (f.plugin) {
        text += ", plug-in " + *f.plugin;
    }
    if (!f.fuel_budget) {
        text += ", plug-in's default fuel budget";
    } else if (*f.fuel_budget == INT64_MAX) {
        text += ", unlimited fuel (2^63 - 1)";
    } else {
        text += ", fuel budget " + readable_count(*f.fuel_budget);
    }
    return text;
}

} // namespace vek::host
