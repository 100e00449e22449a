// The one way the tool draws a picture: gnuplot on a script and its data files in a
// private temporary directory, with the picture's format, terminal and safe label text.
// Each command's plots build their script and call render_gnuplot.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vek::host {

enum class PlotFormat { svg, png };

// Takes the output path; returns the format its extension names (.svg or .png, any
// case). Throws InputError for any other extension.
PlotFormat plot_format_for(const std::string& path);

// Takes a text for a title, label or key; returns it with only letters, digits, spaces
// and , . : ( ) - = / ^ _ kept, so that no text from the command line becomes gnuplot code.
std::string plot_safe_text(const std::string& text);

// Takes the format and the picture's file name; returns gnuplot's terminal and output
// lines (white background, plain text: ^ and _ show as they are).
std::string gnuplot_terminal(PlotFormat format, const std::string& output_name);

// Takes a gnuplot script, the data files it reads (name and contents, written beside it),
// the picture's name that the script writes, the path to write the picture to (as an
// OutputFile: a device or named pipe in place, a regular file renamed over) and the
// command's inputs, which it may not be. Runs gnuplot in a private temporary directory,
// so that no path from the command line ever becomes gnuplot code. Throws RunFailure
// saying what to do when gnuplot is missing or fails, or the picture cannot be written,
// and InputError when the path is refused.
void render_gnuplot(const std::string& script,
                    const std::vector<std::pair<std::string, std::string>>& data_files,
                    const std::string& output_name, const std::string& out_path,
                    const std::vector<std::string>& inputs = {});

} // namespace vek::host
