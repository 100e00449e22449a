// Shared pieces of the tests that load the built plug-in.
#pragma once

#include "host/core/plugin.hpp"
#include "tests/support/challenge.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vek::test {

// The plug-in, loaded once per test program, with the largest fuel budget so that no
// test is cut short by the 10000 a host gets when it writes none.
inline const host::Plugin& plugin() {
    static const host::Plugin* p = [] {
        auto* loaded = new host::Plugin(VEK_PLUGIN_PATH);
        if (loaded->counters().fuel_remaining != nullptr) {
            *loaded->counters().fuel_remaining = INT64_MAX;
        }
        return loaded;
    }();
    return *p;
}

// Asserts that the tracking allocator saw no violation and holds exactly `live` blocks.
inline void expect_clean_allocator(std::uint64_t live) {
    const AllocatorReport report = tracking_report();
    EXPECT_EQ(report.live_blocks, live);
    for (const std::string& v : report.violations) {
        ADD_FAILURE() << "allocator violation: " << v;
    }
}

} // namespace vek::test
