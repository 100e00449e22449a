// Host overhead per instance of `vek batch`: process start, plug-in use, generation of a
// tiny instance, verification and one result line, measured as a batch of 1000 instances
// of 5 variables. The solve itself is a few thousand fuel units, so nearly all the time
// is the host's. Reported per instance: wall time, and CPU time of vek and all its
// children together (the per-core cost, which is what the goal of 2 ms is about).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int instances = 1000;

// User and system time of every reaped descendant of this process so far.
double children_cpu_seconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

void BM_BatchOfTinyInstances(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vek-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "r.jsonl").string();
    const std::string jobs = std::to_string(state.range(0));
    double cpu_seconds = 0;
    double wall_seconds = 0;
    for (auto _ : state) {
        std::filesystem::remove(out);
        std::vector<std::string> words = {
            VEK_BINARY, "batch",     "--plugin", VEK_PLUGIN_PATH, "-q",      "--variables",
            "5",        "--density", "1000",     "--fuel",        "1000000", "--seeds",
            "0..999",   "--jobs",    jobs,       "--out",         out};
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, VEK_BINARY, &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start vek");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        const double cpu_before = children_cpu_seconds();
        waitpid(pid, &status, 0);
        wall_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vek batch failed");
            break;
        }
        // vek's time, and that of the solves it reaped, counts once vek has been reaped.
        cpu_seconds += children_cpu_seconds() - cpu_before;
    }
    const double runs = static_cast<double>(state.iterations()) * instances;
    state.counters["wall_ms_per_instance"] = 1e3 * wall_seconds / runs;
    state.counters["cpu_ms_per_instance"] = 1e3 * cpu_seconds / runs;
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_BatchOfTinyInstances)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
