#include "host/report/report_data.hpp"

#include "host/batch/instance_family.hpp"
#include "host/batch/rerun_command.hpp"
#include "host/batch/summary_accumulator.hpp"

#include <boost/json/array.hpp>

#include <map>

namespace vek::host {

namespace {

template <class T>
boost::json::value optional_value(const std::optional<T>& v) {
    if (!v) {
        return nullptr;
    }
    return boost::json::value(*v);
}

} // namespace

std::vector<ReportSide> report_sides(const ReportInputs& inputs) {
    if (!inputs.is_comparison()) {
        ReportSide side{"", {}};
        side.records.assign(inputs.results.records.begin(), inputs.results.records.end());
        return {side};
    }
    std::vector<ReportSide> sides = {{"A", {}}, {"B", {}}};
    for (const CompareRecord& c : inputs.comparisons) {
        sides[0].records.push_back(c.a);
        sides[1].records.push_back(c.b);
    }
    return sides;
}

boost::json::object report_data(const std::vector<ReportSide>& sides) {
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
        outcome_code[record_text(o)] = outcomes.size();
        outcomes.emplace_back(record_text(o));
    }
    std::map<std::pair<std::size_t, InstanceFamily>, std::size_t> family_code;
    std::map<std::string, std::size_t> plugin_code;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        for (const ResultRecord& r : sides[s].records) {
            if (outcome_code.emplace(r.outcome, outcomes.size()).second) {
                outcomes.push_back(r.outcome);
            }
            family_code.emplace(std::make_pair(s, family_of(r)), 0);
            if (r.plugin) {
                plugin_code.emplace(*r.plugin, 0);
            }
        }
    }
    std::map<std::size_t, std::vector<InstanceFamily>> shown; // by side
    for (const auto& entry : family_code) {
        shown[entry.first.first].push_back(entry.first.second);
    }
    // Each family's summary as vek summarize --format json writes it: the success rate
    // with its interval, the censored quartiles to solve, PAR-2 and rows per instance file.
    std::map<std::pair<std::size_t, InstanceFamily>, SummaryAccumulator> statistics;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        for (const ResultRecord& r : sides[s].records) {
            statistics[{s, family_of(r)}].add(r);
        }
    }
    boost::json::array families;
    for (auto& [key, code] : family_code) {
        code = families.size();
        families.push_back(boost::json::object{
            {"label", describe_family(key.second, shown[key.first])},
            {"side", key.first},
            {"summary", family_summary_json({key.second, statistics[key].finish()})}});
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

    boost::json::array side, family, plugin, name, index, seed, variables, density, budget, outcome,
        fuel, wall, cpu, verified, error, rerun;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        for (const ResultRecord& r : sides[s].records) {
            side.emplace_back(s);
            family.emplace_back(family_code.at({s, family_of(r)}));
            plugin.push_back(r.plugin ? boost::json::value(plugin_code.at(*r.plugin))
                                      : boost::json::value(nullptr));
            name.push_back(optional_value(r.file));
            // Indices and budgets as text: a script's numbers hold 53 bits, and a rerun
            // command must name exactly the budget and seed of the record.
            index.push_back(r.index ? boost::json::value(std::to_string(*r.index))
                                    : boost::json::value(nullptr));
            // A generated instance's seed follows from its index; only other seeds are kept.
            seed.push_back(r.index ? boost::json::value(nullptr) : optional_value(r.seed));
            variables.push_back(optional_value(r.variables));
            density.push_back(optional_value(r.density));
            budget.push_back(r.fuel_budget ? boost::json::value(std::to_string(*r.fuel_budget))
                                           : boost::json::value(nullptr));
            outcome.emplace_back(outcome_code.at(r.outcome));
            fuel.push_back(optional_value(r.fuel_used));
            wall.push_back(optional_value(r.wall_seconds));
            cpu.push_back(r.user_seconds && r.system_seconds
                              ? boost::json::value(*r.user_seconds + *r.system_seconds)
                              : boost::json::value(nullptr));
            verified.emplace_back(r.verified ? 1 : 0);
            error.push_back(optional_value(r.error));
            rerun.emplace_back(rerun_command(r));
        }
    }
    data["rows"] = boost::json::object{{"side", std::move(side)},
                                       {"family", std::move(family)},
                                       {"plugin", std::move(plugin)},
                                       {"name", std::move(name)},
                                       {"index", std::move(index)},
                                       {"seed", std::move(seed)},
                                       {"variables", std::move(variables)},
                                       {"density", std::move(density)},
                                       {"budget", std::move(budget)},
                                       {"outcome", std::move(outcome)},
                                       {"fuel", std::move(fuel)},
                                       {"wall", std::move(wall)},
                                       {"cpu", std::move(cpu)},
                                       {"verified", std::move(verified)},
                                       {"error", std::move(error)},
                                       {"rerun", std::move(rerun)}};
    return data;
}

} // namespace vek::host
