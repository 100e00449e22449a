// Pieces shared by the fuzz targets: a fatal check that libFuzzer reports as a crash
// with the input that caused it, and the check that an input left no block behind.
#pragma once

#include "tests/support/tracking_allocator.hpp"

#include <cstdio>
#include <cstdlib>

namespace vek::fuzz {

// Ends the run with a message; libFuzzer saves the input as a crash.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) {
        finding(what);
    }
}

// Every block of the host allocator was released exactly, with its size and alignment.
inline void check_allocator_clean() {
    const test::AllocatorReport report = test::tracking_report();
    for (const std::string& v : report.violations) {
        std::fprintf(stderr, "allocator violation: %s\n", v.c_str());
    }
    check(report.violations.empty(), "the host allocator saw a bad request or release");
    if (report.live_blocks != 0) {
        std::fprintf(stderr, "%llu blocks (%llu bytes) still live\n",
                     static_cast<unsigned long long>(report.live_blocks),
                     static_cast<unsigned long long>(report.live_bytes));
        finding("a block of the host allocator was never released");
    }
}

} // namespace vek::fuzz
