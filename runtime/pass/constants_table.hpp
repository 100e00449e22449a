// The table of a function's own from which the running signature's updates read their
// 64-bit constants.
#pragma once

#include <llvm/ADT/ArrayRef.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/ValueHandle.h>

namespace vek::pass {

// Takes an instrumented function and the values the pass created in it (the running
// charges' own, not the flushes'); replaces every 64-bit constant operand of their XORs
// that no sign-extended 32-bit immediate can hold with a load from a new private table
// of the function's, vek.constants.<function>, and adds no table when there is none.
// x86-64 has no XOR with a 64-bit immediate, so each update would take a 10-byte move
// into a register and then the XOR, where a XOR with a memory operand is one instruction
// and a hot path's table stays in the level-1 cache. The values, and so every signature,
// are unchanged. The flushes keep their immediates, and so do the loop folds' selects:
// with a load as an operand the backend makes a select a branch, on a bit that is as
// likely set as not.
void constants_from_table(llvm::Function& function, llvm::ArrayRef<llvm::WeakVH> created);

} // namespace vek::pass
