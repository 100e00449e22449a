// The fuel weight of each operation, and the cost of a basic block.
#pragma once

#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/InstrTypes.h>
#include <llvm/IR/Instruction.h>

#include <cstdint>

namespace vek::pass {

// The host allocator entry points. A call of one of the first four carries the memory
// accounting sequence; a call of any of them weighs 0.
enum class AllocatorCall { none, allocate, allocate_zeroed, reallocate, release, error_handler };

// Takes a call; returns which allocator entry point it calls directly, if any.
AllocatorCall allocator_call(const llvm::CallBase& call);

// Takes a call; returns true when the callee is outside the function's own code, so the
// thread-local counters must be exact before it runs: every call except intrinsics and
// inline assembly.
bool leaves_own_code(const llvm::CallBase& call);

// Takes an instruction; returns its weight from the table in weights.cpp (described row
// by row in docs/accounting.md).
std::uint64_t operation_weight(const llvm::Instruction& instruction,
                               const llvm::DataLayout& layout);

// Takes a block; returns the sum of the weights of its instructions.
std::uint64_t block_cost(const llvm::BasicBlock& block, const llvm::DataLayout& layout);

} // namespace vek::pass
