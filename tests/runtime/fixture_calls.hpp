// Typed access to the fixture library's functions, and the paths of its two builds.
#pragma once

#include "tests/runtime/fixture_host.hpp"
#include "tests/runtime/fixture_library.hpp"

#include <cstddef>
#include <cstdint>

namespace vek::test {

// The fixture compiled at -O2 and at -O0; the pass runs at both levels.
inline const char* const optimised_fixture = VEK_FIXTURE_PATH;
// The charge tests tell the two builds apart by comparing these pointers, not the text.
inline const char* const unoptimised_fixture = VEK_FIXTURE_O0_PATH;

// Resolves every symbol at construction, so a missing one throws there and not at a call. The
// lookup casts a bare address, so nothing checks a signature here against the fixture's
// definition; change both together.
struct FixtureCalls {
    explicit FixtureCalls(const FixtureLibrary& library)
        : constant(library.function<int (*)()>("fx_constant")),
          forward(library.function<int (*)(int)>("fx_forward")),
          indirect(library.function<int (*)(int (*)(int, int), int, int)>("fx_indirect")),
          fail(library.function<void (*)(int)>("fx_fail")),
          fail_with_cleanup(library.function<void (*)(int)>("fx_fail_with_cleanup")),
          length(library.function<std::size_t (*)(const char*)>("fx_length")),
          allocate(library.function<void* (*)(std::uint64_t)>("fx_allocate")),
          allocate_zeroed(library.function<void* (*)(std::uint64_t)>("fx_allocate_zeroed")),
          reallocate(
              library.function<void* (*)(void*, std::uint64_t, std::uint64_t)>("fx_reallocate")),
          release(library.function<void (*)(void*, std::uint64_t, std::uint64_t)>("fx_release")),
          empty_arrays(library.function<std::uint64_t (*)()>("fx_empty_arrays")) {}

    int (*constant)();
    int (*forward)(int);
    int (*indirect)(int (*)(int, int), int, int);
    // Leaves by throwing FixtureFailure through the fixture's frame, so callers need a handler.
    void (*fail)(int);
    void (*fail_with_cleanup)(int);
    // In the optimised build "abc" charges 2 + 3 * 3 = 11.
    std::size_t (*length)(const char*);
    void* (*allocate)(std::uint64_t);
    void* (*allocate_zeroed)(std::uint64_t);
    // Takes the address, the old size, then the new size; the alignment is fixed at 8.
    void* (*reallocate)(void*, std::uint64_t, std::uint64_t);
    // The last argument is the alignment, which is 8 for blocks from the allocate calls above.
    void (*release)(void*, std::uint64_t, std::uint64_t);
    std::uint64_t (*empty_arrays)();
};

} // namespace vek::test
