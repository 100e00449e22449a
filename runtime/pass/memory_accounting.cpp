/*
 * Emits IR that keeps three shared counters in step with allocator calls. The call's kind selects
 * its size operands, which are brought to 64 bits and fed to atomic read-modify-writes placed
 * ahead of the call. Requested sizes are counted before the outcome is known, so a failed
 * allocation counts too.
 */
#include "runtime/pass/memory_accounting.hpp"

#include <llvm/IR/IRBuilder.h>

namespace vek::pass {
namespace {

// Each update is indivisible, but the counters do not change as one unit: another thread may see
// current moved and total not yet.
constexpr auto relaxed = llvm::AtomicOrdering::Monotonic;

// The returned IR value is what the counter held before the operation.
llvm::Value* atomic(llvm::IRBuilder<>& builder, llvm::AtomicRMWInst::BinOp op,
                    llvm::GlobalVariable* counter, llvm::Value* value) {
    return builder.CreateAtomicRMW(op, counter, value, llvm::MaybeAlign(8), relaxed);
}

// Sizes are 64-bit at every call site this project writes; anything narrower is widened.
llvm::Value* as_word(llvm::IRBuilder<>& builder, llvm::Value* value) {
    return builder.CreateZExtOrTrunc(value, builder.getInt64Ty());
}

} // namespace

void insert_memory_accounting(llvm::CallBase& call, AllocatorCall kind,
                              const MemoryCounters& counters) {
    llvm::IRBuilder<> builder(&call);
    switch (kind) {
    case AllocatorCall::allocate:
    case AllocatorCall::allocate_zeroed: {
        llvm::Value* size = as_word(builder, call.getArgOperand(0));
        llvm::Value* before = atomic(builder, llvm::AtomicRMWInst::Add, counters.current, size);
        atomic(builder, llvm::AtomicRMWInst::Add, counters.total, size);
        atomic(builder, llvm::AtomicRMWInst::Max, counters.peak, before);
        break;
    }
    case AllocatorCall::reallocate: {
        llvm::Value* old_size = as_word(builder, call.getArgOperand(1));
        llvm::Value* new_size = as_word(builder, call.getArgOperand(3));
        llvm::Value* difference = builder.CreateSub(new_size, old_size, "vek.mem.diff");
        llvm::Value* before =
            atomic(builder, llvm::AtomicRMWInst::Add, counters.current, difference);
        // The comparison must be signed because a shrink wraps: 100 to 40 gives 2^64 - 60, read as
        // -60, so current drops by 60 while total gains 0.
        llvm::Value* grows = builder.CreateICmpSGT(difference, builder.getInt64(0));
        llvm::Value* growth = builder.CreateSelect(grows, difference, builder.getInt64(0));
        atomic(builder, llvm::AtomicRMWInst::Add, counters.total, growth);
        atomic(builder, llvm::AtomicRMWInst::Max, counters.peak, before);
        break;
    }
    case AllocatorCall::release: {
        llvm::Value* size = as_word(builder, call.getArgOperand(1));
        // Adding the two's complement subtracts modulo 2^64: releasing 16 from 48 leaves 32.
        atomic(builder, llvm::AtomicRMWInst::Add, counters.current, builder.CreateNeg(size));
        break;
    }
    case AllocatorCall::none:
    case AllocatorCall::error_handler:
        break;
    }
}

} // namespace vek::pass
