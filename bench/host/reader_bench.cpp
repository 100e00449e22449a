// Reading instance files: DIMACS text into the Challenge record, plain and gzip, set
// against a raw read of the same bytes and against zlib's own decompression of the same
// file, in one run. Every figure is in bytes of DIMACS text per second, so the four
// compare directly: the reader's plain rate against the raw read shows the parse's own
// cost, and the gzip rate against inflate plus the plain parse shows what the stream
// layer adds. The records come from the tool's own allocator (host_allocator.cpp), so
// that the figures are those of vek reading an instance, clause arrays and all.
// BM_ReadSmallFile reads a file of 100 variables (about 3.6 KB) in time per file: what
// a batch of small instances pays per instance, the reader's fixed costs included.
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/readers/input_stream.hpp"
#include "host/readers/instance_io.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// 200000 variables at density 4200: 840000 clauses, about 19 MB of text, large enough
// that the figures are the steady rate and small enough to stay in the page cache.
struct Files {
    fs::path dir;
    std::string plain, gzip;
    std::uint64_t text_bytes = 0;

    Files() {
        dir = fs::temp_directory_path() / ("vek-reader-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        plain = (dir / "f.cnf").string();
        gzip = (dir / "f.cnf.gz").string();
        const vek::satisfiability::Challenge c =
            vek::satisfiability::generate_instance(vek::satisfiability::Seed{}, {200000, 4200});
        {
            std::ofstream out(plain, std::ios::binary);
            vek::host::write_dimacs(out, c);
        }
        text_bytes = fs::file_size(plain);
        std::ifstream in(plain, std::ios::binary);
        gzFile out = gzopen(gzip.c_str(), "wb6");
        char block[1 << 16];
        while (in.read(block, sizeof block) || in.gcount() > 0) {
            gzwrite(out, block, static_cast<unsigned>(in.gcount()));
        }
        gzclose(out);
    }
    ~Files() { fs::remove_all(dir); }
};

// 100 variables at density 3000: 300 clauses.
struct SmallFile {
    fs::path dir;
    std::string path;

    SmallFile() {
        dir = fs::temp_directory_path() / ("vek-reader-bench-small-" + std::to_string(getpid()));
        fs::create_directories(dir);
        path = (dir / "small.cnf").string();
        std::ofstream out(path, std::ios::binary);
        vek::host::write_dimacs(
            out, vek::satisfiability::generate_instance(vek::satisfiability::Seed{}, {100, 3000}));
    }
    ~SmallFile() { fs::remove_all(dir); }
};

const SmallFile& small_file() {
    static const SmallFile f;
    return f;
}

const Files& files() {
    static const Files f;
    return f;
}

void count(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(files().text_bytes));
}

void BM_RawRead(benchmark::State& state) {
    const auto block = std::make_unique<char[]>(1 << 20);
    for (auto _ : state) {
        vek::host::InputStream in(files().plain);
        std::uint64_t total = 0;
        for (std::size_t n; (n = in.read(block.get(), 1 << 20)) != 0;) {
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    count(state);
}

void BM_ReadPlain(benchmark::State& state) {
    for (auto _ : state) {
        const vek::satisfiability::Challenge c = vek::host::read_instance_file(files().plain);
        benchmark::DoNotOptimize(c.clauses.size());
    }
    count(state);
}

void BM_ZlibInflate(benchmark::State& state) {
    const auto block = std::make_unique<char[]>(1 << 20);
    for (auto _ : state) {
        gzFile in = gzopen(files().gzip.c_str(), "rb");
        gzbuffer(in, 1 << 20);
        std::uint64_t total = 0;
        for (int n; (n = gzread(in, block.get(), 1 << 20)) > 0;) {
            total += static_cast<std::uint64_t>(n);
        }
        gzclose(in);
        benchmark::DoNotOptimize(total);
    }
    count(state);
}

void BM_ReadGzip(benchmark::State& state) {
    for (auto _ : state) {
        const vek::satisfiability::Challenge c = vek::host::read_instance_file(files().gzip);
        benchmark::DoNotOptimize(c.clauses.size());
    }
    count(state);
}

void BM_ReadSmallFile(benchmark::State& state) {
    for (auto _ : state) {
        const vek::satisfiability::Challenge c = vek::host::read_instance_file(small_file().path);
        benchmark::DoNotOptimize(c.clauses.size());
    }
}

// The files are written before the first measurement starts.
const Files& prepared = files();
const SmallFile& prepared_small = small_file();

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSmallFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
