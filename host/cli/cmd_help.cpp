// `vek plugin-help`: loads the plug-in and calls its exported help, in a confined child
// as every solve does (the help and the library's load-time code are the plug-in's).
#include "host/cli/commands.hpp"
#include "host/core/confinement.hpp"
#include "host/core/plugin.hpp"
#include "host/core/plugin_location.hpp"
#include "host/core/process.hpp"
#include "host/errors/errors.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vek::host {

namespace {

// Takes the plug-in's path; prints its help from a confined child. Throws InputError
// with the loader's message when it cannot be loaded, RunFailure when no child can start
// or the child ends abnormally.
void print_plugin_help(const std::string& path) {
    Pipe problem;
    if (const std::string failure = open_pipe(problem); !failure.empty()) {
        throw RunFailure(failure);
    }
    protect_from_children();
    const pid_t pid = fork_child();
    if (pid < 0) {
        throw RunFailure(std::string("cannot start a child process: ") + std::strerror(errno));
    }
    if (pid == 0) {
        problem.read.reset();
        keep_only_standard_streams_and(problem.write.get());
        std::string text = confine_child();
        if (text.empty()) {
            try {
                const Plugin plugin(path);
                plugin.help();
                std::fflush(stdout);
                _exit(0);
            } catch (const std::exception& e) {
                text = e.what();
            }
        } else {
            text = "cannot confine the plug-in's process: " + text;
        }
        if (write(problem.write.get(), text.data(), text.size()) < 0) {
            _exit(3);
        }
        _exit(2);
    }
    problem.write.reset();
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(problem.read.get(), buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    const int status = wait_for(pid);
    if (!text.empty()) {
        throw InputError(text);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw RunFailure("the plug-in's help ended its process abnormally");
    }
}

} // namespace

void add_help_command(CLI::App& app) {
    auto* cmd = app.add_subcommand("plugin-help", "Print the plug-in's own help text");
    auto path = std::make_shared<std::string>(default_plugin_name);
    cmd->add_option("--plugin", *path, plugin_option_help)->capture_default_str();
    cmd->callback([path] { print_plugin_help(locate_plugin(*path)); });
}

} // namespace vek::host
