// The host's allocator entry points, which the plug-in imports (names::host_exports).
//
// The plug-in owns no allocator: the loading process defines and exports these five
// functions, and the dynamic loader binds them when the library is loaded. A host that
// lacks one cannot load the library. Host programs of this project (the `vek` tool, the
// tests) link the same code and define the functions themselves.
//
// Sizes are in bytes and alignments powers of two. A null result is a refused request,
// which the plug-in passes to __host_alloc_error_handler; that handler does not return.
#pragma once

#include <cstdint>

extern "C" {
void* __host_alloc(std::uint64_t size, std::uint64_t align);
void* __host_alloc_zeroed(std::uint64_t size, std::uint64_t align);
void* __host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align,
                     std::uint64_t new_size);
void __host_dealloc(void* ptr, std::uint64_t size, std::uint64_t align);
[[noreturn]] void __host_alloc_error_handler(std::uint64_t size, std::uint64_t align);
}
