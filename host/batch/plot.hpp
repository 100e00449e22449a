// Drawing the picture of a sweep with gnuplot: solved fraction with its 95% Wilson
// interval, median fuel where it is a measurement, and the runs censored by the fuel
// budget, against the clause ratio or density.
#pragma once

#include <string>

namespace vek::host {

enum class PlotFormat { svg, png };

// Takes the output path; returns the format its extension names (.svg or .png, any
// case). Throws InputError for any other extension.
PlotFormat plot_format_for(const std::string& path);

// The x axis: clauses per variable (density / 1000), or clauses per 1000 variables.
enum class SweepAxis { ratio, density };

// What the sweep plot shows: the CSV written by the sweep (the columns of SweepColumn),
// one header line first.
struct SweepPlot {
    std::string csv_path;
    std::string out_path;
    PlotFormat format = PlotFormat::svg;
    SweepAxis x_axis = SweepAxis::ratio;
    std::string title; // only letters, digits, spaces and , . : ( ) - = / ^ are kept
};

// Takes the plot and the picture's file name; returns the gnuplot script that draws it
// from "data.csv" (a copy of csv_path, which it reads to leave out series that have no
// point: gnuplot refuses to draw those).
std::string sweep_gnuplot_script(const SweepPlot& plot, const std::string& output_name);

// Takes the plot; runs gnuplot in a private temporary directory on copies with fixed
// names, so that no path or text from the command line ever becomes gnuplot code, then
// copies the picture to out_path. Throws RunFailure saying what to do when
// gnuplot is missing or fails, or the picture cannot be written.
void draw_sweep_plot(const SweepPlot& plot);

} // namespace vek::host
