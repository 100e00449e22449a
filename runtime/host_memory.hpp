// The host's allocator entry points, and the thin layer every dynamic buffer of the
// plug-in goes through.
//
// The plug-in owns no allocator: the loading process defines and exports these five
// functions, and the dynamic loader binds them when the library is loaded. A host that
// lacks one cannot load the library. Host programs of this project (the `vek` tool, the
// tests) link the same code and define the functions themselves.
//
// When the plug-in is built with the accounting pass, the pass wraps every call of the
// first four with the memory-counter updates, so the helpers below stay plain calls.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void* __host_alloc(std::uint64_t size, std::uint64_t align);
void* __host_alloc_zeroed(std::uint64_t size, std::uint64_t align);
void* __host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align,
                     std::uint64_t new_size);
void __host_dealloc(void* ptr, std::uint64_t size, std::uint64_t align);
[[noreturn]] void __host_alloc_error_handler(std::uint64_t size, std::uint64_t align);
}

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
