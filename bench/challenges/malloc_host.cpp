// The host allocator entry points on top of malloc, for benchmark executables.
#include "runtime/host_memory.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Every request of the challenge records asks for at most 8-byte alignment, which malloc
// always meets; larger alignments go through aligned_alloc with a rounded-up size.
void* allocate(std::uint64_t size, std::uint64_t align) {
    if (align <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

} // namespace

extern "C" {

void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    return allocate(size, align);
}

void* __host_alloc_zeroed(std::uint64_t size, std::uint64_t align) {
    void* p = allocate(size, align);
    if (p != nullptr) {
        std::memset(p, 0, size);
    }
    return p;
}

void* __host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align,
                     std::uint64_t new_size) {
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

void __host_dealloc(void* ptr, std::uint64_t, std::uint64_t) {
    std::free(ptr);
}

[[noreturn]] void __host_alloc_error_handler(std::uint64_t, std::uint64_t) {
    std::abort();
}

} // extern "C"
