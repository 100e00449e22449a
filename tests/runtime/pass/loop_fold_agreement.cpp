// Runs the functions of loop_folds.ll, built by the accounting pass with or without its
// loop folds, on many inputs, and prints each call's result with the fuel and signature
// its flush wrote. The two builds must print the same lines.
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
__thread std::int64_t __thread_local_fuel_used;
__thread std::uint64_t __thread_local_runtime_signature;

// The flush: what the instrumented code wrote since the last one.
std::int64_t flushed_fuel = 0;
std::uint64_t flushed_signature = 0;
void __commit_tls() {
    flushed_fuel += __thread_local_fuel_used;
    __thread_local_fuel_used = 0;
    flushed_signature ^= __thread_local_runtime_signature;
    __thread_local_runtime_signature = 0;
}

std::uint64_t visited = 0;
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

// Prints one call's result and what its flush wrote, then clears them.
void report(const char* name, std::int64_t n, unsigned pattern, std::int64_t result) {
    std::printf("%s n=%lld pattern=%u result=%lld fuel=%lld signature=%llu\n", name,
                static_cast<long long>(n), pattern, static_cast<long long>(result),
                static_cast<long long>(flushed_fuel),
                static_cast<unsigned long long>(flushed_signature));
    flushed_fuel = 0;
    flushed_signature = 0;
}

} // namespace

int main() {
    // Values that take every branch of the functions: zeros, negatives, the switch's cases.
    constexpr std::int64_t values[] = {0, 1, 2, 9, -1, 5, 7, 3};
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (std::int64_t n = 1; n <= 12; ++n) {
        for (unsigned pattern = 0; pattern < 48; ++pattern) {
            std::vector<std::int64_t> input(static_cast<std::size_t>(n));
            for (std::int64_t& value : input) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                // Mostly the common value 5, so that loops run long before an exit.
                const unsigned pick = static_cast<unsigned>(state >> 59);
                value = pick < 8 ? values[pick] : 5;
            }
            std::vector<std::int64_t> copy = input;
            report("first_zero", n, pattern, first_zero(copy.data(), n));
            report("sum_to_zero", n, pattern, sum_to_zero(copy.data(), n));
            report("count_zeros", n, pattern, count_zeros(copy.data(), n));
            report("two_scans", n, pattern, two_scans(copy.data(), n));
            report("classify", n, pattern, classify(copy.data(), n));
            report("count_until_negative", n, pattern, count_until_negative(copy.data(), n));
        }
        report("triangle", n, 0, triangle(n));
        visit_all(n);
        report("visit_all", n, 0, static_cast<std::int64_t>(visited));
    }
    return 0;
}
