// `vek sweep`: solved fraction (with its 95% Wilson interval) and median fuel against
// the clause ratio or density for a fixed size, drawn as a plot (SVG or PNG) with its data
// beside it as CSV. With --plugin given more than once, each plug-in runs the same
// instances and is one series of the plot and one block of CSV rows (the plugin column).
#include "host/batch/number_text.hpp"
#include "host/batch/plan.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/session.hpp"
#include "host/batch/wilson_interval.hpp"
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_defaults.hpp"
#include "host/cli/option_values.hpp"
#include "host/errors/errors.hpp"
#include "host/plot/plot.hpp"
#include "host/sweep/sweep_columns.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

namespace vek::host {

namespace {

struct SweepCommand {
    std::shared_ptr<BatchOptions> shared = std::make_shared<BatchOptions>();
    std::vector<std::string> plugins; // every --plugin, in order; empty: the default
    std::uint64_t variables = default_variables;
    std::string densities;
    std::uint64_t seeds = 100;
    std::string out;
    std::string csv;
    std::string results;
    std::string x_axis = "ratio";
};

inline constexpr std::size_t max_points = 10000;

// Takes "A:B:STEP" (A <= B, STEP > 0; B is included when it lies on the grid) or one
// density "A". Returns the densities. Throws InputError otherwise.
std::vector<std::uint32_t> parse_densities(const std::string& text) {
    std::uint32_t v[3] = {0, 0, 1};
    int count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (count < 3) {
        auto [next, ec] = std::from_chars(p, end, v[count]);
        if (ec != std::errc() || next == p) {
            count = -1;
            break;
        }
        ++count;
        p = next;
        if (p == end || *p != ':') {
            break;
        }
        ++p;
    }
    const std::string usage = "--densities '" + text +
                              "' must be FIRST:LAST:STEP in clauses per 1000 variables, e.g. "
                              "3000:5000:100, or one density";
    if (count == 1) {
        v[1] = v[0];
    }
    if ((count != 1 && count != 3) || p != end || v[0] > v[1] || v[2] == 0) {
        throw InputError(usage);
    }
    if ((v[1] - v[0]) / v[2] >= max_points) {
        throw InputError(usage + " with at most " + std::to_string(max_points) + " points");
    }
    std::vector<std::uint32_t> out;
    for (std::uint64_t d = v[0]; d <= v[1]; d += v[2]) {
        out.push_back(static_cast<std::uint32_t>(d));
    }
    return out;
}

std::string fuel_text(const RunRequest& request) {
    if (!request.fuel) {
        return "the plug-in's default fuel budget";
    }
    if (*request.fuel == INT64_MAX) {
        return "unlimited fuel (2^63 - 1)";
    }
    return "fuel budget " + readable_count(*request.fuel);
}

std::string sibling(const std::string& path, const char* extension) {
    return std::filesystem::path(path).replace_extension(extension).string();
}

// Takes a --plugin value; returns the plug-in's name for the plot, the CSV and a file
// name: the file name's stem without "lib" (libkelvane.so: kelvane).
std::string plugin_label(const std::string& given) {
    std::string stem = std::filesystem::path(given).stem().string();
    if (stem.rfind("lib", 0) == 0 && stem.size() > 3) {
        stem.erase(0, 3);
    }
    std::string label;
    for (char ch : plot_safe_text(stem)) {
        label += ch == ' ' || ch == ',' || ch == '/' ? '_' : ch;
    }
    return label.empty() ? "plugin" : label;
}

// Takes every --plugin value; returns their labels, "-2", "-3"... added to a label that
// an earlier plug-in already has.
std::vector<std::string> plugin_labels(const std::vector<std::string>& plugins) {
    std::vector<std::string> labels;
    for (const std::string& given : plugins) {
        const std::string base = plugin_label(given);
        std::string label = base;
        for (int n = 2; std::find(labels.begin(), labels.end(), label) != labels.end(); ++n) {
            label = base + "-" + std::to_string(n);
        }
        labels.push_back(label);
    }
    return labels;
}

// Takes a results path and a label; returns the path with "-LABEL" before its extension.
std::string labelled(const std::string& path, const std::string& label) {
    std::filesystem::path p(path);
    const std::string extension = p.extension().string();
    return p.replace_extension().string() + "-" + label + extension;
}

// Takes the records of one density; returns its CSV row (see SweepColumn).
SweepRow sweep_row(std::uint32_t density, const std::vector<ResultRecord>& records) {
    const ResultsSummary s = summarize_results(records);
    const std::size_t solved = s.per_outcome[Outcome::solved];
    const std::size_t exhausted = s.per_outcome[Outcome::fuel_exhausted];
    std::size_t ended_within_budget = 0; // runs whose fuel count is a measurement
    std::optional<std::int64_t> budget;
    for (const ResultRecord& r : records) {
        ended_within_budget += r.fuel_used && r.known_outcome() != Outcome::fuel_exhausted ? 1 : 0;
        if (r.fuel_budget) {
            budget = std::max(budget.value_or(0), *r.fuel_budget);
        }
    }
    const Interval interval = wilson_interval_95(solved, s.instances);
    SweepRow row;
    auto set = [&](SweepColumn column, std::string text) { row[index_of(column)] = text; };
    set(SweepColumn::density, std::to_string(density));
    set(SweepColumn::ratio, shortest_text(density / 1000.0));
    set(SweepColumn::instances, std::to_string(s.instances));
    set(SweepColumn::solved, std::to_string(solved));
    set(SweepColumn::solved_fraction, shortest_text(s.solved_fraction));
    set(SweepColumn::solved_low, shortest_text(interval.low));
    set(SweepColumn::solved_high, shortest_text(interval.high));
    if (s.fuel_used) {
        set(SweepColumn::fuel_median, std::to_string(s.fuel_used->median));
        set(SweepColumn::fuel_p90, std::to_string(s.fuel_used->p90));
    }
    if (s.wall_seconds) {
        set(SweepColumn::wall_seconds_median, shortest_text(s.wall_seconds->median));
    }
    set(SweepColumn::fuel_exhausted, std::to_string(exhausted));
    if (budget) {
        set(SweepColumn::fuel_budget, std::to_string(*budget));
    }
    // A median is a measurement only where more than half the runs ended within the
    // budget; elsewhere it is the budget itself or leans on runs stopped short.
    set(SweepColumn::median_censored, 2 * ended_within_budget > s.instances ? "0" : "1");
    return row;
}

// The records of one plug-in's runs, under its label.
struct PluginRecords {
    std::string label;
    std::vector<ResultRecord> records;
};

// Writes the header and, for each plug-in in turn, one row per density.
void write_csv(const std::string& path, const std::vector<std::uint32_t>& densities,
               const std::vector<PluginRecords>& runs) {
    std::ofstream csv(path);
    for (std::size_t i = 0; i < sweep_column_names.size(); ++i) {
        csv << (i > 0 ? "," : "") << sweep_column_names[i];
    }
    csv << '\n';
    for (const PluginRecords& run : runs) {
        std::map<std::uint32_t, std::vector<ResultRecord>> by_density;
        for (const ResultRecord& r : run.records) {
            by_density[r.density.value_or(0)].push_back(r);
        }
        for (std::uint32_t d : densities) {
            SweepRow row = sweep_row(d, by_density[d]);
            row[index_of(SweepColumn::plugin)] = run.label;
            for (std::size_t i = 0; i < row.size(); ++i) {
                csv << (i > 0 ? "," : "") << row[i];
            }
            csv << '\n';
        }
    }
    if (!csv.flush()) {
        throw RunFailure("cannot write the sweep data to " + path +
                         " (check the path and free space); rerun the same command to carry on");
    }
}

SweepAxis parse_axis(const std::string& text) {
    if (text == "ratio") {
        return SweepAxis::ratio;
    }
    if (text == "density") {
        return SweepAxis::density;
    }
    throw InputError("--x-axis '" + text +
                     "' must be ratio (clauses per variable) or density (clauses per 1000 "
                     "variables)");
}

int run_sweep(const SweepCommand& c) {
    const PlotFormat format = plot_format_for(c.out);
    const SweepAxis axis = parse_axis(c.x_axis);
    const std::vector<std::uint32_t> densities = parse_densities(c.densities);
    if (c.variables < 1 || c.variables > 2147483646) {
        throw InputError("--variables must be from 1 to 2147483646");
    }
    if (c.seeds < 1 || c.seeds > max_tasks_per_run / densities.size()) {
        throw InputError("--seeds must be from 1 to " +
                         std::to_string(max_tasks_per_run / densities.size()) +
                         " for this many densities");
    }
    const std::string csv = c.csv.empty() ? sibling(c.out, ".csv") : c.csv;
    const std::string results = c.results.empty() ? sibling(c.out, ".jsonl") : c.results;
    const std::vector<std::string> plugins =
        c.plugins.empty() ? std::vector<std::string>{c.shared->plugin} : c.plugins;
    const std::vector<std::string> labels = plugin_labels(plugins);
    // Every plug-in is checked before any runs, so that a typo in the last one is not
    // found only after the others have run.
    std::vector<RunRequest> requests;
    for (const std::string& plugin : plugins) {
        BatchOptions options = *c.shared;
        options.plugin = plugin;
        requests.push_back(make_run_request(options));
    }

    // Every density uses the same instance indices 0..seeds-1, so that the points differ
    // only in density.
    std::vector<BatchTask> tasks;
    for (std::uint32_t d : densities) {
        for (std::uint64_t i = 0; i < c.seeds; ++i) {
            tasks.push_back({i, {}, {c.variables, d}, {}});
        }
    }
    // One results file per plug-in when there are several: each resumes on its own.
    std::vector<PluginRecords> runs;
    std::vector<std::string> results_files;
    std::size_t run_now = 0;
    std::size_t already_recorded = 0;
    for (std::size_t p = 0; p < plugins.size(); ++p) {
        const std::string file = plugins.size() == 1 ? results : labelled(results, labels[p]);
        SessionResult session = run_session(tasks, requests[p], job_count(*c.shared), file,
                                            progress_mode(*c.shared), c.shared->logs);
        runs.push_back({labels[p], std::move(session.records)});
        results_files.push_back(file);
        run_now += session.run_now;
        already_recorded += session.already_recorded;
    }
    write_csv(csv, densities, runs);

    SweepPlot plot;
    plot.csv_path = csv;
    plot.out_path = c.out;
    plot.format = format;
    plot.x_axis = axis;
    std::string names;
    for (std::size_t p = 0; p < labels.size(); ++p) {
        names += (p == 0 ? "" : p + 1 == labels.size() ? " and " : ", ") + labels[p];
    }
    plot.title = names + " on " + std::to_string(c.variables) +
                 " variables: " + std::to_string(c.seeds) + " seeds per density, " +
                 fuel_text(requests.front());
    draw_sweep_plot(plot);
    std::string files;
    for (const std::string& file : results_files) {
        files += (files.empty() ? "" : ", ") + file;
    }
    std::printf("plot %s, data %s, results %s (%zu run now, %zu already recorded)\n", c.out.c_str(),
                csv.c_str(), files.c_str(), run_now, already_recorded);
    return 0;
}

} // namespace

void add_sweep_command(CLI::App& app) {
    auto c = std::make_shared<SweepCommand>();
    auto* cmd = app.add_subcommand(
        "sweep", "Solved fraction (with its 95% Wilson interval) and median fuel against the "
                 "clause ratio or density, as a plot (SVG or PNG) with a CSV of the data; "
                 "results are kept in a resumable JSON Lines file");
    cmd->add_option("--variables", c->variables, "Variables of every instance")
        ->capture_default_str()
        ->check(non_negative_number());
    cmd->add_option("--densities", c->densities,
                    "FIRST:LAST:STEP in clauses per 1000 variables, e.g. 3000:5000:100")
        ->required();
    cmd->add_option("--seeds", c->seeds, "Instances per density (indices 0 to seeds - 1)")
        ->capture_default_str()
        ->check(non_negative_number());
    cmd->add_option("--out,-o", c->out, "Plot file, .svg or .png")->required();
    cmd->add_option("--csv", c->csv, "Data file (default: the plot's name with .csv)");
    cmd->add_option("--results", c->results,
                    "Results file (default: the plot's name with .jsonl); a rerun skips what "
                    "it holds");
    cmd->add_option("--x-axis", c->x_axis,
                    "ratio (clauses per variable, density / 1000) or density (clauses per 1000 "
                    "variables)")
        ->capture_default_str();
    add_batch_options(*cmd, c->shared);
    // A sweep takes --plugin more than once: one series per plug-in.
    CLI::Option* plugin = cmd->get_option("--plugin");
    plugin->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    plugin->description(plugin->get_description() +
                        "; give it more than once to compare plug-ins, one series each");
    cmd->callback([c, plugin] {
        c->plugins = plugin->results();
        throw Exit{run_sweep(*c)};
    });
}

} // namespace vek::host
