// The host allocator entry points on top of malloc, exported so that the plug-ins that
// the benchmark loads bind them (the figures then measure the plug-in, not a tracking
// allocator).
#include "runtime/host_memory.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

void* allocate(std::uint64_t size, std::uint64_t align) {
    if (align <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    return allocate(size, align);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    void* p = allocate(size, align);
    if (p != nullptr) {
        std::memset(p, 0, size);
    }
    return p;
}

__attribute__((visibility("default"))) void*
__host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size) {
    if (align <= alignof(std::max_align_t)) {
        return std::realloc(ptr, new_size);
    }
    void* fresh = allocate(new_size, align);
    if (fresh != nullptr) {
        std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
        std::free(ptr);
    }
    return fresh;
}

__attribute__((visibility("default"))) void __host_dealloc(void* ptr, std::uint64_t,
                                                           std::uint64_t) {
    std::free(ptr);
}

[[noreturn]] __attribute__((visibility("default"))) void __host_alloc_error_handler(std::uint64_t,
                                                                                    std::uint64_t) {
    std::abort();
}

} // extern "C"
