/*
 * Serves the host allocation entry points from real memory while keeping a map of live blocks, so
 * that misuse is recorded as text instead of corrupting the heap. The extern "C" functions take
 * the one tracker's mutex, count the call, and pass through the helpers that check arguments,
 * apply planned refusals and obtain storage. A release or reallocation looks its address up in the
 * same map, which also tells how the storage was obtained. Tests set up refusals or guarded blocks
 * before the calls they study, then read a copy of the report.
 */
#include "tests/support/tracking_allocator.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Holds the size and alignment as requested, not as rounded for the underlying allocator, because
// later calls are compared with the requested values.
struct Block {
    std::uint64_t size;
    std::uint64_t align;
    void* mapping = nullptr; // a guarded block's own mapping, else null (from aligned_alloc)
    std::uint64_t mapped = 0;
};

// The tracker's own bookkeeping uses malloc directly, so that tests can count the
// program's uses of the global operator new without seeing the tracker's.
template <class T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    // The map rebinds its allocator to its own node type, which needs this conversion.
    template <class U>
    MallocAllocator(const MallocAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(std::malloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <class U>
    bool operator==(const MallocAllocator<U>&) const {
        // There is no state, so memory taken through one instance can be freed through any other.
        return true;
    }
};

struct Tracker {
    std::mutex mutex;
    std::map<const void*, Block, std::less<>, MallocAllocator<std::pair<const void* const, Block>>>
        live;
    vek::test::AllocatorReport report;
    // UINT64_MAX means refusals are off; any other value is the number of requests still to be let
    // through.
    std::uint64_t refuse_countdown = UINT64_MAX;
    bool refuse_once = false; // the refusal at countdown 0 turns refusals off again
    bool guard_ends = false;
};

Tracker& tracker() {
    static Tracker* t = new Tracker; // never destroyed: the plug-in may release late
    return *t;
}

std::uint64_t page_size() {
    static const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Maps the block's pages and one inaccessible page after them, and places the block as
// close to that page as its alignment allows, so that a read past its end faults.
void* guarded_allocate(std::uint64_t size, std::uint64_t align, Block& block) {
    const std::uint64_t page = page_size();
    // Adding align to size leaves room to round the start down without leaving the mapping. With
    // 4096-byte pages, size 5000 and align 64 give (5000 + 64 + 4095) / 4096 = 2 data pages, and 3
    // pages mapped.
    const std::uint64_t data_pages = (size + align + page - 1) / page;
    const std::uint64_t mapped = (data_pages + 1) * page;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    char* guard = static_cast<char*>(base) + data_pages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
        munmap(base, mapped);
        return nullptr;
    }
    const auto end = reinterpret_cast<std::uintptr_t>(guard);
    block.mapping = base;
    block.mapped = mapped;
    // In that example the guard is at base + 8192, so the start is base + 3192 rounded down to
    // base + 3136, and the block ends 56 bytes before the guard. With align 1 there is no gap.
    return reinterpret_cast<void*>((end - size) & ~(std::uintptr_t{align} - 1));
}

// A guarded block rarely starts where its mapping does, so the stored base is unmapped, not p. The
// block's own record decides, so changing guard_ends while blocks are live does no harm.
void release_block(void* p, const Block& block) {
    if (block.mapping != nullptr) {
        munmap(block.mapping, block.mapped);
    } else {
        std::free(p);
    }
}

bool power_of_two(std::uint64_t a) {
    // 16 & 15 is 0, while 24 & 23 is 16. Zero needs its own test because it would pass the mask.
    return a != 0 && (a & (a - 1)) == 0;
}

// Call with the lock held, since it appends to the shared report.
void violation(Tracker& t, std::string what) {
    t.report.violations.push_back(std::move(what));
}

// Takes the lock; returns false when this request is to be refused.
bool admit(Tracker& t) {
    // The countdown stays at 0 unless refuse_once is set, so later requests are refused too. After
    // refuse_from(2), two requests pass (2, 1, 0) and the third and later ones fail.
    if (t.refuse_countdown == 0) {
        if (t.refuse_once) {
            t.refuse_countdown = UINT64_MAX;
        }
        return false;
    }
    if (t.refuse_countdown != UINT64_MAX) {
        --t.refuse_countdown;
    }
    return true;
}

// Takes the lock held; counts nothing, applies refusals.
void* allocate_locked(Tracker& t, std::uint64_t size, std::uint64_t align, bool zeroed) {
    if (size == 0) {
        violation(t, "zero-byte allocation request");
    }
    // Tested before admit, so a request with a bad alignment does not use up a step of the
    // countdown.
    if (!power_of_two(align)) {
        violation(t, "alignment " + std::to_string(align) + " is not a power of two");
        return nullptr;
    }
    if (!admit(t)) {
        return nullptr;
    }
    Block block{size, align};
    void* p = nullptr;
    if (t.guard_ends) {
        p = guarded_allocate(size == 0 ? 1 : size, align, block);
    } else {
        // aligned_alloc wants a suitable alignment and a size that is a multiple of it: size 10
        // with align 4 becomes 16 bytes at alignment 8. A zero size still gets a units of storage,
        // so it has an address to track.
        const std::uint64_t a = align < sizeof(void*) ? sizeof(void*) : align;
        const std::uint64_t rounded = (size + a - 1) / a * a;
        p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
    }
    if (p == nullptr) {
        return nullptr;
    }
    if (zeroed) {
        std::memset(p, 0, size);
    }
    t.live[p] = block;
    ++t.report.live_blocks;
    t.report.live_bytes += size;
    return p;
}

void* allocate(std::uint64_t size, std::uint64_t align, bool zeroed) {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    // Counted before any check, so refused requests are included.
    ++t.report.requests;
    return allocate_locked(t, size, align, zeroed);
}

// Takes the lock held; checks that p is live with exactly this size and alignment.
bool check_live(Tracker& t, const void* p, std::uint64_t size, std::uint64_t align,
                const char* op) {
    auto it = t.live.find(p);
    if (it == t.live.end()) {
        violation(t, std::string(op) + " of an address that is not live");
        return false;
    }
    // A mismatch is recorded but the result is still true, because the block exists and the caller
    // can go on. Only an unknown address stops the operation.
    if (it->second.size != size || it->second.align != align) {
        violation(t, std::string(op) + " with size " + std::to_string(size) + " align " +
                         std::to_string(align) + " of a block of size " +
                         std::to_string(it->second.size) + " align " +
                         std::to_string(it->second.align));
    }
    return true;
}

} // namespace

namespace vek::test {

// Also turns refusals off, but leaves guard_ends as it was. Releasing a block from before the
// reset is then recorded as a violation and frees nothing.
void reset_tracking() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    t.live.clear();
    t.report = AllocatorReport{};
    t.refuse_countdown = UINT64_MAX;
    t.refuse_once = false;
}

AllocatorReport tracking_report() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    return t.report;
}

void refuse_from(std::uint64_t n) {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    t.refuse_countdown = n;
    t.refuse_once = false;
}

void refuse_only(std::uint64_t n) {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    t.refuse_countdown = n;
    t.refuse_once = true;
}

void guard_block_ends(bool on) {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    t.guard_ends = on;
}

char* make_host_text(const std::string& text, std::uint64_t capacity) {
    // Address 1 is a non-null placeholder that is not tracked, so it must not be passed to the
    // release function.
    if (capacity == 0) {
        return reinterpret_cast<char*>(1);
    }
    auto* p = static_cast<char*>(allocate(capacity, 1, false));
    // Text longer than the capacity is cut, and no terminator is added.
    std::memcpy(p, text.data(), text.size() < capacity ? text.size() : capacity);
    return p;
}

} // namespace vek::test

extern "C" {

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    return allocate(size, align, false);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    return allocate(size, align, true);
}

__attribute__((visibility("default"))) void*
__host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size) {
    // The mutex is not recursive, so the new block comes from allocate_locked, not allocate; this
    // also keeps a reallocation to one counted request.
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    ++t.report.requests;
    if (new_size == 0 || old_size == 0) {
        violation(t, "zero-byte reallocation request");
    }
    if (!check_live(t, ptr, old_size, align, "reallocation")) {
        return nullptr;
    }
    // Move through a fresh block so that alignment is kept for any size; on refusal the
    // old block stays live.
    void* fresh = allocate_locked(t, new_size, align, false);
    if (fresh == nullptr) {
        return nullptr;
    }
    std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
    // Copied because erase destroys the map entry, while release_block still needs the mapping
    // details. Both blocks are live until here: growing 16 bytes to 32 takes live_bytes from 16 to
    // 48, then to 32.
    const Block old_block = t.live.at(ptr);
    t.live.erase(ptr);
    --t.report.live_blocks;
    t.report.live_bytes -= old_size;
    release_block(ptr, old_block);
    return fresh;
}

__attribute__((visibility("default"))) void __host_dealloc(void* ptr, std::uint64_t size,
                                                           std::uint64_t align) {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    ++t.report.releases;
    if (size == 0) {
        violation(t, "zero-byte release");
    }
    if (!check_live(t, ptr, size, align, "release")) {
        return;
    }
    auto it = t.live.find(ptr);
    // Subtracts the recorded size, not the caller's, so a mismatched release leaves the total
    // right.
    t.report.live_bytes -= it->second.size;
    --t.report.live_blocks;
    const Block block = it->second;
    t.live.erase(it);
    release_block(ptr, block);
}

[[noreturn]] __attribute__((visibility("default"))) void
__host_alloc_error_handler(std::uint64_t size, std::uint64_t align) {
    throw vek::test::AllocationRefused{size, align};
}

} // extern "C"
