// Runs the functions of loop_folds.ll built as a profiling build (vek-accounting<profile>)
// with the profiling runtime (runtime/profile.cpp), and checks after every call that the
// fuel its counters account for (each site's count times its fuel, over every context)
// is the fuel its flushes wrote; then the same from four threads at once, whose totals
// must agree as well, each thread with a tree of its own.
#include "runtime/profile_area.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

using vek::profile::AreaHeader;
using vek::profile::ContextNode;

extern "C" {
__thread std::int64_t __thread_local_fuel_used;
__thread std::uint64_t __thread_local_runtime_signature;
extern AreaHeader* __vek_profile_area;

std::atomic<std::int64_t> flushed_fuel{0};
void __commit_tls() {
    flushed_fuel += __thread_local_fuel_used;
    __thread_local_fuel_used = 0;
    __thread_local_runtime_signature = 0;
}

thread_local std::uint64_t visited = 0;
void visit(std::int64_t i) {
    visited += static_cast<std::uint64_t>(i);
}

std::int64_t first_zero(std::int64_t* p, std::int64_t n);
std::int64_t sum_to_zero(std::int64_t* p, std::int64_t n);
std::int64_t count_zeros(std::int64_t* p, std::int64_t n);
std::int64_t count_until_negative(std::int64_t* p, std::int64_t n);
std::int64_t two_scans(std::int64_t* p, std::int64_t n);
std::int64_t triangle(std::int64_t n);
std::int64_t classify(std::int64_t* p, std::int64_t n);
void visit_all(std::int64_t n);
}

namespace {

// The fuel the counters account for below `node` and its siblings, and the nodes seen.
std::int64_t accounted(const ContextNode* node, std::size_t& nodes) {
    std::int64_t sum = 0;
    for (; node != nullptr; node = node->next_sibling) {
        ++nodes;
        for (std::uint64_t s = 0; s < node->function->site_count; ++s) {
            sum += static_cast<std::int64_t>(node->counts[s]) * node->function->sites[s].fuel;
        }
        sum += accounted(node->first_child, nodes);
    }
    return sum;
}

std::int64_t accounted(std::size_t& nodes) {
    nodes = 0;
    return accounted(__vek_profile_area->roots, nodes);
}

std::vector<std::uint64_t> area_words(std::size_t(1) << 20);

void reset_area() {
    std::fill(area_words.begin(), area_words.end(), 0);
    auto* area = reinterpret_cast<AreaHeader*>(area_words.data());
    area->magic = vek::profile::area_magic;
    area->capacity = area_words.size() * sizeof(std::uint64_t);
    area->used = sizeof(AreaHeader);
    __vek_profile_area = area;
}

// Every function on inputs that take each of their branches; `check` runs after each call.
template <typename Check>
void run_all(std::uint64_t state, const Check& check) {
    constexpr std::int64_t values[] = {0, 1, 2, 9, -1, 5, 7, 3};
    for (std::int64_t n = 1; n <= 12; ++n) {
        for (unsigned pattern = 0; pattern < 48; ++pattern) {
            std::vector<std::int64_t> input(static_cast<std::size_t>(n));
            for (std::int64_t& value : input) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const unsigned pick = static_cast<unsigned>(state >> 59);
                value = pick < 8 ? values[pick] : 5;
            }
            first_zero(input.data(), n);
            check("first_zero");
            sum_to_zero(input.data(), n);
            check("sum_to_zero");
            count_zeros(input.data(), n);
            check("count_zeros");
            two_scans(input.data(), n);
            check("two_scans");
            classify(input.data(), n);
            check("classify");
            count_until_negative(input.data(), n);
            check("count_until_negative");
        }
        triangle(n);
        check("triangle");
        visit_all(n);
        check("visit_all");
    }
}

} // namespace

int main() {
    reset_area();
    std::size_t calls = 0;
    std::size_t nodes = 0;
    bool agree = true;
    run_all(0x9e3779b97f4a7c15ULL, [&](const char* name) {
        ++calls;
        const std::int64_t counted = accounted(nodes);
        if (counted != flushed_fuel && agree) {
            std::printf("after %s (call %zu): the counters account for %lld fuel, the flushes "
                        "wrote %lld\n",
                        name, calls, static_cast<long long>(counted),
                        static_cast<long long>(flushed_fuel.load()));
            agree = false;
        }
    });
    if (!agree || calls < 1000 || nodes != 8) {
        std::printf("one thread: %zu calls, %zu contexts\n", calls, nodes);
        return 1;
    }

    reset_area();
    flushed_fuel = 0;
    std::vector<std::thread> threads;
    for (std::uint64_t t = 0; t < 4; ++t) {
        threads.emplace_back([t] { run_all(t * 977 + 1, [](const char*) {}); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::int64_t counted = accounted(nodes);
    if (counted != flushed_fuel || nodes != 4 * 8 || __vek_profile_area->lost_contexts != 0) {
        std::printf("four threads: the counters account for %lld fuel in %zu contexts, the "
                    "flushes wrote %lld\n",
                    static_cast<long long>(counted), nodes,
                    static_cast<long long>(flushed_fuel.load()));
        return 1;
    }
    std::printf("%zu calls agree, and four threads' %lld fuel in %zu contexts\n", calls,
                static_cast<long long>(counted), nodes);
    return 0;
}
