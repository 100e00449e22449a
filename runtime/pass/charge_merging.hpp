// Which block carries each block's charge: control-equivalent blocks are charged once.
#pragma once

#include <llvm/ADT/DenseMap.h>
#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Function.h>

namespace llvm {
class DominatorTree;
class LoopInfo;
} // namespace llvm

namespace vek::pass {

// Takes a block; returns true when control may pass through it without the running
// charges being written out or leaving the function: its only calls are intrinsics (not
// inline assembly), it ends in a plain branch or a switch (not a return, resume,
// unreachable, invoke, callbr or indirect branch) and it is no exception-handling pad.
bool passes_unobserved(const llvm::BasicBlock& block);

// Takes a function and its loops; returns true when its control flow is reducible (every
// cycle is a natural loop), which the merging and the loop folds require: a function
// without it keeps one charge per block.
bool reducible(llvm::Function& function, const llvm::LoopInfo& loops);

// Takes a function as the optimiser left it (before the pass inserts anything), with
// reducible control flow, and its dominator tree and loops; returns,
// for each block whose charge can move, the block that carries it. A block absent from
// the map is charged where it stands. Block A carries block B when
//   - A dominates B and B post-dominates A,
//   - A and B have the same innermost loop (or neither is in a loop),
//   - every path from A's start that does not pass B stays inside that loop, never comes
//     back to A, and meets only plain branches and switches and no call other than an
//     intrinsic: no observation point lies between A's start and B's start,
//   - neither is an exception-handling pad and B does not end in `unreachable`;
// then A and B run equally often between any two writes of the running charges, so the
// totals written are the same when A charges both. The carrier is the highest such A,
// followed transitively.
llvm::DenseMap<const llvm::BasicBlock*, llvm::BasicBlock*>
charge_carriers(llvm::Function& function, llvm::DominatorTree& dominators,
                const llvm::LoopInfo& loops);

} // namespace vek::pass
