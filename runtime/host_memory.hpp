// The thin layer over the host's allocator entry points (entry/include/boundary/
// host_memory.hpp) that every dynamic buffer of the plug-in goes through.
//
// When the plug-in is built with the accounting pass, the pass wraps every call of the
// first four entry points with the memory-counter updates, so the helpers below stay
// plain calls.
#pragma once

#include "entry/include/boundary/host_memory.hpp"

#include <cstdint>

namespace vek {

// Takes a size > 0 and a power-of-two alignment; returns storage from the host.
// A refused request goes to the host's error handler, which does not return here.
inline void* host_allocate(std::uint64_t size, std::uint64_t align) {
    void* p = __host_alloc(size, align);
    if (p == nullptr) {
        __host_alloc_error_handler(size, align);
    }
    return p;
}

// Same as host_allocate, with the storage zero-filled by the host.
inline void* host_allocate_zeroed(std::uint64_t size, std::uint64_t align) {
    void* p = __host_alloc_zeroed(size, align);
    if (p == nullptr) {
        __host_alloc_error_handler(size, align);
    }
    return p;
}

// Takes storage of old_size > 0 bytes and a new_size > 0; returns the resized storage.
inline void* host_reallocate(void* ptr, std::uint64_t old_size, std::uint64_t align,
                             std::uint64_t new_size) {
    void* p = __host_realloc(ptr, old_size, align, new_size);
    if (p == nullptr) {
        __host_alloc_error_handler(new_size, align);
    }
    return p;
}

// Releases storage obtained with exactly this size and alignment (size > 0).
inline void host_release(void* ptr, std::uint64_t size, std::uint64_t align) {
    __host_dealloc(ptr, size, align);
}

} // namespace vek
