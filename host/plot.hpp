// Drawing the picture of a sweep with gnuplot: solved fraction and median fuel against
// clause density.
#pragma once

#include <string>

namespace vek::host {

enum class PlotFormat { svg, png };

// Takes the output path; returns the format its extension names (.svg or .png, any
// case). Throws InputError for any other extension.
PlotFormat plot_format_for(const std::string& path);

// What the sweep plot shows: the CSV written by the sweep (columns density, instances,
// solved, solved_fraction, fuel_median, ...), one header line first.
struct SweepPlot {
    std::string csv_path;
    std::string out_path;
    PlotFormat format = PlotFormat::svg;
    std::string title; // only letters, digits, spaces and , . : ( ) - = / are kept
};

// Takes the plot; runs gnuplot in a private temporary directory on copies with fixed
// names, so that no path or text from the command line ever becomes gnuplot code, then
// copies the picture to out_path. Throws std::runtime_error saying what to do when
// gnuplot is missing or fails.
void draw_sweep_plot(const SweepPlot& plot);

} // namespace vek::host
