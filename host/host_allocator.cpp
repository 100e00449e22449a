// The allocator entry points that the vek tool exports to the plug-in it loads, and that
// the challenge code linked into the tool uses as well.
#include "host/host_allocator.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t malloc_align = alignof(std::max_align_t);

void* allocate(std::uint64_t size, std::uint64_t align) {
    if (align <= malloc_align) {
        return std::malloc(size);
    }
    // aligned_alloc wants a size that is a multiple of align, so it is rounded up: 100 bytes at
    // align 64 give 163 / 64 * 64 = 128.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    return allocate(size, align);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    if (align <= malloc_align) {
        return std::calloc(1, size);
    }
    void* p = allocate(size, align);
    // aligned_alloc does not clear memory as calloc does; only the requested size is zeroed, not
    // the rounding after it.
    if (p != nullptr) {
        std::memset(p, 0, size);
    }
    return p;
}

__attribute__((visibility("default"))) void*
__host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size) {
    if (align <= malloc_align) {
        return std::realloc(ptr, new_size);
    }
    // realloc keeps no alignment beyond malloc's, so the block is moved by hand. The smaller size
    // bounds the copy: growing 64 to 256 copies 64 bytes. When the allocation fails, ptr stays
    // valid and still belongs to the caller, as with realloc.
    void* fresh = allocate(new_size, align);
    if (fresh != nullptr) {
        std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
        std::free(ptr);
    }
    return fresh;
}

__attribute__((visibility("default"))) void __host_dealloc(void* ptr, std::uint64_t,
                                                           std::uint64_t) {
    // Both branches of allocate return memory that free accepts, so size and alignment are not
    // needed.
    std::free(ptr);
}

[[noreturn]] __attribute__((visibility("default"))) void
__host_alloc_error_handler(std::uint64_t size, std::uint64_t align) {
    vek::host::report_refused_allocation(size, align);
    std::abort();
}

} // extern "C"
