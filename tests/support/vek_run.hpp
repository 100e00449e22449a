// Running the built vek tool from a test, in the two ways the tests need, both through the
// one process runner: as a user types it in a shell (for command lines with environment
// assignments, ulimits or redirections), and as a program started directly with its
// arguments as words (for tests that signal it or read its two outputs apart).
#pragma once

#include "tests/support/process.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace vek::test {

// Takes the argument text (paths the test made itself, no user input) and optional shell
// text put before the command (environment assignments, or commands such as a ulimit
// ended by ';'); runs the built vek with them through the shell. Standard error is joined
// to standard output in `out`.
inline ProcessRun vek(const std::string& arguments, const std::string& environment = "") {
    return run_shell(environment + " " + std::string(VEK_TOOL) + " " + arguments);
}

// Takes a folder, vek's arguments and extra environment variables; starts the built vek in
// that folder without a shell. The test's own SLURM_* variables are left out, so that a
// test run inside a cluster job does not pick a shard.
inline StartedProcess start_vek(const std::filesystem::path& dir,
                                const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> words = {VEK_TOOL};
    words.insert(words.end(), args.begin(), args.end());
    ProcessOptions options;
    options.dir = dir;
    options.environment.emplace();
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SLURM_", 0) != 0) {
            options.environment->push_back(entry);
        }
    }
    for (const auto& [key, value] : env) {
        options.environment->push_back(std::string(key).append("=").append(value));
    }
    return start_program(words, options);
}

// Runs vek with `args` in `dir` and waits for it.
inline ProcessRun run_vek(const std::filesystem::path& dir, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}) {
    StartedProcess started = start_vek(dir, args, env);
    return wait_process(started);
}

} // namespace vek::test
