/*
 * Writes a report's records as one JSON object whose rows are stored by column. A first pass over
 * the sides collects the distinct outcomes, families and plug-ins and gives each a number, its
 * index in the matching list. The lists and settings are serialized first; then each column makes
 * its own pass over the same records in the same order, replacing those texts by their numbers.
 * Position i therefore means the same record in every column, and the sides must not change during
 * the call.
 */
#include "host/report/report_data.hpp"

#include "host/batch/instance_family.hpp"
#include "host/batch/rerun_command.hpp"
#include "host/report/html_text.hpp"

#include <boost/json/array.hpp>

#include <cassert>
#include <map>
#include <ostream>
#include <string_view>

namespace vek::host {

namespace {

// Checked after each value, so the buffer can pass this size by the length of one value.
constexpr std::size_t flush_bytes = std::size_t{1} << 20;

template <class T>
boost::json::value optional_value(const std::optional<T>& v) {
    if (!v) {
        return nullptr;
    }
    return boost::json::value(*v);
}

} // namespace

// The sides hold references into the inputs, which must therefore outlive them and keep their
// record vectors unchanged.
std::vector<ReportSide> report_sides(const ReportInputs& inputs) {
    if (!inputs.is_comparison()) {
        ReportSide side{"", {}};
        side.records.assign(inputs.results.records.begin(), inputs.results.records.end());
        return {side};
    }
    std::vector<ReportSide> sides = {{"A", {}}, {"B", {}}};
    // Both halves of a pair are pushed together, which keeps row i of A and row i of B on the same
    // instance.
    for (const CompareRecord& c : inputs.comparisons) {
        sides[0].records.push_back(c.a);
        sides[1].records.push_back(c.b);
    }
    return sides;
}

std::size_t write_report_data(std::ostream& stream, const std::vector<ReportSide>& sides) {
    boost::json::object data;
    boost::json::array side_names;
    for (const ReportSide& s : sides) {
        side_names.emplace_back(s.name);
    }
    data["sides"] = std::move(side_names);

    // Outcome codes: the known outcomes in summary order, then texts of other versions.
    std::vector<std::string> outcomes;
    std::map<std::string, std::size_t> outcome_code;
    for (const Outcome o : all_outcomes) {
        // The code is taken before the text is appended, so it equals the text's index in the
        // list.
        outcome_code[record_text(o)] = outcomes.size();
        outcomes.emplace_back(record_text(o));
    }
    std::map<std::pair<std::size_t, InstanceFamily>, std::size_t> family_code;
    std::map<std::string, std::size_t> plugin_code;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        for (const ResultRecord& r : sides[s].records) {
            // The insertion succeeds just for a text not seen before, so a repeated outcome keeps
            // its first code and the list gains no duplicate.
            if (outcome_code.emplace(r.outcome, outcomes.size()).second) {
                outcomes.push_back(r.outcome);
            }
            // Zero is a placeholder: real codes are given once all keys are known. The side is
            // part of the key, so a family present in both A and B gets two entries.
            family_code.emplace(std::make_pair(s, family_of(r)), 0);
            if (r.plugin) {
                plugin_code.emplace(*r.plugin, 0);
            }
        }
    }
    // A family's label is made with the list of all families on its side, so these lists must be
    // complete before the first label.
    std::map<std::size_t, std::vector<InstanceFamily>> shown; // by side
    for (const auto& entry : family_code) {
        shown[entry.first.first].push_back(entry.first.second);
    }
    boost::json::array families;
    // Numbers follow the map's order, so side 0's families come before side 1's.
    for (auto& [key, code] : family_code) {
        code = families.size();
        families.push_back(boost::json::object{
            {"label", describe_family(key.second, shown[key.first])}, {"side", key.first}});
    }
    boost::json::array plugins;
    for (auto& [path, code] : plugin_code) {
        code = plugins.size();
        plugins.emplace_back(path);
    }
    boost::json::array outcome_names;
    for (const std::string& o : outcomes) {
        outcome_names.emplace_back(o);
    }
    data["outcomes"] = std::move(outcome_names);
    data["families"] = std::move(families);
    data["plugins"] = std::move(plugins);
    data["page_rows"] = table_page_rows;
    data["paired"] = sides.size() == 2;

    // Everything but the rows as one object; then the rows one column at a time, value
    // by value, so that a million records never stand as a JSON tree or a second text.
    // The text goes out through a buffer of about a megabyte.
    std::string out;
    std::size_t written = 0;
    const auto flush = [&] {
        stream.write(out.data(), static_cast<std::streamsize>(out.size()));
        written += out.size();
        out.clear();
    };
    std::string scratch;
    append_script_json(out, data, scratch);
    assert(!out.empty() && out.back() == '}');
    // Reopens the object by dropping its closing brace, so the rows can be streamed in as its last
    // member; the brace is put back at the end.
    out.pop_back();
    out += ",\"rows\":{";
    bool first_column = true;
    // The key is written unescaped, so it must be a plain literal. Side 0's records come first:
    // with 3 pairs, the partner of position 1 is position 4.
    const auto column = [&](std::string_view key, const auto& value_of) {
        out += first_column ? "\"" : ",\"";
        first_column = false;
        out += key;
        out += "\":[";
        bool first = true;
        for (std::size_t s = 0; s < sides.size(); ++s) {
            for (const ResultRecord& r : sides[s].records) {
                if (!first) {
                    out += ',';
                }
                first = false;
                append_script_json(out, value_of(s, r), scratch);
                if (out.size() >= flush_bytes) {
                    flush();
                }
            }
        }
        out += ']';
    };
    using value = boost::json::value;
    column("side", [](std::size_t s, const ResultRecord&) { return value(s); });
    column("family", [&](std::size_t s, const ResultRecord& r) {
        // The lookup cannot miss as long as family_of gives the same answer here as in the first
        // pass.
        return value(family_code.at({s, family_of(r)}));
    });
    column("plugin", [&](std::size_t, const ResultRecord& r) {
        return r.plugin ? value(plugin_code.at(*r.plugin)) : value(nullptr);
    });
    column("name", [](std::size_t, const ResultRecord& r) { return optional_value(r.file); });
    // Indices and budgets as text: a script's numbers hold 53 bits, and a rerun command
    // must name exactly the budget and seed of the record.
    column("index", [](std::size_t, const ResultRecord& r) {
        return r.index ? value(std::to_string(*r.index)) : value(nullptr);
    });
    // A generated instance's seed follows from its index; only other seeds are kept.
    column("seed", [](std::size_t, const ResultRecord& r) {
        return r.index ? value(nullptr) : optional_value(r.seed);
    });
    column("variables",
           [](std::size_t, const ResultRecord& r) { return optional_value(r.variables); });
    column("density", [](std::size_t, const ResultRecord& r) { return optional_value(r.density); });
    column("budget", [](std::size_t, const ResultRecord& r) {
        return r.fuel_budget ? value(std::to_string(*r.fuel_budget)) : value(nullptr);
    });
    column("outcome",
           [&](std::size_t, const ResultRecord& r) { return value(outcome_code.at(r.outcome)); });
    column("fuel", [](std::size_t, const ResultRecord& r) { return optional_value(r.fuel_used); });
    column("wall",
           [](std::size_t, const ResultRecord& r) { return optional_value(r.wall_seconds); });
    column("verified",
           [](std::size_t, const ResultRecord& r) { return value(r.verified ? 1 : 0); });
    column("error", [](std::size_t, const ResultRecord& r) { return optional_value(r.error); });
    column("rerun", [](std::size_t, const ResultRecord& r) { return value(rerun_command(r)); });
    // Closes the rows and then the outer object; the flush after it sends whatever stayed below
    // the threshold.
    out += "}}";
    flush();
    return written;
}

} // namespace vek::host
