// The allocator entry points that the vek tool exports to the plug-in it loads, and that
// the challenge code linked into the tool uses as well.
//
// Requests of at most 16 bytes (a 3-literal clause takes 12) are served from 16-byte slots
// carved out of large chunks: malloc would spend a 32-byte block on each, which for an
// instance of millions of clauses is most of its memory. Every release names its size,
// so a slot is recognised without a header. Slots are kept on per-thread free lists and
// reused, never returned to the system.
#include "host/core/child_protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t malloc_align = alignof(std::max_align_t);
constexpr std::uint64_t slot_size = 16;
constexpr std::size_t chunk_size = std::size_t{1} << 20;

struct FreeSlot {
    FreeSlot* next;
};

thread_local FreeSlot* free_slots = nullptr;
thread_local char* chunk_next = nullptr;
thread_local char* chunk_end = nullptr;

bool is_small(std::uint64_t size, std::uint64_t align) {
    return size <= slot_size && align <= slot_size;
}

void* small_allocate() {
    if (free_slots != nullptr) {
        FreeSlot* s = free_slots;
        free_slots = s->next;
        return s;
    }
    if (chunk_next == chunk_end) {
        auto* chunk = static_cast<char*>(std::aligned_alloc(slot_size, chunk_size));
        if (chunk == nullptr) {
            return nullptr;
        }
        chunk_next = chunk;
        chunk_end = chunk + chunk_size;
    }
    void* p = chunk_next;
    chunk_next += slot_size;
    return p;
}

void small_release(void* p) {
    auto* s = static_cast<FreeSlot*>(p);
    s->next = free_slots;
    free_slots = s;
}

void* allocate(std::uint64_t size, std::uint64_t align) {
    if (is_small(size, align)) {
        return small_allocate();
    }
    if (align <= malloc_align) {
        return std::malloc(size);
    }
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void release(void* p, std::uint64_t size, std::uint64_t align) {
    if (is_small(size, align)) {
        small_release(p);
    } else {
        std::free(p);
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    return allocate(size, align);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    if (!is_small(size, align) && align <= malloc_align) {
        return std::calloc(1, size);
    }
    void* p = allocate(size, align);
    if (p != nullptr) {
        std::memset(p, 0, size);
    }
    return p;
}

__attribute__((visibility("default"))) void*
__host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size) {
    const bool was_small = is_small(old_size, align);
    if (was_small && is_small(new_size, align)) {
        return ptr;
    }
    if (!was_small && !is_small(new_size, align) && align <= malloc_align) {
        return std::realloc(ptr, new_size);
    }
    void* fresh = allocate(new_size, align);
    if (fresh != nullptr) {
        std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
        release(ptr, old_size, align);
    }
    return fresh;
}

__attribute__((visibility("default"))) void __host_dealloc(void* ptr, std::uint64_t size,
                                                           std::uint64_t align) {
    release(ptr, size, align);
}

[[noreturn]] __attribute__((visibility("default"))) void
__host_alloc_error_handler(std::uint64_t size, std::uint64_t align) {
    vek::host::report_refused_allocation(size, align);
    std::abort();
}

} // extern "C"
