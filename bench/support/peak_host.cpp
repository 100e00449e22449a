// A malloc-backed host allocator for the benchmarks that keeps the live byte count and
// its peak, so that a benchmark can report peak memory. Exported, so that a
// loaded plug-in binds it too.
#include "bench/support/peak_host.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Both counters hold requested sizes, not what malloc rounds them up to. They are plain integers
// without a lock, so they stay exact only while one thread at a time allocates.
std::uint64_t live_bytes = 0;
std::uint64_t peak_bytes = 0;

void grow(std::uint64_t size) {
    live_bytes += size;
    peak_bytes = live_bytes > peak_bytes ? live_bytes : peak_bytes;
}

void* allocate(std::uint64_t size, std::uint64_t align) {
    if (align <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    // aligned_alloc expects a size that is a multiple of the alignment, hence the rounding up: 100
    // bytes at alignment 64 give 163 / 64 * 64 = 128. The counters still see 100.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

} // namespace

namespace vek::bench {

std::uint64_t host_live_bytes() {
    return live_bytes;
}
std::uint64_t host_peak_bytes() {
    return peak_bytes;
}
void reset_host_peak() {
    peak_bytes = live_bytes;
}

} // namespace vek::bench

extern "C" {

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    grow(size);
    return allocate(size, align);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    grow(size);
    if (align <= alignof(std::max_align_t)) {
        return std::calloc(1, size);
    }
    void* p = allocate(size, align);
    std::memset(p, 0, size);
    return p;
}

__attribute__((visibility("default"))) void*
__host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size) {
    // The new size is added before the old one is taken off, so the peak covers the moment when
    // both blocks exist: with 100 live bytes, growing that block to 150 records a peak of 250 and
    // leaves 150 live.
    grow(new_size);
    live_bytes -= old_size;
    if (align <= alignof(std::max_align_t)) {
        return std::realloc(ptr, new_size);
    }
    void* fresh = allocate(new_size, align);
    std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
    std::free(ptr);
    return fresh;
}

__attribute__((visibility("default"))) void __host_dealloc(void* ptr, std::uint64_t size,
                                                           std::uint64_t) {
    // The size must equal the one counted for this block, or the live count drifts.
    live_bytes -= size;
    std::free(ptr);
}

[[noreturn]] __attribute__((visibility("default"))) void __host_alloc_error_handler(std::uint64_t,
                                                                                    std::uint64_t) {
    std::abort();
}
}
