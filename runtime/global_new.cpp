// The C++ allocation functions of the plug-in, routed to the host allocator.
//
// The plug-in's own data never uses operator new, but library code compiled into it does
// on some error paths (the JSON library's diagnostic strings and copies of its exception
// objects). Defining the functions here keeps those bytes on the host allocator too, and
// the version script keeps the definitions local, so the host's own operator new is
// neither used nor replaced. Unsized delete must know the size, so each block carries it
// in a 16-byte header in front of the storage.
#include "runtime/failure.hpp"
#include "runtime/host_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

constexpr std::uint64_t header = 16;

void* allocate_with_header(std::size_t n) {
    if (n > static_cast<std::size_t>(INT64_MAX) - header) {
        vek::fail("capacity overflow");
    }
    auto* block = static_cast<std::uint64_t*>(vek::host_allocate(n + header, header));
    block[0] = n;
    return reinterpret_cast<char*>(block) + header;
}

void release_with_header(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    auto* block = reinterpret_cast<std::uint64_t*>(static_cast<char*>(p) - header);
    vek::host_release(block, block[0] + header, header);
}

} // namespace

void* operator new(std::size_t n) {
    return allocate_with_header(n);
}
void* operator new[](std::size_t n) {
    return allocate_with_header(n);
}
void operator delete(void* p) noexcept {
    release_with_header(p);
}
void operator delete[](void* p) noexcept {
    release_with_header(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release_with_header(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release_with_header(p);
}
