/*
 * Turns comparison records into two gnuplot plots: a cactus plot of how many instances each side
 * solves within a fuel limit, and a scatter plot of A's fuel against B's per instance. Each script
 * function returns the script text together with its data files, and the file names inside the
 * script must match those in that list. draw_compare_plots builds both for each output format and
 * hands them to gnuplot. Fuel axes are logarithmic, which is why a fuel of 0 gets special
 * treatment in both.
 */
#include "host/compare/compare_plot.hpp"

#include "host/batch/number_text.hpp"
#include "host/plot/plot_style.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace vek::host {

namespace {

bool solved(const ResultRecord& r) {
    return r.known_outcome() == Outcome::solved;
}

// A side's name in labels: the plug-in file's name, as safe gnuplot text.
std::string side_name(const std::vector<CompareRecord>& records, bool a) {
    // The first record that names a plug-in for this side decides; with none the name is empty.
    // Only the file name is kept, so "/opt/p/greedy.so" gives "greedy.so".
    for (const CompareRecord& r : records) {
        const ResultRecord& side = a ? r.a : r.b;
        if (side.plugin) {
            return plot_safe_text(std::filesystem::path(*side.plugin).filename().string());
        }
    }
    return "";
}

// Takes the first budget recorded on an A side. INT64_MAX is worded as unlimited instead of being
// printed as a count.
std::string budget_text(const std::vector<CompareRecord>& records) {
    for (const CompareRecord& r : records) {
        if (r.a.fuel_budget) {
            return *r.a.fuel_budget == INT64_MAX
                       ? std::string("unlimited fuel (2^63 - 1)")
                       : "fuel budget " + readable_count(*r.a.fuel_budget);
        }
    }
    return "fuel budget unknown";
}

std::string number(double value) {
    return shortest_text(value);
}

} // namespace

// After sorting, the i-th smallest fuel is paired with i: solved runs that used 50, 10 and 30 give
// the points "10 1", "30 2" and "50 3", so the curve at a fuel limit shows how many instances were
// solved within it.
PlotScript cactus_script(const std::vector<CompareRecord>& records, PlotFormat format,
                         const std::string& output_name) {
    PlotScript plot;
    std::vector<std::int64_t> fuel[2];
    for (const CompareRecord& r : records) {
        for (int side = 0; side < 2; ++side) {
            const ResultRecord& record = side == 0 ? r.a : r.b;
            // A log axis cannot show 0 (a plug-in without the accounting charges none).
            if (solved(record) && record.fuel_used && *record.fuel_used > 0) {
                fuel[side].push_back(*record.fuel_used);
            }
        }
    }
    const std::string names[2] = {side_name(records, true), side_name(records, false)};
    std::ostringstream s;
    s << gnuplot_terminal(format, output_name)
      << "set title \"cactus plot: instances solved within a fuel limit, " << records.size()
      << " instances, " << budget_text(records) << "\"\n"
      << "set xlabel 'fuel limit (fuel units)'\n"
      << "set ylabel 'instances solved (count)'\n"
      << gnuplot_log_axis("x") << "set yrange [0:" << std::max<std::size_t>(records.size(), 1)
      << "]\n"
      << "set key left top reverse Left samplen 2\n";
    // With no data gnuplot has no range to derive, so one is set, and 1/0 is an undefined value
    // that draws nothing. The trailing comma lets the key entries of the loop below follow.
    if (fuel[0].empty() && fuel[1].empty()) {
        // Nothing to draw: an empty frame with both keys (gnuplot needs an axis in use).
        s << "set xrange [1:10]\nplot 1/0 notitle, ";
    } else {
        s << "plot ";
    }
    for (int side = 0; side < 2; ++side) {
        const std::string title = std::string(side == 0 ? "A: " : "B: ") + names[side] + " (" +
                                  std::to_string(fuel[side].size()) + " solved)";
        // A backslash before the newline continues the plot command, so both sides belong to one
        // plot.
        if (side == 1) {
            s << ", \\\n     ";
        }
        // keyentry adds a line to the key without needing data, so a side with no points is still
        // named, in the line type its curve would have had.
        if (fuel[side].empty()) {
            s << "keyentry with steps lt " << side + 1 << " title '" << title
              << ", none with fuel charged'";
            continue;
        }
        std::sort(fuel[side].begin(), fuel[side].end());
        std::ostringstream data;
        for (std::size_t i = 0; i < fuel[side].size(); ++i) {
            data << fuel[side][i] << ' ' << i + 1 << '\n';
        }
        const std::string file = side == 0 ? "a.dat" : "b.dat";
        plot.data_files.emplace_back(file, data.str());
        s << "'" << file << "' using 1:2 with steps lt " << side + 1 << " title '" << title << "'";
    }
    s << "\n";
    plot.script = s.str();
    return plot;
}

// The frame is the upper end of both scatter axes, where runs that did not solve are placed. It is
// twice the largest fuel used, solved or not, but no more than the largest budget and at least 1.
// With a largest use of 400, a budget of 1000 gives 800 and a budget of 500 gives 500.
double scatter_frame(const std::vector<CompareRecord>& records) {
    std::int64_t largest = 0;
    std::optional<std::int64_t> budget;
    for (const CompareRecord& r : records) {
        for (const ResultRecord* side : {&r.a, &r.b}) {
            largest = std::max(largest, side->fuel_used.value_or(0));
            if (side->fuel_budget) {
                budget = budget ? std::max(*budget, *side->fuel_budget) : *side->fuel_budget;
            }
        }
    }
    // Converted to double before doubling, since twice a large 64-bit count would overflow. The
    // floor of 1 keeps the frame above 0 when no fuel was recorded.
    double frame = 2.0 * static_cast<double>(std::max<std::int64_t>(largest, 1));
    if (budget && *budget > 0) {
        frame = std::min(frame, static_cast<double>(*budget));
    }
    return std::max(frame, 1.0);
}

PlotScript scatter_script(const std::vector<CompareRecord>& records, PlotFormat format,
                          const std::string& output_name) {
    PlotScript plot;
    const double frame = scatter_frame(records);
    // Four kinds of point, each its own data file: both solved, only A, only B, neither.
    std::ostringstream data[4];
    std::size_t count[4] = {};
    // Starting from the frame leaves a usable range even without records: the axes then run from
    // frame/2 to frame. Halving the smallest value also keeps the lowest point off the edge.
    double smallest = frame;
    for (const CompareRecord& r : records) {
        const bool a = solved(r.a);
        const bool b = solved(r.b);
        // A solved run sits at its fuel, capped at the frame; the rest go on the frame. With a
        // frame of 800, a solve using 120 is at 120, while an unsolved run that used 300 is at
        // 800. A solve charged 0 also goes to the frame, as a log axis has no place for it.
        const auto at = [&](const ResultRecord& side, bool side_solved) {
            const double used = static_cast<double>(side.fuel_used.value_or(0));
            return side_solved && used > 0 ? std::min(used, frame) : frame;
        };
        const double x = at(r.a, a);
        const double y = at(r.b, b);
        smallest = std::min({smallest, x, y});
        // The number indexes data, count, titles and styles alike, so their order must stay both,
        // A only, B only, neither. An instance solved by A only is kind 1, with y on the frame.
        const int kind = a && b ? 0 : a ? 1 : b ? 2 : 3;
        data[kind] << number(x) << ' ' << number(y) << '\n';
        ++count[kind];
    }
    const std::string a_name = side_name(records, true);
    const std::string b_name = side_name(records, false);
    std::ostringstream s;
    s << gnuplot_terminal(format, output_name)
      << "set title \"fuel used per instance, A: " << a_name << ", B: " << b_name << "\\n"
      << records.size() << " instances, " << budget_text(records) << "\"\n"
      << "set xlabel 'fuel used by A (fuel units)'\n"
      << "set ylabel 'fuel used by B (fuel units)'\n"
      << gnuplot_log_axis("x")
      << gnuplot_log_axis("y")
      // Equal axes: the same range both ways and a square frame, so the diagonal is at 45 degrees.
      << "set xrange [" << number(smallest / 2) << ":" << number(frame) << "]\n"
      << "set yrange [" << number(smallest / 2) << ":" << number(frame) << "]\n"
      << "set size ratio -1\n"
      << "set key outside below Left reverse samplen 2 spacing 0.9\n"
      << "set clip two\n"
      << "plot x with lines lc rgb '#555555' dt 1 lw 1 title 'B = A (diagonal)', \\\n"
      << "     2*x with lines lc rgb '#999999' dt 2 lw 1 title 'B = 2A and B = A/2', \\\n"
      << "     x/2 with lines lc rgb '#999999' dt 2 lw 1 notitle";
    const char* const titles[4] = {
        "solved by both",
        "solved by A only (B not solved: on the top frame)",
        "solved by B only (A not solved: on the right frame)",
        "solved by neither (top right corner)",
    };
    // Both solved: filled; one side censored: hollow, in the palette's next colours.
    const std::string styles[4] = {
        "lt 1 pt " + std::to_string(series_styles[0].filled_point),
        "lt 2 pt " + std::to_string(series_styles[1].hollow_point) + " ps 1",
        "lt 3 pt " + std::to_string(series_styles[2].hollow_point) + " ps 1",
        "lt 7 pt " + std::to_string(series_styles[6].hollow_point) + " ps 1",
    };
    // The plot command already holds the guide lines, so each kind can begin with a comma, and a
    // plot without points stays valid. Skipped kinds leave gaps in the names: kinds 0 and 3 alone
    // give points0.dat and points3.dat.
    for (int kind = 0; kind < 4; ++kind) {
        if (count[kind] == 0) {
            continue; // gnuplot refuses a data file without points
        }
        const std::string file = "points" + std::to_string(kind) + ".dat";
        plot.data_files.emplace_back(file, data[kind].str());
        s << ", \\\n     '" << file << "' using 1:2 with points " << styles[kind] << " title '"
          << titles[kind] << " (" << count[kind] << ")'";
    }
    s << "\n";
    plot.script = s.str();
    return plot;
}

// The script is given the bare output name, and only render_gnuplot gets the full path in out_dir.
void draw_compare_plots(const std::vector<CompareRecord>& records, const std::string& out_dir) {
    const std::filesystem::path dir(out_dir);
    for (const PlotFormat format : plot_formats) {
        const std::string ext = plot_extension(format);
        const PlotScript cactus = cactus_script(records, format, "cactus" + ext);
        render_gnuplot(cactus.script, cactus.data_files, "cactus" + ext,
                       (dir / ("cactus" + ext)).string());
        const PlotScript scatter = scatter_script(records, format, "scatter" + ext);
        render_gnuplot(scatter.script, scatter.data_files, "scatter" + ext,
                       (dir / ("scatter" + ext)).string());
    }
}

} // namespace vek::host
