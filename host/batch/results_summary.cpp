/*
 * Condenses result records into summaries and writes them as a text table, CSV or JSON. Records
 * are added one at a time to an accumulator, and finish() then yields the figures, for all records
 * together or per family. CSV and JSON share one path: a summary becomes an ordered list of Field
 * values, and each writer renders that list. The table reads the summary directly and rounds its
 * numbers for display. In all three formats the rows per instance appear only when some instance
 * of the family ran more than once.
 */
#include "host/batch/results_summary.hpp"

#include "host/batch/csv_text.hpp"
#include "host/batch/number_text.hpp"
#include "host/batch/summary_accumulator.hpp"
#include "host/core/known_flip_budget.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace vek::host {

namespace {

// One value of a machine-readable summary, already written as text; CSV and JSON are
// both written from the same list, so they cannot disagree on keys or numbers.
struct Field {
    std::string key;
    std::optional<std::string> text; // absent: an empty CSV field, no JSON key
    bool is_string = false;          // quoted as a string (JSON always, CSV when needed)
    bool is_null = false;            // with no text: an empty CSV field, JSON null
};

// A setting of the family: absent when unknown, null when none.
template <class T, class Text>
Field setting_field(const std::string& key, const Setting<T>& value, Text text, bool is_string) {
    // The outer optional tells whether the setting is known, the inner one whether the run had it.
    // An unknown timeout leaves the key out of the JSON, a run without one gives null, and in CSV
    // both are empty. The text callback runs only when there is a value.
    if (!value) {
        return {key, std::nullopt, is_string};
    }
    if (!*value) {
        return {key, std::nullopt, is_string, true};
    }
    return {key, text(**value), is_string};
}

template <class T>
std::optional<std::string> count_text(const std::optional<T>& value) {
    return value ? std::optional(std::to_string(*value)) : std::nullopt;
}

std::optional<std::string> number_text(const std::optional<double>& value) {
    return value ? std::optional(shortest_text(*value)) : std::nullopt;
}

// This overload lets the generic quartiles lambda in add_run_fields make one call for both fuel
// (integers) and CPU seconds (doubles).
std::optional<std::string> number_text(const std::optional<std::int64_t>& value) {
    return count_text(value);
}

// The statistics of repeated runs, for a family's row and an instance's alike.
void add_run_fields(std::vector<Field>& fields, const RunStatistics& r) {
    // Two levels can be missing: q itself when there are no quartiles at all, or one quartile
    // inside it when its rank falls on an unsolved run. Both give a field without text, yet all
    // three keys are still pushed, so the columns stay the same.
    const auto quartiles = [&](const std::string& name, const auto& q) {
        fields.push_back({name + "_q1", q ? number_text(q->q1) : std::nullopt});
        fields.push_back({name + "_median", q ? number_text(q->median) : std::nullopt});
        fields.push_back({name + "_q3", q ? number_text(q->q3) : std::nullopt});
    };
    // With zero runs an interval has no meaning, so its bounds are left empty instead of printing
    // whatever numbers the struct holds.
    const bool any = r.runs > 0;
    fields.push_back(
        {"solved_low", any ? std::optional(shortest_text(r.success_low)) : std::nullopt});
    fields.push_back(
        {"solved_high", any ? std::optional(shortest_text(r.success_high)) : std::nullopt});
    quartiles("fuel_to_solve", r.fuel_to_solve);
    quartiles("cpu_seconds_to_solve", r.cpu_seconds_to_solve);
    fields.push_back({"par2_fuel", number_text(r.par2_fuel)});
    fields.push_back({"par2_cpu_seconds", number_text(r.par2_cpu_seconds)});
}

// Both kinds of row start from these, so an instance's row repeats its family's settings and can
// be read alone. The memory limit is a string because it can be the word "default"; a limit given
// in bytes is therefore quoted in JSON too.
std::vector<Field> setting_fields(const InstanceFamily& family) {
    return {
        {"variables", count_text(family.variables)},
        {"density", count_text(family.density)},
        {"plugin", family.plugin, true},
        {"plugin_sha256", family.plugin_sha256, true},
        {"fuel_budget", count_text(family.fuel_budget)},
        setting_field(
            "hyperparameters", family.hyperparameters, [](const std::string& t) { return t; },
            true),
        setting_field(
            "timeout_seconds", family.timeout_seconds, [](double t) { return shortest_text(t); },
            false),
        setting_field(
            "memory_limit", family.memory_limit, [](const std::string& t) { return t; }, true),
    };
}

// The keys and their order must not depend on the data: print_csv takes its header from an empty
// summary, and instance_fields takes its columns from here. A measure that is missing is pushed
// without text, never skipped.
std::vector<Field> summary_fields(const FamilySummary& f) {
    const ResultsSummary& s = f.summary;
    std::vector<Field> fields = setting_fields(f.family);
    fields.insert(fields.end(), {
                                    {"instances", std::to_string(s.instances)},
                                    {"duplicates", std::to_string(s.duplicates)},
                                });
    // Every outcome gets its column even when its count is 0, which keeps rows of different
    // families aligned under one header.
    for (const Outcome outcome : all_outcomes) {
        fields.push_back({record_text(outcome), std::to_string(s.per_outcome[outcome])});
    }
    // The pointer to member picks the statistic, so one check for a missing spread serves both the
    // median and the 90th percentile.
    const auto wall = [&](double Spread<double>::*member) {
        return s.wall_seconds ? std::optional(shortest_text((*s.wall_seconds).*member))
                              : std::nullopt;
    };
    const auto fuel = [&](std::int64_t Spread<std::int64_t>::*member) {
        return s.fuel_used ? std::optional(std::to_string((*s.fuel_used).*member)) : std::nullopt;
    };
    fields.insert(fields.end(), {
                                    {"other", std::to_string(s.other_outcomes)},
                                    {"unverified", std::to_string(s.unverified)},
                                    {"zero_flip_budget", std::to_string(s.zero_flip_budget)},
                                    {"solved_fraction", shortest_text(s.solved_fraction)},
                                    {"wall_seconds_median", wall(&Spread<double>::median)},
                                    {"wall_seconds_p90", wall(&Spread<double>::p90)},
                                    {"fuel_used_median", fuel(&Spread<std::int64_t>::median)},
                                    {"fuel_used_p90", fuel(&Spread<std::int64_t>::p90)},
                                    {"memory_peak_bytes", count_text(s.memory_peak)},
                                });
    add_run_fields(fields, s.runs);
    // Last, so that the columns before it keep their places: empty in a family's row.
    fields.push_back({"instance", std::nullopt, true});
    return fields;
}

// The row of one instance file of a family: the family's settings, the file, its runs by
// outcome and their statistics; the columns of the family's other measures are empty.
std::vector<Field> instance_fields(const InstanceFamily& family, const InstanceRuns& i) {
    std::vector<Field> fields;
    // The family's row, built from an empty summary, serves as a template for keys and order. Its
    // values are cleared because the zeros of an empty summary would otherwise read as
    // measurements; a field that is not refilled below is an empty CSV field and has no JSON key.
    for (Field& field : summary_fields(FamilySummary{family, {}})) {
        field.text.reset();
        field.is_null = false;
        fields.push_back(std::move(field));
    }
    // In this row "instances" holds the number of runs of the one file, so adding up that column
    // over family rows and instance rows together would count runs twice. A filled "instance"
    // column tells the two kinds of row apart.
    std::vector<Field> known = setting_fields(family);
    known.insert(known.end(), {
                                  {"instance", i.instance, true},
                                  {"instances", std::to_string(i.statistics.runs)},
                              });
    for (const Outcome outcome : all_outcomes) {
        known.push_back({record_text(outcome), std::to_string(i.per_outcome[outcome])});
    }
    known.push_back({"other", std::to_string(i.other_outcomes)});
    known.push_back({"solved_fraction", shortest_text(i.statistics.success_rate)});
    add_run_fields(known, i.statistics);
    // Values are placed by key, not by position: "instance" comes early in this list but lands in
    // the last column. A key that summary_fields does not produce finds no place and is dropped
    // silently, so a new measure has to be added there as well.
    for (Field& value : known) {
        for (Field& field : fields) {
            if (field.key == value.key) {
                field = std::move(value);
                break; // each key names one field; the value is gone once moved
            }
        }
    }
    return fields;
}

std::string csv_field(const Field& field) {
    if (!field.text) {
        return {};
    }
    return field.is_string ? csv_text(*field.text) : *field.text;
}

void print_csv(std::FILE* out, const std::vector<FamilySummary>& families) {
    // The header comes from the fields themselves, so it is written even for no rows.
    std::string header;
    for (const Field& field : summary_fields(FamilySummary{})) {
        header += (header.empty() ? "" : ",") + field.key;
    }
    std::fprintf(out, "%s\n", header.c_str());
    const auto print_row = [&](const std::vector<Field>& fields) {
        std::string row;
        // A flag is needed here, since the row can still be empty after its first field. With no
        // variables and density 4 the row must begin ",4"; testing for an empty row would lose the
        // comma and shift each later column left.
        bool first = true;
        for (const Field& field : fields) {
            row += (first ? "" : ",") + csv_field(field);
            first = false;
        }
        std::fprintf(out, "%s\n", row.c_str());
    };
    for (const FamilySummary& f : families) {
        // A family's row comes first and its instance rows follow directly, under the same header.
        print_row(summary_fields(f));
        if (f.summary.repeated_runs()) {
            for (const InstanceRuns& i : f.summary.per_instance) {
                print_row(instance_fields(f.family, i));
            }
        }
    }
}

// The fields as the members of one JSON object (without its braces).
std::string json_members(const std::vector<Field>& fields) {
    std::string text;
    for (const Field& field : fields) {
        // Leaving out the key keeps "unknown" distinct from null, which means the run had no such
        // setting.
        if (!field.text && !field.is_null) {
            continue;
        }
        text += (text.empty() ? "\"" : ",\"") + field.key + "\":";
        if (!field.text) {
            text += "null";
        } else {
            // Strings are quoted and escaped by the JSON library. Other texts are copied as they
            // are, so a field not marked as a string must hold a valid JSON number.
            text += field.is_string ? boost::json::serialize(boost::json::string(*field.text))
                                    : *field.text;
        }
    }
    return text;
}

std::string family_json_text(const FamilySummary& f) {
    std::string text = "{" + json_members(summary_fields(f));
    if (f.summary.repeated_runs()) {
        // The leading comma is valid because the members before it are never empty: "instances",
        // for one, always has text.
        text += ",\"per_instance\":[";
        bool first = true;
        for (const InstanceRuns& i : f.summary.per_instance) {
            text += (first ? "{" : ",{") + json_members(instance_fields(f.family, i)) + "}";
            first = false;
        }
        text += "]";
    }
    return text + "}";
}

void print_json(std::FILE* out, const std::vector<FamilySummary>& families) {
    std::string text = "[";
    for (const FamilySummary& f : families) {
        // The text starts as "[", so a size above 1 means that a family was already written. No
        // families at all gives "[]".
        text += (text.size() > 1 ? "," : "") + family_json_text(f);
    }
    std::fprintf(out, "%s]\n", text.c_str());
}

} // namespace

// Parses the very text that print_json writes for a family, so the object has the same keys and
// nesting as the printed summary.
boost::json::object family_summary_json(const FamilySummary& family) {
    return boost::json::parse(family_json_text(family)).as_object();
}

namespace {

// A quartile as the table shows it: its value, or "censored" where its rank falls on a run
// that did not solve.
std::string quartile_cell(const std::optional<std::int64_t>& v) {
    return v ? std::to_string(*v) : "censored";
}

std::string quartile_cell(const std::optional<double>& v) {
    if (!v) {
        return "censored";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", *v);
    return text;
}

// The format must take exactly one double: callers pass %.6g for fuel, which can be very large,
// and %.4f for seconds.
std::string par2_cell(const std::optional<double>& v, const char* format) {
    if (!v) {
        return "\u2014"; // an em dash: not defined
    }
    char text[32];
    std::snprintf(text, sizeof text, format, *v);
    return text;
}

void print_run_table(std::FILE* out, const RunStatistics& r) {
    // Without either set of quartiles the heading would stand over no rows, so nothing is printed.
    if (!r.fuel_to_solve && !r.cpu_seconds_to_solve) {
        return;
    }
    std::fprintf(out, "%-16s %12s %12s %12s %14s\n", "to solve", "q1", "median", "q3", "PAR-2");
    if (r.fuel_to_solve) {
        // The strings behind c_str() are temporaries that live until the end of this full
        // expression, so they outlast the call. Storing such a pointer in a variable first would
        // leave it dangling.
        std::fprintf(out, "%-16s %12s %12s %12s %14s%s\n", "fuel",
                     quartile_cell(r.fuel_to_solve->q1).c_str(),
                     quartile_cell(r.fuel_to_solve->median).c_str(),
                     quartile_cell(r.fuel_to_solve->q3).c_str(),
                     par2_cell(r.par2_fuel, "%.6g").c_str(),
                     r.par2_fuel ? "" : "  (no fuel limit: PAR-2 not defined)");
    }
    if (r.cpu_seconds_to_solve) {
        std::fprintf(out, "%-16s %12s %12s %12s %14s%s\n", "CPU time (s)",
                     quartile_cell(r.cpu_seconds_to_solve->q1).c_str(),
                     quartile_cell(r.cpu_seconds_to_solve->median).c_str(),
                     quartile_cell(r.cpu_seconds_to_solve->q3).c_str(),
                     par2_cell(r.par2_cpu_seconds, "%.4f").c_str(),
                     r.par2_cpu_seconds ? "" : "  (no timeout: PAR-2 not defined)");
    }
}

// One row per instance file: its runs, how many solved with the interval, the median fuel
// and CPU time to solve and PAR-2.
void print_instance_table(std::FILE* out, const std::vector<InstanceRuns>& instances) {
    // 8 is the length of the heading "instance", so the column is never narrower than its title.
    std::size_t width = 8;
    for (const InstanceRuns& i : instances) {
        width = std::max(width, i.instance.size());
    }
    // The cap limits only the padding, not the name: a path of 60 bytes is printed whole and
    // pushes its own row 12 places to the right. The width is cast because printf takes an int for
    // "*".
    const int w = static_cast<int>(std::min<std::size_t>(width, 48));
    std::fprintf(out, "per instance\n%-*s %6s %6s %7s %17s %14s %12s %14s %12s\n", w, "instance",
                 "runs", "solved", "rate", "95% interval", "median fuel", "median CPU s",
                 "PAR-2 fuel", "PAR-2 CPU s");
    for (const InstanceRuns& i : instances) {
        const RunStatistics& r = i.statistics;
        char interval[40];
        std::snprintf(interval, sizeof interval, "[%.1f%%, %.1f%%]", 100.0 * r.success_low,
                      100.0 * r.success_high);
        std::fprintf(
            out, "%-*s %6zu %6zu %6.1f%% %17s %14s %12s %14s %12s\n", w, i.instance.c_str(), r.runs,
            r.solved, 100.0 * r.success_rate, interval,
            r.fuel_to_solve ? quartile_cell(r.fuel_to_solve->median).c_str() : "",
            r.cpu_seconds_to_solve ? quartile_cell(r.cpu_seconds_to_solve->median).c_str() : "",
            par2_cell(r.par2_fuel, "%.6g").c_str(), par2_cell(r.par2_cpu_seconds, "%.4f").c_str());
    }
}

void print_table(std::FILE* out, const ResultsSummary& s) {
    std::fprintf(out, "%-16s %10zu\n", "instances", s.instances);
    for (const Outcome outcome : all_outcomes) {
        const std::size_t count = s.per_outcome[outcome];
        // 3 of 8 instances give 37.5%. The test for zero avoids dividing by 0 when the summary is
        // empty.
        const double share =
            s.instances ? 100.0 * static_cast<double>(count) / static_cast<double>(s.instances)
                        : 0.0;
        std::fprintf(out, "  %-14s %10zu  %5.1f%%\n", record_text(outcome), count, share);
    }
    // From here to the duplicates, a line appears only when its count is above 0; CSV and JSON
    // carry these counts even when they are 0.
    if (s.other_outcomes > 0) {
        std::fprintf(out, "  %-14s %10zu\n", "other", s.other_outcomes);
    }
    if (s.unverified > 0) {
        std::fprintf(out, "%-16s %10zu  (reports that fail verification: the solver's fault)\n",
                     "UNVERIFIED", s.unverified);
    }
    if (s.zero_flip_budget > 0) {
        std::fprintf(out, "%-16s %10zu  (flip budget 0: %s)\n", "no search", s.zero_flip_budget,
                     zero_flip_budget_note);
    }
    if (s.duplicates > 0) {
        std::fprintf(out,
                     "%-16s %10zu  (records of the same instance and settings, counted once)\n",
                     "duplicates", s.duplicates);
    }
    std::fprintf(out, "%-16s %10.1f%%  [%.1f%%, %.1f%%] (95%% Wilson interval)\n",
                 "solved fraction", 100.0 * s.solved_fraction, 100.0 * s.runs.success_low,
                 100.0 * s.runs.success_high);
    std::fprintf(out, "%-16s %12s %12s\n", "", "median", "p90");
    if (s.wall_seconds) {
        std::fprintf(out, "%-16s %12.4f %12.4f\n", "wall time (s)", s.wall_seconds->median,
                     s.wall_seconds->p90);
    }
    if (s.fuel_used) {
        // The cast matches %lld on platforms where std::int64_t is long rather than long long.
        std::fprintf(out, "%-16s %12lld %12lld\n", "fuel used",
                     static_cast<long long>(s.fuel_used->median),
                     static_cast<long long>(s.fuel_used->p90));
    }
    if (s.memory_peak) {
        std::fprintf(out, "%-16s %12lld B\n", "peak memory",
                     static_cast<long long>(*s.memory_peak));
    }
    print_run_table(out, s.runs);
    if (s.repeated_runs()) {
        print_instance_table(out, s.per_instance);
    }
}

} // namespace

// One repeated instance is enough: with runs of 1, 1 and 2, all three instances get a row,
// including those that ran once.
bool ResultsSummary::repeated_runs() const {
    return std::any_of(per_instance.begin(), per_instance.end(),
                       [](const InstanceRuns& i) { return i.statistics.runs > 1; });
}

// Puts all records into one summary, whatever their family; summarize_by_family keeps the families
// apart.
ResultsSummary summarize_results(const std::vector<ResultRecord>& records) {
    SummaryAccumulator summary;
    for (const ResultRecord& r : records) {
        summary.add(r);
    }
    return summary.finish();
}

std::vector<FamilySummary> summarize_by_family(const std::vector<ResultRecord>& records) {
    FamilySummaries summaries;
    for (const ResultRecord& r : records) {
        summaries.add(r);
    }
    return summaries.finish();
}

void print_results_summary(std::FILE* out, const std::vector<FamilySummary>& families,
                           SummaryFormat format) {
    if (format == SummaryFormat::csv) {
        print_csv(out, families);
        return;
    }
    if (format == SummaryFormat::json) {
        print_json(out, families);
        return;
    }
    // Without families the loop below prints nothing, so this line states the zero. The other
    // formats have their own empty form: a header alone, or an empty array.
    if (families.empty()) {
        std::fprintf(out, "%-16s %10d\n", "instances", 0);
    }
    // All families are collected before any heading is printed, because both the shared settings
    // and each family's description are worked out from the whole list.
    std::vector<InstanceFamily> shown;
    for (const FamilySummary& f : families) {
        shown.push_back(f.family);
    }
    if (const std::string shared = shared_settings(shown); !shared.empty()) {
        std::fprintf(out, "%zu families: %s\n\n", families.size(), shared.c_str());
    }
    for (std::size_t i = 0; i < families.size(); ++i) {
        // The blank line separates families, so the first one gets none.
        std::fprintf(out, "%s%s\n", i > 0 ? "\n" : "",
                     describe_family(families[i].family, shown).c_str());
        print_table(out, families[i].summary);
    }
}

} // namespace vek::host
