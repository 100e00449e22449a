/*
 * Draws a sweep as a picture by writing a gnuplot script and running gnuplot as a child process.
 * draw_sweep_plot makes a fresh temporary directory, puts the CSV and the script there, waits for
 * gnuplot and only then copies the result to the caller's path. The script and the child use bare
 * file names, so the child has to start inside that directory. Its removal comes last, after a
 * failed run's messages have been read into the exception.
 */
#include "host/plot.hpp"

#include "host/instance_io.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vek::host {

namespace fs = std::filesystem;

namespace {

// The title lands inside a double-quoted gnuplot string, where a quote would end it and a
// backslash or backquote has a meaning, so those and line breaks are dropped: a"b becomes ab.
std::string safe_title(const std::string& title) {
    std::string kept;
    for (char c : title) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr(" ,.:()-=/", c)) {
            kept += c;
        }
    }
    return kept;
}

// Whether any density has a positive median fuel (column 5): a plug-in built without the
// accounting charges nothing, and a log-scale axis of zeros cannot be drawn.
bool any_fuel_charged(const std::string& csv_path) {
    std::ifstream in(csv_path);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        // The empty body leaves the fifth field in `field`: 3000,20,15,0.75,812 gives 812. An
        // empty median counts as no fuel.
        for (int column = 0; column < 5 && std::getline(fields, field, ','); ++column) {
        }
        if (!field.empty() && std::strtod(field.c_str(), nullptr) > 0) {
            return true;
        }
    }
    return false;
}

std::string gnuplot_script(const SweepPlot& plot, const std::string& output_name) {
    const bool fuel = any_fuel_charged(plot.csv_path);
    std::ostringstream s;
    if (plot.format == PlotFormat::svg) {
        s << "set terminal svg size 960,600 dynamic noenhanced font 'Sans,13' background "
             "rgb 'white'\n";
    } else {
        s << "set terminal pngcairo size 1200,750 noenhanced font 'Sans,12' background "
             "rgb 'white'\n";
    }
    s << "set output '" << output_name << "'\n"
      << "set datafile separator ','\n"
      << "set datafile missing ''\n"
      << "set title \"" << safe_title(plot.title) << "\"\n"
      << "set xlabel 'clause density (clauses per 1000 variables)'\n"
      << "set ylabel 'solved (% of instances)'\n"
      << "set yrange [0:105]\n"
      << "set ytics nomirror\n"
      << "set grid xtics ytics\n"
      << "set key outside top center horizontal\n";
    if (!fuel) {
        s << "plot 'data.csv' skip 1 using 1:($4*100) axes x1y1 with linespoints lw 2 pt 7 "
             "title 'solved fraction (no fuel charged: plug-in without accounting)'\n";
        return s.str();
    }
    // The second axis is logarithmic, so a zero median is turned into 1/0, which gnuplot treats as
    // undefined and leaves out. Column 4 is a fraction: 0.75 is drawn at 75.
    s << "set y2label 'median fuel used (fuel units, log scale)'\n"
      << "set logscale y2\n" // fuel spans orders of magnitude across the transition
      << "set y2tics\n"
      << "set format y2 '%.0s%c'\n"
      << "plot 'data.csv' skip 1 using 1:($4*100) axes x1y1 with linespoints lw 2 pt 7 "
         "title 'solved fraction (left axis)', \\\n"
      << "     'data.csv' skip 1 using 1:($5 > 0 ? $5 : 1/0) axes x1y2 with linespoints lw 2 "
         "pt 5 dt 2 title 'median fuel used (right axis)'\n";
    return s.str();
}

// Runs gnuplot on the script in `dir`; its messages go to dir/gnuplot.log.
void run_gnuplot(const fs::path& dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added: the directory change comes
    // first so that gnuplot.log and plot.gp resolve there, and stdout is opened before stderr is
    // made a copy of it.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "gnuplot.log",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    char program[] = "gnuplot";
    char script[] = "plot.gp";
    char* argv[] = {program, script, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error(
            std::string("cannot run gnuplot: ") + std::strerror(rc) +
            "; install it (Debian package gnuplot-nox, see tools/install-deps)");
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so the wait is repeated until it
    // is reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream log(dir / "gnuplot.log");
        std::stringstream text;
        text << log.rdbuf();
        // A spawn that fails only after the child exists shows up as exit status 127, so a missing
        // program can be reported here as well as above.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            throw std::runtime_error("cannot run gnuplot: it is not installed; install the "
                                     "Debian package gnuplot-nox (see tools/install-deps)");
        }
        throw std::runtime_error("gnuplot failed: " + text.str());
    }
}

} // namespace

PlotFormat plot_format_for(const std::string& path) {
    // Only the last extension counts, so a.tar.PNG is png; a file named just .svg has no extension
    // to std::filesystem and is refused.
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".svg") {
        return PlotFormat::svg;
    }
    if (ext == ".png") {
        return PlotFormat::png;
    }
    throw InputError("the plot file " + path + " must end in .svg or .png");
}

void draw_sweep_plot(const SweepPlot& plot) {
    std::string pattern = (fs::temp_directory_path() / "vek-plot-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(std::string("cannot create a temporary directory: ") +
                                 std::strerror(errno));
    }
    const fs::path dir = pattern;
    const std::string output_name = plot.format == PlotFormat::svg ? "plot.svg" : "plot.png";
    try {
        fs::copy_file(plot.csv_path, dir / "data.csv");
        // The temporary stream closes at the end of this statement, so the script is written out
        // before gnuplot starts.
        std::ofstream(dir / "plot.gp") << gnuplot_script(plot, output_name);
        run_gnuplot(dir);
        fs::copy_file(dir / output_name, plot.out_path, fs::copy_options::overwrite_existing);
    } catch (...) {
        std::error_code ignored;
        // The error_code overload reports file errors without throwing, so a failed clean-up
        // cannot replace the exception being passed on.
        fs::remove_all(dir, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace vek::host
