// The signature constant of each basic block.
#pragma once

#include <llvm/ADT/StringRef.h>

#include <cstdint>

namespace vek::pass {

// Takes a function's name and a block's index in it; returns the block's constant: the
// (index + 1)-th output of a SplitMix64 sequence seeded with the 64-bit FNV-1a hash of the
// name. The same name and index give the same non-zero value on every build and machine.
std::uint64_t block_constant(llvm::StringRef function_name, std::uint64_t block_index);

} // namespace vek::pass
