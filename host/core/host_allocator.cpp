// The allocator entry points that the vek tool exports to the plug-in it loads, and that
// the challenge code linked into the tool uses as well.
//
// Requests of at most 16 bytes are served from slots carved out of large chunks: malloc
// would spend a 32-byte block on each, which for an instance of millions of clauses is
// most of its memory. A 3-literal clause, the commonest block of all, takes 12 bytes and
// gets a 12-byte slot; the other small requests get 16-byte slots. Every release names
// its size, so a slot and its size class are recognised without a header. Slots are kept
// on per-thread free lists and reused, never returned to the system.
//
// Requests of 2 MiB and more (the solver's clause, occurrence and count arrays on large
// formulas) are mapped on their own, 2 MiB-aligned and marked for transparent huge pages:
// the search reads these arrays at random, and with 4 KiB pages most of its reads would
// also miss the TLB. Where huge pages are off the marking does nothing.
//
// While an instance is being built into an arena (instance_arena.hpp, on the building
// thread alone), requests go to that arena instead, and releases of its storage do
// nothing: the arena is freed whole.
#include "host/core/child_protocol.hpp"
#include "host/core/huge_mapping.hpp"
#include "host/core/instance_arena.hpp"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::uint64_t malloc_align = alignof(std::max_align_t);
constexpr std::size_t chunk_size = std::size_t{1} << 20;

// One size of slot: its free list (the link kept in the slot's first bytes, copied in and
// out since a 12-byte slot is only 4-byte aligned) and the chunk being carved.
struct SlotClass {
    std::uint64_t size;
    void* free = nullptr;
    char* next = nullptr;
    char* end = nullptr;
};

thread_local SlotClass twelve{12};
thread_local SlotClass sixteen{16};

// The slot class of a request, or null for one that goes to malloc.
SlotClass* slot_class(std::uint64_t size, std::uint64_t align) {
    if (size > 8 && size <= 12 && align <= 4) {
        return &twelve;
    }
    if (size <= 16 && align <= 16) {
        return &sixteen;
    }
    return nullptr;
}

bool is_large(std::uint64_t size, std::uint64_t align) {
    return vek::host::takes_own_huge_mapping(size, align);
}

// A large block's mapping ends at the page after its last byte, not at the next huge
// page: the tail beyond the last whole huge page takes small pages, which costs a few TLB
// misses there but keeps up to 2 MiB per array out of the resident set (about 8 MiB of a
// 10^6-variable solve's arrays).
std::uint64_t mapped_size(std::uint64_t size) {
    const std::uint64_t page = vek::host::page_size();
    return (size + page - 1) / page * page;
}

// Returns a zeroed, 2 MiB-aligned mapping of mapped_size(size) bytes, or nullptr.
void* large_allocate(std::uint64_t size) {
    const std::uint64_t length = mapped_size(size);
    if (length < size) {
        return nullptr;
    }
    return vek::host::map_huge_aligned(length);
}

void large_release(void* p, std::uint64_t size) {
    munmap(p, mapped_size(size));
}

// Takes a large block and a new large size; returns a block of the new size holding the
// old contents, or nullptr (the old block then stays as it was). The old pages are moved
// into the front of a fresh aligned mapping instead of copied, so that a growing array
// is neither copied nor zeroed again.
void* large_reallocate(void* p, std::uint64_t old_size, std::uint64_t new_size) {
    void* fresh = large_allocate(new_size);
    if (fresh == nullptr) {
        return nullptr;
    }
    const std::uint64_t old_length = mapped_size(old_size);
    const std::uint64_t new_length = mapped_size(new_size);
    const std::uint64_t keep = old_length < new_length ? old_length : new_length;
    if (keep < old_length) {
        munmap(static_cast<char*>(p) + keep, old_length - keep);
    }
    if (mremap(p, keep, keep, MREMAP_MAYMOVE | MREMAP_FIXED, fresh) == MAP_FAILED) {
        std::memcpy(fresh, p, keep < old_size ? keep : old_size);
        munmap(p, keep);
    }
    return fresh;
}

void* small_allocate(SlotClass& c) {
    if (c.free != nullptr) {
        void* slot = c.free;
        std::memcpy(&c.free, slot, sizeof c.free);
        return slot;
    }
    if (c.next == c.end) {
        auto* chunk = static_cast<char*>(std::aligned_alloc(16, chunk_size));
        if (chunk == nullptr) {
            return nullptr;
        }
        c.next = chunk;
        c.end = chunk + chunk_size / c.size * c.size;
    }
    void* slot = c.next;
    c.next += c.size;
    return slot;
}

void small_release(SlotClass& c, void* slot) {
    std::memcpy(slot, &c.free, sizeof c.free);
    c.free = slot;
}

void* allocate(std::uint64_t size, std::uint64_t align) {
    if (SlotClass* c = slot_class(size, align)) {
        return small_allocate(*c);
    }
    if (is_large(size, align)) {
        return large_allocate(size);
    }
    if (align <= malloc_align) {
        return std::malloc(size);
    }
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void release(void* p, std::uint64_t size, std::uint64_t align) {
    if (SlotClass* c = slot_class(size, align)) {
        small_release(*c, p);
    } else if (is_large(size, align)) {
        large_release(p, size);
    } else {
        std::free(p);
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    if (vek::host::InstanceArena* arena = vek::host::arena_being_built()) {
        return arena->allocate(size, align, false);
    }
    return allocate(size, align);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    if (vek::host::InstanceArena* arena = vek::host::arena_being_built()) {
        return arena->allocate(size, align, true);
    }
    if (is_large(size, align)) {
        return large_allocate(size); // fresh mappings are zero
    }
    if (slot_class(size, align) == nullptr && align <= malloc_align) {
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
    if (vek::host::InstanceArena* arena = vek::host::arena_being_built()) {
        if (arena->contains(ptr)) {
            return arena->reallocate(ptr, old_size, align, new_size);
        }
        void* fresh = arena->allocate(new_size, align, false);
        if (fresh != nullptr) {
            std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
            release(ptr, old_size, align);
        }
        return fresh;
    }
    const SlotClass* from = slot_class(old_size, align);
    const SlotClass* to = slot_class(new_size, align);
    if (from != nullptr && from == to) {
        return ptr;
    }
    const bool was_malloced = from == nullptr && !is_large(old_size, align);
    const bool is_malloced = to == nullptr && !is_large(new_size, align);
    if (was_malloced && is_malloced && align <= malloc_align) {
        return std::realloc(ptr, new_size);
    }
    if (is_large(old_size, align) && is_large(new_size, align)) {
        return mapped_size(old_size) == mapped_size(new_size)
                   ? ptr
                   : large_reallocate(ptr, old_size, new_size);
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
    if (vek::host::InstanceArena* arena = vek::host::arena_being_built()) {
        if (arena->contains(ptr)) {
            return;
        }
    }
    release(ptr, size, align);
}

[[noreturn]] __attribute__((visibility("default"))) void
__host_alloc_error_handler(std::uint64_t size, std::uint64_t align) {
    if (vek::host::arena_being_built() != nullptr) {
        // The parent building an instance before the fork: that instance alone fails (its
        // child builds it again under its own limit and says why), not the whole batch.
        throw std::bad_alloc();
    }
    vek::host::report_refused_allocation(size, align);
    std::abort();
}

} // extern "C"
