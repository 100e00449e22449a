// Functions with known charges and allocator calls, compiled with the accounting pass into
// a small library of their own that the runtime tests load in child processes. The
// functions they call by name (vek_fixture_*) and the allocator belong to the test
// program, so they are not charged.
#include "runtime/dyn_array.hpp"
#include "runtime/host_memory.hpp"
#include "tests/support/host_std_allocator.hpp"

#include <cstddef>
#include <cstdint>

#define FIXTURE extern "C" __attribute__((visibility("default"), noinline))

extern "C" {
int vek_fixture_target(int value);
[[noreturn]] void vek_fixture_fail(const char* what, int code, int detail);
}

namespace {

// Storage obtained and released by direct allocator calls, which weigh nothing.
struct RawBuffer {
    void* address;
    RawBuffer() : address(__host_alloc(16, 1)) {}
    RawBuffer(const RawBuffer&) = delete;
    RawBuffer& operator=(const RawBuffer&) = delete;
    ~RawBuffer() { __host_dealloc(address, 16, 1); }
};

} // namespace

// One block: return. Charges nothing.
FIXTURE int fx_constant() {
    return 0;
}

// One block: a call of a named function with one argument. Charges 5.
FIXTURE int fx_forward(int value) {
    return vek_fixture_target(value);
}

// One block: a call through an address with two arguments. Charges 8.
FIXTURE int fx_indirect(int (*function)(int, int), int a, int b) {
    return function(a, b);
}

// One block: a named call with three arguments, then unreachable. Charges 7 and does not
// return; the charge stays pending until the next normal return on the thread.
FIXTURE void fx_fail(int code) {
    vek_fixture_fail("fixture failure", code, 2);
}

// The same call with an unwind destination (the buffer's cleanup), which weighs 0; the
// cleanup path only calls the allocator and resumes. Charges nothing.
FIXTURE void fx_fail_with_cleanup(int code) {
    RawBuffer buffer;
    vek_fixture_fail("fixture failure", code, 2);
}

// Counts the bytes of a zero-terminated string: load, compare and branch in the entry
// block; add, load, compare and branch for each further byte; merge and return at the
// exit. Charges 2 + 3 * length.
FIXTURE std::size_t fx_length(const char* text) {
    if (text[0] == 0) {
        return 0;
    }
    std::size_t n = 0;
    do {
        ++n;
    } while (text[n] != 0);
    return n;
}

FIXTURE void* fx_allocate(std::uint64_t size) {
    return vek::host_allocate(size, 8);
}

FIXTURE void* fx_allocate_zeroed(std::uint64_t size) {
    return vek::host_allocate_zeroed(size, 8);
}

FIXTURE void* fx_reallocate(void* address, std::uint64_t old_size, std::uint64_t new_size) {
    return vek::host_reallocate(address, old_size, 8, new_size);
}

FIXTURE void fx_release(void* address, std::uint64_t size, std::uint64_t align) {
    vek::host_release(address, size, align);
}

// Builds and drops arrays that never hold storage; returns their total capacity (0).
FIXTURE std::uint64_t fx_empty_arrays() {
    auto reserved = vek::DynArray<std::uint64_t>::with_capacity(0);
    auto zeroed = vek::DynArray<std::uint64_t>::zeroed(0);
    vek::test::HostAllocator<std::uint64_t> allocator;
    allocator.deallocate(allocator.allocate(0), 0);
    return reserved.capacity() + zeroed.capacity();
}
