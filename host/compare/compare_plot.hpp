// The two standard pictures of a comparison, drawn with gnuplot: the cactus plot
// (instances solved against the fuel used, one line per plug-in) and the log-log scatter
// of A's fuel against B's on equal axes, with the diagonal and the 2x lines, runs that did not
// solve censored on the frame, and a marker of their own for instances only one side solved.
#pragma once

#include "host/compare/compare_record.hpp"
#include "host/plot/plot.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vek::host {

// A gnuplot script and the data files it reads (name, contents).
struct PlotScript {
    std::string script;
    std::vector<std::pair<std::string, std::string>> data_files;
};

// Takes the records, the picture's format and its file name; returns the cactus plot.
PlotScript cactus_script(const std::vector<CompareRecord>& records, PlotFormat format,
                         const std::string& output_name);

// The value at which a run that did not solve is drawn on the scatter's frame: the
// smaller of the fuel budget and twice the largest fuel any run used (a budget of 2^63 - 1
// would squeeze every measurement into a corner). At least 1.
double scatter_frame(const std::vector<CompareRecord>& records);

// Takes the records, the picture's format and its file name; returns the scatter plot.
PlotScript scatter_script(const std::vector<CompareRecord>& records, PlotFormat format,
                          const std::string& output_name);

// Draws cactus and scatter, each as .svg, .pdf and .png, into the directory. Throws
// RunFailure as render_gnuplot does.
void draw_compare_plots(const std::vector<CompareRecord>& records, const std::string& out_dir);

} // namespace vek::host
