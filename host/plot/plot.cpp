/*
 * Runs gnuplot as a child process in a fresh temporary directory and copies the picture it makes
 * to the requested path. render_gnuplot writes the data files and the script there, run_gnuplot
 * starts the child and waits for it, and the finished bytes are read back before the output path
 * is written. The directory is removed on success and on failure alike. The other functions supply
 * pieces of a script: the format, the terminal lines and filtered label text.
 */
#include "host/plot/plot.hpp"

#include "host/core/output_file.hpp"
#include "host/core/process.hpp"
#include "host/errors/errors.hpp"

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

extern char** environ;

namespace vek::host {

namespace fs = std::filesystem;

std::string plot_safe_text(const std::string& text) {
    std::string kept;
    for (char c : text) {
        // Quotes, backslashes, backticks and newlines are not in the list, so the result can stand
        // inside a quoted gnuplot string without ending it.
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr(" ,.:()-=/^_", c)) {
            kept += c;
        }
    }
    return kept;
}

std::string gnuplot_terminal(PlotFormat format, const std::string& output_name) {
    std::string s = format == PlotFormat::svg
                        ? "set terminal svg size 960,600 dynamic noenhanced font 'Sans,13' "
                          "background rgb 'white'\n"
                        : "set terminal pngcairo size 1200,750 noenhanced font 'Sans,12' "
                          "background rgb 'white'\n";
    // The name goes between single quotes as it is, so it must hold no quote or newline; it has to
    // match the output_name given to render_gnuplot, which looks for that file.
    return s + "set output '" + output_name + "'\n";
}

namespace {

// Runs gnuplot on the script in `dir`; its messages go to dir/gnuplot.log.
void run_gnuplot(const fs::path& dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added. Changing directory first makes gnuplot.log
    // and plot.gp resolve inside dir, and the parent's own working directory stays as it was.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "gnuplot.log",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open above, so that stderr joins stdout in the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    char program[] = "gnuplot";
    char script[] = "plot.gp";
    char* argv[] = {program, script, nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, which is why strerror takes rc and not errno.
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw RunFailure(std::string("cannot run gnuplot: ") + std::strerror(rc) +
                         "; install it (Debian package gnuplot-nox, see tools/install-deps)");
    }
    const int status = wait_for(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream log(dir / "gnuplot.log");
        std::stringstream text;
        text << log.rdbuf();
        // Status 127 is the usual sign that a child could not execute its program, so it gets the
        // installation advice instead of the log's text.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            throw RunFailure("cannot run gnuplot: it is not installed; install the "
                             "Debian package gnuplot-nox (see tools/install-deps)");
        }
        throw RunFailure("gnuplot failed: " + text.str());
    }
}

} // namespace

PlotFormat plot_format_for(const std::string& path) {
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

void render_gnuplot(const std::string& script,
                    const std::vector<std::pair<std::string, std::string>>& data_files,
                    const std::string& output_name, const std::string& out_path,
                    const std::vector<std::string>& inputs) {
    std::string pattern = (fs::temp_directory_path() / "vek-plot-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw RunFailure(std::string("cannot create a temporary directory: ") +
                         std::strerror(errno));
    }
    const fs::path dir = pattern;
    try {
        for (const auto& [name, contents] : data_files) {
            // The temporary stream closes at the end of the statement, so the contents are flushed
            // before gnuplot starts.
            std::ofstream(dir / name) << contents;
        }
        std::ofstream(dir / "plot.gp") << script;
        run_gnuplot(dir);
        std::ifstream picture(dir / output_name, std::ios::binary);
        std::ostringstream bytes;
        bytes << picture.rdbuf();
        if (!picture) {
            throw RunFailure("gnuplot made no picture " + output_name + " for " + out_path);
        }
        write_output_file(out_path, {"the plot", false, true, inputs}, bytes.str());
    } catch (const fs::filesystem_error& e) {
        // The error_code form of remove_all does not throw on file system errors, so a failed
        // cleanup does not hide the failure being reported.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        throw RunFailure("cannot write the plot " + out_path + ": " + e.code().message() +
                         " (check the path and free space)");
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace vek::host
