// The streaming merge of `vek summarize DIR` over 10^6 result records (the goal: under
// 5 s and 200 MB as a whole process). The set-up writes the records once, in four shard
// files of a temporary folder, as record lines that vek itself writes: generated
// instances of four families, a few files, every outcome, every field a batch writes. Measured:
// reading one record line in full (ResultRecord::from_json) and for a summary (SummaryLineReader,
// what the merge reads each line with), the merge in this process (ResultsMerge over the folder),
// and `vek summarize DIR` as a process.
#include "host/batch/results_merge.hpp"
#include "host/batch/results_record.hpp"
#include "host/readers/instance_io.hpp"

#include <benchmark/benchmark.h>

#include <boost/json/serialize.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vek::host::ResultRecord;

constexpr std::size_t total_records = 1'000'000;
constexpr std::size_t shards = 4;

ResultRecord synthetic_record(std::size_t i) {
    ResultRecord r;
    if (i % 1000 == 999) {
        r.file = "instances/hand-made-" + std::to_string(i % 7) + ".cnf";
        r.seed = vek::satisfiability::seed_hex(vek::satisfiability::seed_of_index(i));
        r.seed_given = true;
        r.variables = 500;
        r.clauses = 2130;
    } else {
        r.index = i;
        r.seed = vek::satisfiability::seed_hex(vek::satisfiability::seed_of_index(i));
        r.variables = 100 + 100 * (i % 4);
        r.density = 4260;
        r.clauses = *r.variables * 4260 / 1000;
    }
    r.fuel_budget = 100'000'000;
    r.hyperparameters = std::optional<std::string>();
    r.timeout_seconds = std::optional<double>();
    r.memory_limit_bytes = std::optional<std::uint64_t>(4'294'967'296);
    r.memory_limit_default = true;
    static const char* const outcomes[] = {"solved", "solved", "fuel-exhausted", "timed-out",
                                           "crashed"};
    r.outcome = outcomes[i % 5];
    r.fuel_used = static_cast<std::int64_t>(i * 7919 % 100'000'000);
    r.signature = i * 0x9e3779b97f4a7c15ull;
    r.memory_current = 0;
    r.memory_total = static_cast<std::int64_t>(40000 + i % 977);
    r.memory_peak = static_cast<std::int64_t>(30000 + i % 631);
    r.wall_seconds = 0.001 * static_cast<double>(i % 4999) + 1e-6;
    r.user_seconds = 0.0009 * static_cast<double>(i % 4999) + 1e-6;
    r.system_seconds = 0.0001 * static_cast<double>(i % 97);
    r.peak_rss_bytes = 3'400'000 + i % 65536 * 4096;
    r.reports = 1 + i % 3;
    if (r.outcome == "crashed") {
        r.signal = 11;
        r.error = "killed by signal 11 (SIGSEGV)";
    }
    r.vek_version = "0.1.0";
    r.plugin = "/opt/vek/lib/libkelvane.so";
    r.plugin_sha256 = "4a9eb1076b309277f3eedbae2f4b6fb8a4bfca09d02ca3b65d57c4015e9fe771";
    r.host = "node" + std::to_string(i % shards);
    r.cpu_model = "AMD EPYC 7763 64-Core Processor";
    r.cpus = 128;
    r.kernel = "6.1.0-18-amd64";
    return r;
}

// The folder of shard files, written on first use and removed at exit; or, when
// VEK_MERGE_BENCH_DIR names a folder, written there and kept (for timing vek summarize
// by hand, e.g. under /usr/bin/time -v).
const fs::path& records_folder() {
    static const fs::path dir = [] {
        const char* kept = std::getenv("VEK_MERGE_BENCH_DIR");
        fs::path d =
            kept != nullptr && *kept != '\0'
                ? fs::path(kept)
                : fs::temp_directory_path() / ("vek-merge-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::vector<std::ofstream> out;
        for (std::size_t s = 1; s <= shards; ++s) {
            out.emplace_back(d / ("shard-" + std::to_string(s) + ".jsonl"));
        }
        for (std::size_t i = 0; i < total_records; ++i) {
            out[i % shards] << boost::json::serialize(synthetic_record(i).to_json()) << '\n';
        }
        if (kept == nullptr || *kept == '\0') {
            std::atexit([] { fs::remove_all(records_folder()); });
        }
        return d;
    }();
    return dir;
}

void BM_RecordFromJson(benchmark::State& state) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 1000; ++i) {
        lines.push_back(boost::json::serialize(synthetic_record(i).to_json()));
    }
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ResultRecord::from_json(lines[n++ % lines.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RecordFromJson);

// The same lines through the merge's reader, which keeps only what a summary uses.
void BM_SummaryLineRead(benchmark::State& state) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 1000; ++i) {
        lines.push_back(boost::json::serialize(synthetic_record(i).to_json()));
    }
    vek::host::SummaryLineReader reader;
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.read(lines[n++ % lines.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_SummaryLineRead);

void BM_MergeInProcess(benchmark::State& state) {
    const fs::path& dir = records_folder();
    for (auto _ : state) {
        vek::host::ResultsMerge merge;
        for (std::size_t s = 1; s <= shards; ++s) {
            std::ifstream in(dir / ("shard-" + std::to_string(s) + ".jsonl"));
            merge.add_stream(in);
        }
        benchmark::DoNotOptimize(merge.finish());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total_records));
}
BENCHMARK(BM_MergeInProcess)->Unit(benchmark::kMillisecond)->Iterations(2);

// `vek summarize DIR` as a user runs it; reports the child's peak resident size too.
void BM_SummarizeProcess(benchmark::State& state) {
    const std::string command =
        std::string(VEK_BINARY) + " summarize " + records_folder().string() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vek summarize failed");
            return;
        }
    }
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    state.counters["peak_MB"] = static_cast<double>(r.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SummarizeProcess)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
