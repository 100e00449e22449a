#include "host/sweep/sweep_plot.hpp"

#include "host/errors/errors.hpp"
#include "host/sweep/sweep_columns.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vek::host {

namespace {

// What the script needs to know of the data: which series have any point to draw.
struct SweepData {
    bool fuel_charged = false;    // some median fuel is positive (a plug-in built without
                                  // the accounting charges nothing, and a log axis of zeros
                                  // cannot be drawn)
    bool median_measured = false; // some positive median is a measurement
    bool median_censored = false; // some median is censored
    bool exhausted = false;       // some run ran out of fuel at a known budget
};

// The rows of one plug-in: its name, its part of the CSV (with the header) and what it holds.
struct SweepSeries {
    std::string label;
    std::string csv;
    SweepData data;
};

// Reads the sweep's CSV; returns one series per value of the plugin column, in the order
// of their first rows (a CSV without that column is one series with an empty name).
std::vector<SweepSeries> read_sweep_series(const std::string& csv_path) {
    std::vector<SweepSeries> series;
    std::ifstream in(csv_path);
    std::string header;
    std::getline(in, header);
    std::string line;
    while (std::getline(in, line)) {
        SweepRow row;
        std::istringstream fields(line);
        for (std::string& field : row) {
            std::getline(fields, field, ',');
        }
        const std::string& label = row[index_of(SweepColumn::plugin)];
        auto it = std::find_if(series.begin(), series.end(),
                               [&](const SweepSeries& s) { return s.label == label; });
        if (it == series.end()) {
            it = series.insert(series.end(), SweepSeries{label, header + "\n", {}});
        }
        it->csv += line + "\n";
        auto number = [&](SweepColumn column) {
            const std::string& field = row[index_of(column)];
            return field.empty() ? 0.0 : std::strtod(field.c_str(), nullptr);
        };
        SweepData& data = it->data;
        const bool censored = row[index_of(SweepColumn::median_censored)] == "1";
        const bool positive = number(SweepColumn::fuel_median) > 0;
        data.fuel_charged |= positive;
        data.median_measured |= positive && !censored;
        data.median_censored |= censored;
        data.exhausted |=
            number(SweepColumn::fuel_exhausted) > 0 && number(SweepColumn::fuel_budget) > 0;
    }
    return series;
}

// Takes the series' number and how many there are; returns the data file the script
// reads its lines from: the whole CSV when there is one series.
std::string series_file(std::size_t i, std::size_t count) {
    return count == 1 ? "data.csv" : "series-" + std::to_string(i + 1) + ".csv";
}

// Takes a column; returns gnuplot's reference to it in a `using` expression.
std::string col(SweepColumn column) {
    return "$" + std::to_string(gnuplot_column(column));
}

} // namespace

std::string sweep_gnuplot_script(const SweepPlot& plot, const std::string& output_name) {
    const std::vector<SweepSeries> series = read_sweep_series(plot.csv_path);
    SweepData all;
    for (const SweepSeries& one : series) {
        all.fuel_charged |= one.data.fuel_charged;
        all.exhausted |= one.data.exhausted;
    }
    const bool ratio = plot.x_axis == SweepAxis::ratio;
    const std::string x =
        std::to_string(gnuplot_column(ratio ? SweepColumn::ratio : SweepColumn::density));
    std::ostringstream s;
    s << gnuplot_terminal(plot.format, output_name) << "set datafile separator ','\n"
      << "set title \"" << plot_safe_text(plot.title) << "\"\n"
      << (ratio ? "set xlabel 'clause ratio (clauses per variable)'\n"
                : "set xlabel 'clause density (clauses per 1000 variables)'\n")
      << "set ylabel 'solved (% of instances)'\n"
      << "set yrange [0:105]\n"
      << "set ytics nomirror\n"
      << "set grid xtics ytics\n"
      << "set key outside top center horizontal\n"
      << "set bars small\n"
      << "set offsets graph 0.02, graph 0.02, 0, 0\n"; // error bars clear of the frame
    // With several plug-ins each has its own colour, shared by its two lines, and its
    // name before each of its key entries.
    const bool several = series.size() > 1;
    auto colour = [&](std::size_t i) { return several ? "lc " + std::to_string(i + 1) + " " : ""; };
    auto named = [&](std::size_t i) {
        return series[i].label.empty() ? std::string() : plot_safe_text(series[i].label) + ": ";
    };
    auto solved = [&](std::size_t i) {
        return "'" + series_file(i, series.size()) + "' skip 1 using " + x + ":(" +
               col(SweepColumn::solved_fraction) + "*100):(" + col(SweepColumn::solved_low) +
               "*100):(" + col(SweepColumn::solved_high) +
               "*100) axes x1y1 with yerrorlines lw 2 pt 7 " + colour(i);
    };
    if (!all.fuel_charged) {
        s << "plot ";
        for (std::size_t i = 0; i < series.size(); ++i) {
            s << (i > 0 ? ", \\\n     " : "") << solved(i) << "title '" << named(i)
              << "solved fraction, 95% Wilson interval (no fuel charged: plug-in without "
                 "accounting)'";
        }
        s << "\n";
        return s.str();
    }
    s << "set y2label 'fuel used (fuel units, log scale)'\n"
      << "set logscale y2\n" // fuel spans orders of magnitude across the transition
      << "set y2tics\n"
      << "set format y2 '%.0te%T'\n" // 1e8 rather than 100000000
      << "plot ";
    for (std::size_t i = 0; i < series.size(); ++i) {
        s << (i > 0 ? ", \\\n     " : "") << solved(i) << "title '" << named(i)
          << "solved fraction, 95% Wilson interval (left axis)'";
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        const SweepData& data = series[i].data;
        const std::string censored_note = data.median_censored ? "; gap: median censored" : "";
        if (data.median_measured) {
            // The median is drawn only where it is a measurement; 1/0 leaves a gap.
            s << ", \\\n     '" << series_file(i, series.size()) << "' skip 1 using " << x << ":("
              << col(SweepColumn::median_censored) << " == 0 && " << col(SweepColumn::fuel_median)
              << " > 0 ? " << col(SweepColumn::fuel_median)
              << " : 1/0) axes x1y2 with linespoints lw 2 pt 5 dt 2 " << colour(i) << "title '"
              << named(i) << "median fuel used (right axis" << censored_note << ")'";
        } else {
            s << ", \\\n     keyentry with linespoints lw 2 pt 5 dt 2 " << colour(i) << "title '"
              << named(i) << "median fuel used: median censored at every point'";
        }
    }
    if (all.exhausted) {
        s << ", \\\n     'data.csv' skip 1 using " << x << ":(" << col(SweepColumn::fuel_exhausted)
          << " > 0 ? " << col(SweepColumn::fuel_budget)
          << " : 1/0) axes x1y2 with points pt 8 ps 1.6 lc rgb '#c0392b' title 'fuel exhausted: "
             "runs censored at the budget (right axis)'";
    }
    s << "\n";
    return s.str();
}

std::vector<std::pair<std::string, std::string>> sweep_data_files(const SweepPlot& plot) {
    std::ifstream in(plot.csv_path);
    if (!in) {
        throw RunFailure("cannot read " + plot.csv_path + " to draw the plot " + plot.out_path);
    }
    std::stringstream csv;
    csv << in.rdbuf();
    std::vector<std::pair<std::string, std::string>> files = {{"data.csv", csv.str()}};
    const std::vector<SweepSeries> series = read_sweep_series(plot.csv_path);
    for (std::size_t i = 0; series.size() > 1 && i < series.size(); ++i) {
        files.emplace_back(series_file(i, series.size()), series[i].csv);
    }
    return files;
}

void draw_sweep_plot(const SweepPlot& plot) {
    const auto files = sweep_data_files(plot);
    const std::string output_name = plot.format == PlotFormat::svg ? "plot.svg" : "plot.png";
    render_gnuplot(sweep_gnuplot_script(plot, output_name), files, output_name, plot.out_path,
                   plot.inputs);
}

} // namespace vek::host
