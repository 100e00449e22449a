/*
 * Writes records one at a time to a stream as CSV, JSON Lines or an aligned table, holding no rows
 * back. The format chosen at construction decides both the heading and the shape of each row. For
 * CSV, heading and rows walk the same field list, which keeps the columns in step. The table shows
 * a few chosen fields, with a dash where a number is absent.
 */
#include "host/batch/per_run_table.hpp"

#include "host/batch/csv_text.hpp"
#include "host/batch/number_text.hpp"
#include "host/batch/rerun_command.hpp"

#include <boost/json/serialize.hpp>

#include <string>

namespace vek::host {

namespace {

// A value of a record's JSON object as one CSV field: texts quoted where they must be,
// numbers as written for machines, absent and null values empty.
std::string csv_value(const boost::json::value* v) {
    // The pointer is null when the object lacks the key, so absent and null fields give the same
    // empty column.
    if (v == nullptr || v->is_null()) {
        return {};
    }
    if (v->is_string()) {
        return csv_text(std::string_view(v->get_string().data(), v->get_string().size()));
    }
    if (v->is_double()) {
        return shortest_text(v->get_double());
    }
    if (v->is_bool()) {
        return v->get_bool() ? "true" : "false";
    }
    return boost::json::serialize(*v);
}

// The instance of a record for people: its index, or its file and the seed it ran
// under when one was given.
std::string instance_text(const ResultRecord& r) {
    if (r.index) {
        return std::to_string(*r.index);
    }
    std::string text = r.file.value_or("?");
    // A seed made from an index is zero after its first 8 bytes, so 16 hex digits are enough to
    // tell such seeds apart.
    if (r.seed_given.value_or(false) && r.seed) {
        text += " @" + r.seed->substr(0, 16);
    }
    return text;
}

// Floating values are rounded to four decimals, so 1.23456 shows as 1.2346; integers keep all
// their digits.
template <class T>
std::string number_or_dash(const std::optional<T>& value) {
    if (!value) {
        return "-";
    }
    if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", *value);
        return text;
    } else {
        return std::to_string(*value);
    }
}

} // namespace

PerRunWriter::PerRunWriter(std::FILE* out, SummaryFormat format) : out_(out), format_(format) {
    if (format_ == SummaryFormat::csv) {
        std::string header;
        for (const FieldDescription& field : result_fields()) {
            header += (header.empty() ? "" : ",") + std::string(field.key);
        }
        std::fprintf(out_, "%s\n", header.c_str());
    } else if (format_ == SummaryFormat::table) {
        std::fprintf(out_, "%-24s %-14s %14s %14s %10s %10s %12s  %s\n", "instance", "outcome",
                     "fuel_budget", "fuel_used", "wall_s", "user_s", "peak_rss_B", "rerun with");
    }
}

void PerRunWriter::add(const ResultRecord& r) {
    if (format_ == SummaryFormat::json) {
        std::fprintf(out_, "%s\n", boost::json::serialize(r.to_json()).c_str());
        return;
    }
    if (format_ == SummaryFormat::csv) {
        const boost::json::object o = r.to_json();
        std::string row;
        // An empty row cannot stand for "first field" as it does for the header: if the first
        // value is empty, the row is still empty at the second field, its comma would be left out
        // and every later value would shift one column left.
        bool first = true;
        for (const FieldDescription& field : result_fields()) {
            row += first ? "" : ",";
            row += csv_value(
                o.if_contains(boost::json::string_view(field.key.data(), field.key.size())));
            first = false;
        }
        std::fprintf(out_, "%s\n", row.c_str());
        return;
    }
    // The budget is shortened, 200000000 to 2e8, while the fuel used keeps its exact digits. The
    // command goes last because its length varies.
    std::fprintf(out_, "%-24s %-14s %14s %14s %10s %10s %12s  %s\n", instance_text(r).c_str(),
                 r.outcome.c_str(),
                 (r.fuel_budget ? readable_count(*r.fuel_budget) : std::string("-")).c_str(),
                 number_or_dash(r.fuel_used).c_str(), number_or_dash(r.wall_seconds).c_str(),
                 number_or_dash(r.user_seconds).c_str(), number_or_dash(r.peak_rss_bytes).c_str(),
                 rerun_command(r).c_str());
}

} // namespace vek::host
