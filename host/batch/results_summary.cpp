#include "host/batch/results_summary.hpp"

#include "host/batch/csv_text.hpp"
#include "host/batch/number_text.hpp"
#include "host/batch/summary_accumulator.hpp"
#include "host/core/known_flip_budget.hpp"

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

std::vector<Field> summary_fields(const FamilySummary& f) {
    const ResultsSummary& s = f.summary;
    std::vector<Field> fields = {
        {"variables", count_text(f.family.variables)},
        {"density", count_text(f.family.density)},
        {"plugin", f.family.plugin, true},
        {"plugin_sha256", f.family.plugin_sha256, true},
        {"fuel_budget", count_text(f.family.fuel_budget)},
        setting_field(
            "hyperparameters", f.family.hyperparameters, [](const std::string& t) { return t; },
            true),
        setting_field(
            "timeout_seconds", f.family.timeout_seconds, [](double t) { return shortest_text(t); },
            false),
        setting_field(
            "memory_limit", f.family.memory_limit, [](const std::string& t) { return t; }, true),
        {"instances", std::to_string(s.instances)},
        {"duplicates", std::to_string(s.duplicates)},
    };
    for (const Outcome outcome : all_outcomes) {
        fields.push_back({record_text(outcome), std::to_string(s.per_outcome[outcome])});
    }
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
    for (const FamilySummary& f : families) {
        std::string row;
        bool first = true;
        for (const Field& field : summary_fields(f)) {
            row += (first ? "" : ",") + csv_field(field);
            first = false;
        }
        std::fprintf(out, "%s\n", row.c_str());
    }
}

void print_json(std::FILE* out, const std::vector<FamilySummary>& families) {
    std::string text = "[";
    for (const FamilySummary& f : families) {
        text += text.size() > 1 ? ",{" : "{";
        bool first = true;
        for (const Field& field : summary_fields(f)) {
            if (!field.text && field.is_null) {
                text += (first ? "\"" : ",\"") + field.key + "\":null";
                first = false;
                continue;
            }
            if (!field.text) {
                continue;
            }
            text += (first ? "\"" : ",\"") + field.key + "\":";
            text += field.is_string ? boost::json::serialize(boost::json::string(*field.text))
                                    : *field.text;
            first = false;
        }
        text += "}";
    }
    std::fprintf(out, "%s]\n", text.c_str());
}

void print_table(std::FILE* out, const ResultsSummary& s) {
    std::fprintf(out, "%-16s %10zu\n", "instances", s.instances);
    for (const Outcome outcome : all_outcomes) {
        const std::size_t count = s.per_outcome[outcome];
        const double share =
            s.instances ? 100.0 * static_cast<double>(count) / static_cast<double>(s.instances)
                        : 0.0;
        std::fprintf(out, "  %-14s %10zu  %5.1f%%\n", record_text(outcome), count, share);
    }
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
    std::fprintf(out, "%-16s %10.1f%%\n", "solved fraction", 100.0 * s.solved_fraction);
    std::fprintf(out, "%-16s %12s %12s\n", "", "median", "p90");
    if (s.wall_seconds) {
        std::fprintf(out, "%-16s %12.4f %12.4f\n", "wall time (s)", s.wall_seconds->median,
                     s.wall_seconds->p90);
    }
    if (s.fuel_used) {
        std::fprintf(out, "%-16s %12lld %12lld\n", "fuel used",
                     static_cast<long long>(s.fuel_used->median),
                     static_cast<long long>(s.fuel_used->p90));
    }
    if (s.memory_peak) {
        std::fprintf(out, "%-16s %12lld B\n", "peak memory",
                     static_cast<long long>(*s.memory_peak));
    }
}

} // namespace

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
    if (families.empty()) {
        std::fprintf(out, "%-16s %10d\n", "instances", 0);
    }
    std::vector<InstanceFamily> shown;
    for (const FamilySummary& f : families) {
        shown.push_back(f.family);
    }
    for (std::size_t i = 0; i < families.size(); ++i) {
        std::fprintf(out, "%s%s\n", i > 0 ? "\n" : "",
                     describe_family(families[i].family, shown).c_str());
        print_table(out, families[i].summary);
    }
}

} // namespace vek::host
