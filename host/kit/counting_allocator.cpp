#include "host/kit/counting_allocator.hpp"

#include "entry/include/boundary/host_memory.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct Block {
    std::uint64_t size;
    std::uint64_t align;
};

// The checker is one thread; the map's own nodes come from the C library, not from here.
std::map<const void*, Block>& blocks() {
    static std::map<const void*, Block> live;
    return live;
}

vek::host::kit::AllocatorCounts counts;

void* take(std::uint64_t size, std::uint64_t align, bool zeroed) {
    const std::uint64_t a = align < alignof(std::max_align_t) ? alignof(std::max_align_t) : align;
    const std::uint64_t rounded = (size + a - 1) / a * a;
    void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
    if (p == nullptr) {
        return nullptr;
    }
    if (zeroed) {
        std::memset(p, 0, size);
    }
    blocks()[p] = {size, align};
    ++counts.live_blocks;
    counts.live_bytes += static_cast<std::int64_t>(size);
    counts.total_bytes += static_cast<std::int64_t>(size);
    return p;
}

// Takes a block and the size and alignment its release names; true when it is a live
// block of exactly that size and alignment (it is then forgotten).
bool give_back(void* ptr, std::uint64_t size, std::uint64_t align) {
    const auto found = blocks().find(ptr);
    if (found == blocks().end() || found->second.size != size || found->second.align != align) {
        ++counts.bad_releases;
        return false;
    }
    blocks().erase(found);
    --counts.live_blocks;
    counts.live_bytes -= static_cast<std::int64_t>(size);
    return true;
}

} // namespace

namespace vek::host::kit {

AllocatorCounts allocator_counts() {
    return counts;
}

} // namespace vek::host::kit

extern "C" {

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    return take(size, align, false);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    return take(size, align, true);
}

__attribute__((visibility("default"))) void*
__host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size) {
    void* grown = take(new_size, align, false);
    if (grown == nullptr) {
        return nullptr;
    }
    std::memcpy(grown, ptr, old_size < new_size ? old_size : new_size);
    // The memory counters count a reallocation's growth, not the whole new block.
    counts.total_bytes -= static_cast<std::int64_t>(new_size);
    if (new_size > old_size) {
        counts.total_bytes += static_cast<std::int64_t>(new_size - old_size);
    }
    if (give_back(ptr, old_size, align)) {
        std::free(ptr);
    }
    return grown;
}

__attribute__((visibility("default"))) void __host_dealloc(void* ptr, std::uint64_t size,
                                                           std::uint64_t align) {
    if (give_back(ptr, size, align)) {
        std::free(ptr);
    }
}

[[noreturn]] __attribute__((visibility("default"))) void
__host_alloc_error_handler(std::uint64_t size, std::uint64_t align) {
    std::fprintf(stderr,
                 "vek-plugin-check: an allocation of %llu bytes (alignment %llu) was refused\n",
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(align));
    std::abort();
}

} // extern "C"
