// A Boost.JSON memory resource that takes every byte from the host allocator, so that
// the hyperparameters map and the parser's temporaries are accounted like all other
// plug-in memory.
#pragma once

#include "runtime/host_memory.hpp"

#include <boost/json/memory_resource.hpp>

#include <algorithm>
#include <cstddef>

namespace vek {

class HostJsonResource final : public boost::json::memory_resource {
    // Boost 1.81 releases some pending key strings on error paths with alignment 16 after
    // requesting 1; requesting and releasing with at least 16 keeps both sides equal.
    static constexpr std::size_t min_align = 16;

    void* do_allocate(std::size_t bytes, std::size_t align) override {
        if (bytes == 0) {
            return reinterpret_cast<void*>(min_align);
        }
        return host_allocate(bytes, std::max(align, min_align));
    }

    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        if (bytes != 0) {
            host_release(p, bytes, std::max(align, min_align));
        }
    }

    bool do_is_equal(const memory_resource& other) const noexcept override {
        return this == &other;
    }
};

} // namespace vek
