// Drawing the picture of a sweep with gnuplot: solved fraction with its 95% Wilson
// interval, median fuel where it is a measurement, and the runs censored by the fuel
// budget, against the clause ratio or density.
#pragma once

#include "host/plot/plot.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vek::host {

// The x axis: clauses per variable (density / 1000), or clauses per 1000 variables.
enum class SweepAxis { ratio, density };

// What the sweep plot shows: the CSV written by the sweep (the columns of SweepColumn),
// one header line first, the rows of each plug-in together.
struct SweepPlot {
    std::string csv_path;
    std::string out_path;
    PlotFormat format = PlotFormat::svg;
    SweepAxis x_axis = SweepAxis::ratio;
    std::string title; // see plot_safe_text
    // The files the picture may not be written over: the data and the results.
    std::vector<std::string> inputs;
};

// Takes the plot and the picture's file name; returns the gnuplot script that draws it
// from the files of sweep_data_files (it reads csv_path to leave out series that have no
// point: gnuplot refuses to draw those). Each value of the plugin column is one series:
// its solved fraction and its median fuel, one key entry each, named after the plug-in
// when there are several.
std::string sweep_gnuplot_script(const SweepPlot& plot, const std::string& output_name);

// Takes the plot; returns the data files its script reads, name and contents: "data.csv"
// (a copy of csv_path) and, with several plug-ins, "series-N.csv" holding the header and
// the rows of the N-th. Throws RunFailure when csv_path cannot be read.
std::vector<std::pair<std::string, std::string>> sweep_data_files(const SweepPlot& plot);

// Takes the plot; runs gnuplot in a private temporary directory on copies with fixed
// names, so that no path or text from the command line ever becomes gnuplot code, then
// copies the picture to out_path. Throws RunFailure saying what to do when
// gnuplot is missing or fails, or the picture cannot be written.
void draw_sweep_plot(const SweepPlot& plot);

} // namespace vek::host
