#include "runtime/pass/block_constants.hpp"

namespace vek::pass {
namespace {

constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15ULL;

std::uint64_t fnv1a(llvm::StringRef text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

std::uint64_t block_constant(llvm::StringRef function_name, std::uint64_t block_index) {
    // SplitMix64 advances its state by the gamma before each output, so the n-th output
    // can be computed directly.
    const std::uint64_t value = mix(fnv1a(function_name) + (block_index + 1) * golden_gamma);
    // A zero constant would leave no trace of the block; any fixed non-zero value serves.
    return value != 0 ? value : golden_gamma;
}

} // namespace vek::pass
