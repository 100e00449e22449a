// A standard-library allocator whose storage comes from the host allocator entry points.
// No plug-in code uses it; the accounting fixtures do, to check that zero-element requests
// never reach the host.
#pragma once

#include "runtime/failure.hpp"
#include "runtime/host_memory.hpp"

#include <cstddef>
#include <cstdint>

namespace vek::test {

// An allocator for standard containers whose storage must come from the host.
// Zero-element requests never reach the host.
template <class T>
struct HostAllocator {
    using value_type = T;

    HostAllocator() noexcept = default;
    template <class U>
    HostAllocator(const HostAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n == 0) {
            return reinterpret_cast<T*>(alignof(T));
        }
        if (n > static_cast<std::size_t>(INT64_MAX) / sizeof(T)) {
            fail("capacity overflow");
        }
        return static_cast<T*>(host_allocate(n * sizeof(T), alignof(T)));
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n != 0) {
            host_release(p, n * sizeof(T), alignof(T));
        }
    }

    template <class U>
    bool operator==(const HostAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace vek::test
