// Running the built vek binary from a test: arguments as a vector (no shell), extra
// environment variables, standard output and error captured through files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vek::test {

struct VekRun {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts vek with `args` in `dir`; returns its pid. Output goes to dir/vek.out, dir/vek.err.
inline pid_t start_vek(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> words = {VEK_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_words;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SLURM_", 0) != 0) { // the test's own job must not pick the shard
            env_words.push_back(entry);
        }
    }
    for (const auto& [key, value] : env) {
        env_words.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& w : env_words) {
        envp.push_back(w.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "vek.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "vek.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    posix_spawn(&pid, VEK_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline VekRun wait_vek(const std::filesystem::path& dir, pid_t pid) {
    VekRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(dir / "vek.out");
    run.err = slurp(dir / "vek.err");
    return run;
}

// Runs vek with `args` in `dir` and waits for it.
inline VekRun run_vek(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}) {
    return wait_vek(dir, start_vek(dir, args, env));
}

} // namespace vek::test
