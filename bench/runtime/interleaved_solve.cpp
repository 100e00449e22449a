// The accounting's cost as one interleaved run: whole solves of generated instances at
// density 4200 through several plug-ins, taken in turn (one solve of each, then the next
// repetition, the order rotating), so that a change of machine load falls on every
// plug-in alike. The first plug-in is the reference (the plain build); for each size the
// program prints every plug-in's median flips per second and the median, least and
// greatest over the repetitions of its flips-per-second ratio to the reference's solve of
// the same round. The plug-ins bind the tool's own allocator, linked in here: its slots
// for small blocks and its huge-page mappings for the large arrays, the pages a vek solve
// child gives them.
//
//   interleaved_solve [--repetitions R] [--variables N]... PLUGIN...
//
// Pin it to one core (taskset -c N) for steady figures. Every plug-in takes exactly the
// steps of the solver linked into this program, which counts them once per size. Solves
// are timed in the thread's CPU time, not wall time.
#include "algorithms/src/satisfiability/kelvane/driver.hpp"
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/prepare.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "host/core/plugin.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vek::satisfiability::Challenge;

constexpr std::uint32_t density = 4200;

struct Options {
    unsigned repetitions = 5;
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> plugins;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "interleaved_solve: %s\n"
                 "usage: interleaved_solve [--repetitions R] [--variables N]... PLAIN PLUGIN...\n"
                 "  the first plug-in is the reference; sizes default to 10000 100000 1000000\n",
                 why);
    std::exit(2);
}

std::uint64_t positive_number(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || value == 0) {
        usage("a count must be a positive decimal number");
    }
    return value;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--repetitions" || arg == "--variables") && i + 1 < argc) {
            const std::uint64_t value = positive_number(argv[++i]);
            if (arg == "--repetitions") {
                options.repetitions = static_cast<unsigned>(value);
            } else {
                options.sizes.push_back(value);
            }
        } else if (arg.starts_with("--")) {
            usage("unknown option or missing value");
        } else {
            options.plugins.emplace_back(arg);
        }
    }
    if (options.plugins.size() < 2) {
        usage("give the reference plug-in and at least one other");
    }
    if (options.sizes.empty()) {
        options.sizes = {10'000, 100'000, 1'000'000};
    }
    return options;
}

std::uint64_t steps_of_solve(const Challenge& challenge, std::uint64_t num_variables) {
    std::uint64_t flips = 0;
    vek::kelvane::prepare_search(challenge, [&](auto& state, double ratio) {
        flips =
            vek::kelvane::run_search(state, vek::kelvane::max_flips(ratio, num_variables)).flips;
    });
    return flips;
}

// The CPU time of the calling thread: on a shared machine a pinned process still waits
// for its core now and then, and wall time would count those waits against whichever
// plug-in happened to be running.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds_of_solve(const vek::host::Plugin& plugin, const Challenge& challenge) {
    *plugin.counters().fuel_remaining = INT64_MAX;
    const double start = thread_seconds();
    const vek::host::CallResult result =
        vek::host::call_entry_point(plugin, challenge, std::nullopt);
    const double seconds = thread_seconds() - start;
    if (result.error) {
        std::fprintf(stderr, "interleaved_solve: %s failed: %s\n", plugin.path().c_str(),
                     result.error->c_str());
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int run(const Options& options) {
    std::vector<std::unique_ptr<vek::host::Plugin>> plugins;
    for (const std::string& path : options.plugins) {
        plugins.push_back(std::make_unique<vek::host::Plugin>(path));
    }
    const std::size_t count = plugins.size();
    std::printf("%-9s %-48s %14s %8s %17s\n", "variables", "plug-in", "flips/s (med)", "ratio",
                "ratio range");
    for (const std::uint64_t n : options.sizes) {
        vek::satisfiability::Seed seed{};
        seed[0] = 42;
        const Challenge challenge = vek::satisfiability::generate_instance(seed, {n, density});
        const auto flips = static_cast<double>(steps_of_solve(challenge, n));
        // rate[p][r]: flips per second of plug-in p in repetition r.
        std::vector<std::vector<double>> rate(count);
        for (unsigned r = 0; r < options.repetitions; ++r) {
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t p = (r + k) % count;
                rate[p].push_back(flips / seconds_of_solve(*plugins[p], challenge));
            }
        }
        for (std::size_t p = 0; p < count; ++p) {
            std::vector<double> ratios;
            for (unsigned r = 0; r < options.repetitions; ++r) {
                ratios.push_back(rate[p][r] / rate[0][r]);
            }
            const auto [least, greatest] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("%-9llu %-48s %14.0f %8.3f %8.3f-%-8.3f\n",
                        static_cast<unsigned long long>(n), options.plugins[p].c_str(),
                        median(rate[p]), median(ratios), *least, *greatest);
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "interleaved_solve: %s\n", e.what());
        return 1;
    }
}
