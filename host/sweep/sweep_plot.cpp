#include "host/sweep/sweep_plot.hpp"

#include "host/batch/number_text.hpp"
#include "host/errors/errors.hpp"
#include "host/plot/plot_style.hpp"
#include "host/sweep/sweep_columns.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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
std::vector<SweepSeries> read_sweep_series(const std::string& csv_path, SweepAxis axis,
                                           std::vector<double>* xs = nullptr) {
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
        if (xs != nullptr) {
            xs->push_back(
                number(axis == SweepAxis::ratio ? SweepColumn::ratio : SweepColumn::density));
        }
    }
    return series;
}

// Takes the x values of every row and how many series there are; returns how far apart
// neighbouring series are drawn: a small part of the closest spacing of the points, so
// that error bars and markers at one x stand side by side instead of on top of each other.
double series_spacing(std::vector<double> xs, std::size_t count) {
    if (count < 2) {
        return 0;
    }
    std::sort(xs.begin(), xs.end());
    double gap = 0;
    for (std::size_t i = 1; i < xs.size(); ++i) {
        const double d = xs[i] - xs[i - 1];
        if (d > 0 && (gap == 0 || d < gap)) {
            gap = d;
        }
    }
    if (gap == 0) {
        gap = xs.empty() || xs.front() == 0 ? 1 : std::abs(xs.front()) / 10;
    }
    return gap * 0.3 / static_cast<double>(count);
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
    std::vector<double> xs;
    const std::vector<SweepSeries> series = read_sweep_series(plot.csv_path, plot.x_axis, &xs);
    SweepData all;
    for (const SweepSeries& one : series) {
        all.fuel_charged |= one.data.fuel_charged;
        all.exhausted |= one.data.exhausted;
    }
    const bool ratio = plot.x_axis == SweepAxis::ratio;
    const double spacing = series_spacing(xs, series.size());
    // Series i is drawn shifted by its offset, the series centred on the true x.
    auto x = [&](std::size_t i) {
        const double offset =
            spacing * (static_cast<double>(i) - static_cast<double>(series.size() - 1) / 2);
        const std::string column = col(ratio ? SweepColumn::ratio : SweepColumn::density);
        return offset == 0 ? "(" + column + ")"
                           : "(" + column + " + " + shortest_text(offset) + ")";
    };
    const int panels = all.fuel_charged ? 2 : 1;
    std::ostringstream s;
    s << gnuplot_terminal(plot.format, output_name, panels) << "set datafile separator ','\n"
      << (ratio ? "set xlabel 'clause ratio (clauses per variable)'\n"
                : "set xlabel 'clause density (clauses per 1000 variables)'\n")
      << "set bars small\n"
      << "set offsets graph 0.03, graph 0.03, 0, 0\n" // error bars clear of the frame
      << "set multiplot layout " << panels << ",1 title \"" << plot_safe_text(plot.title)
      << (all.fuel_charged ? "" : "\\n(no fuel charged: plug-in without accounting)") << "\"\n";
    auto named = [&](std::size_t i, const std::string& what) {
        const std::string name = plot_safe_text(series[i].label);
        return name.empty() ? what : name + ": " + what;
    };
    auto file = [&](std::size_t i) { return "'" + series_file(i, series.size()) + "' skip 1"; };
    auto lt = [](std::size_t i) { return " lt " + std::to_string(i + 1); };
    // The first panel: the solved fraction with its 95% Wilson interval, in percent.
    // Short key entries: a key wider than the panel is left out by the SVG terminal.
    s << "set ylabel 'solved, % of instances (95% Wilson interval)'\n"
      << "set yrange [0:105]\n"
      // Where the curves are not: solved fractions fall from the left, medians are
      // censored (a gap) on the right.
      << "set key top right reverse Left samplen 2 spacing 0.9\n"
      << "plot ";
    for (std::size_t i = 0; i < series.size(); ++i) {
        s << (i > 0 ? ", \\\n     " : "") << file(i) << " using " << x(i) << ":("
          << col(SweepColumn::solved_fraction) << "*100):(" << col(SweepColumn::solved_low)
          << "*100):(" << col(SweepColumn::solved_high) << "*100) with yerrorlines" << lt(i)
          << " title '" << named(i, "solved fraction") << "'";
    }
    s << "\n";
    if (!all.fuel_charged) {
        s << "unset multiplot\n";
        return s.str();
    }
    // The second panel: the median fuel where it is a measurement; where the runs ran out
    // of fuel, each series' own hollow marker at the budget (a lower bound).
    s << "set ylabel 'median fuel used (fuel units)'\n"
      << "set autoscale y\n"
      << gnuplot_log_axis("y") << "set key bottom right reverse Left samplen 2 spacing 0.9\n"
      << "plot ";
    for (std::size_t i = 0; i < series.size(); ++i) {
        const SweepData& data = series[i].data;
        const std::string censored_note = data.median_censored ? " (gap: median censored)" : "";
        s << (i > 0 ? ", \\\n     " : "");
        if (data.median_measured) {
            // The median is drawn only where it is a measurement; 1/0 leaves a gap.
            s << file(i) << " using " << x(i) << ":(" << col(SweepColumn::median_censored)
              << " == 0 && " << col(SweepColumn::fuel_median) << " > 0 ? "
              << col(SweepColumn::fuel_median) << " : 1/0) with linespoints" << lt(i) << " title '"
              << named(i, "median" + censored_note) << "'";
        } else {
            s << "keyentry with linespoints" << lt(i) << " title '"
              << named(i, "median censored at every point") << "'";
        }
        if (data.exhausted) {
            s << ", \\\n     " << file(i) << " using " << x(i) << ":("
              << col(SweepColumn::fuel_exhausted) << " > 0 ? " << col(SweepColumn::fuel_budget)
              << " : 1/0) with points" << lt(i) << " pt "
              << series_styles[i % series_styles.size()].hollow_point << " ps 1.1 title '"
              << named(i, "fuel exhausted (at the budget)") << "'";
        }
    }
    s << "\nunset multiplot\n";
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
    const std::vector<SweepSeries> series = read_sweep_series(plot.csv_path, plot.x_axis);
    for (std::size_t i = 0; series.size() > 1 && i < series.size(); ++i) {
        files.emplace_back(series_file(i, series.size()), series[i].csv);
    }
    return files;
}

std::vector<std::pair<PlotFormat, std::string>> sweep_plot_paths(const SweepPlot& plot) {
    std::vector<std::pair<PlotFormat, std::string>> paths = {{plot.format, plot.out_path}};
    for (const PlotFormat format : {PlotFormat::svg, PlotFormat::pdf}) {
        if (format != plot.format) {
            paths.emplace_back(format, std::filesystem::path(plot.out_path)
                                           .replace_extension(plot_extension(format))
                                           .string());
        }
    }
    return paths;
}

void draw_sweep_plot(const SweepPlot& plot) {
    const auto files = sweep_data_files(plot);
    for (const auto& [format, path] : sweep_plot_paths(plot)) {
        SweepPlot one = plot;
        one.format = format;
        const std::string output_name = std::string("plot") + plot_extension(format);
        render_gnuplot(sweep_gnuplot_script(one, output_name), files, output_name, path,
                       plot.inputs);
    }
}

} // namespace vek::host
