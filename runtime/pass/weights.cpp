// The weight table: the fuel weight of every operation, as the functions below give it
// (operation_weight and the call and intrinsic rules it uses); the cost of a block is the
// sum. docs/accounting.md describes the table row by row, with the rules that are this
// build's own choice marked, and tests/runtime/pass/weights.ll checks every row.
#include "runtime/pass/weights.hpp"

#include "entry/include/boundary/names.hpp"

#include <llvm/ADT/StringRef.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/InlineAsm.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/IntrinsicInst.h>

namespace vek::pass {
namespace {

// The two call bases are added to one unit per argument word, so an indirect call costs 2 more
// than a named one with the same arguments.
constexpr std::uint64_t named_call_base = 4;
constexpr std::uint64_t indirect_call_base = 6;
constexpr std::uint64_t division_weight = 4;
constexpr std::uint64_t multiplication_weight = 2;
constexpr std::uint64_t atomic_weight = 2;
constexpr std::uint64_t block_copy_weight = 3;

// Pointer casts are stripped first, so a call through a cast function still counts as named. A
// callee that is no function, such as a loaded pointer, gives null.
const llvm::Function* direct_callee(const llvm::CallBase& call) {
    return llvm::dyn_cast<llvm::Function>(call.getCalledOperand()->stripPointerCasts());
}

// Counts each argument in 8-byte words, rounded up and at least one: an i32 gives 1, 9 bytes give
// 16 / 8 = 2, and a 24-byte struct passed by value gives 3.
std::uint64_t argument_words(const llvm::CallBase& call, const llvm::DataLayout& layout) {
    std::uint64_t words = 0;
    for (unsigned i = 0; i < call.arg_size(); ++i) {
        llvm::Type* type = call.getArgOperand(i)->getType();
        // A byval argument is a pointer in the IR but stands for a copy of what it points to, so
        // the copied type is what counts.
        if (call.isByValArgument(i)) {
            type = call.getParamByValType(i);
        }
        // Unsized types, such as metadata, have no size to ask for and count as one word.
        const std::uint64_t bytes =
            type->isSized() ? layout.getTypeAllocSize(type).getFixedSize() : 8;
        words += bytes <= 8 ? 1 : (bytes + 7) / 8;
    }
    return words;
}

std::uint64_t intrinsic_weight(const llvm::IntrinsicInst& intrinsic) {
    // Debug intrinsics must weigh nothing, or the fuel would depend on whether the code was built
    // with debug info.
    if (llvm::isa<llvm::DbgInfoIntrinsic>(intrinsic)) {
        return 0;
    }
    // memcpy, memmove and memset cost the same whatever their length.
    if (llvm::isa<llvm::MemIntrinsic>(intrinsic)) {
        return block_copy_weight;
    }
    switch (intrinsic.getIntrinsicID()) {
    case llvm::Intrinsic::lifetime_start:
    case llvm::Intrinsic::lifetime_end:
    case llvm::Intrinsic::assume:
    case llvm::Intrinsic::expect:
    case llvm::Intrinsic::expect_with_probability:
    case llvm::Intrinsic::invariant_start:
    case llvm::Intrinsic::invariant_end:
    case llvm::Intrinsic::launder_invariant_group:
    case llvm::Intrinsic::strip_invariant_group:
    case llvm::Intrinsic::experimental_noalias_scope_decl:
    case llvm::Intrinsic::sideeffect:
    case llvm::Intrinsic::donothing:
    case llvm::Intrinsic::pseudoprobe:
    case llvm::Intrinsic::var_annotation:
    case llvm::Intrinsic::ptr_annotation:
    case llvm::Intrinsic::annotation:
    case llvm::Intrinsic::objectsize:
    case llvm::Intrinsic::is_constant:
        return 0;
    default:
        return 1;
    }
}

// The order of the tests matters: an invoke is 0 before its callee is looked at, and an intrinsic
// must be caught before the general rule, which would see it as a named call. A named call with an
// i32 and a 16-byte argument weighs 4 + 1 + 2 = 7, an indirect one 9.
std::uint64_t call_weight(const llvm::CallBase& call, const llvm::DataLayout& layout) {
    if (llvm::isa<llvm::InvokeInst>(call)) {
        return 0; // the call has an unwind destination
    }
    if (allocator_call(call) != AllocatorCall::none) {
        return 0;
    }
    if (const auto* intrinsic = llvm::dyn_cast<llvm::IntrinsicInst>(&call)) {
        return intrinsic_weight(*intrinsic);
    }
    if (call.isInlineAsm()) {
        return 1;
    }
    const std::uint64_t base =
        direct_callee(call) != nullptr ? named_call_base : indirect_call_base;
    return base + argument_words(call, layout);
}

} // namespace

// Matches by the callee's name alone, and only for direct calls; an allocator reached through a
// loaded function pointer gives none and is weighed as an indirect call.
AllocatorCall allocator_call(const llvm::CallBase& call) {
    const llvm::Function* callee = direct_callee(call);
    if (callee == nullptr) {
        return AllocatorCall::none;
    }
    const llvm::StringRef name = callee->getName();
    if (name == names::host_alloc) {
        return AllocatorCall::allocate;
    }
    if (name == names::host_alloc_zeroed) {
        return AllocatorCall::allocate_zeroed;
    }
    if (name == names::host_realloc) {
        return AllocatorCall::reallocate;
    }
    if (name == names::host_dealloc) {
        return AllocatorCall::release;
    }
    if (name == names::host_alloc_error_handler) {
        return AllocatorCall::error_handler;
    }
    return AllocatorCall::none;
}

// Allocator calls and invokes count too, though they weigh 0, and so do calls of functions in the
// same module.
bool leaves_own_code(const llvm::CallBase& call) {
    return !llvm::isa<llvm::IntrinsicInst>(call) && !call.isInlineAsm();
}

// Apart from calls, the weight depends on the opcode alone, so a vector addition costs the same as
// an i32 one. The layout serves only to size call arguments.
std::uint64_t operation_weight(const llvm::Instruction& instruction,
                               const llvm::DataLayout& layout) {
    if (const auto* call = llvm::dyn_cast<llvm::CallBase>(&instruction)) {
        return call_weight(*call, layout);
    }
    switch (instruction.getOpcode()) {
    case llvm::Instruction::Ret:
    case llvm::Instruction::Unreachable:
    case llvm::Instruction::Resume:
    case llvm::Instruction::CleanupRet:
    case llvm::Instruction::CatchRet:
    case llvm::Instruction::CatchSwitch:
    case llvm::Instruction::CatchPad:
    case llvm::Instruction::CleanupPad:
    case llvm::Instruction::LandingPad:
    case llvm::Instruction::Load:
    case llvm::Instruction::Store:
    case llvm::Instruction::PHI:
    case llvm::Instruction::GetElementPtr:
    case llvm::Instruction::Alloca:
    case llvm::Instruction::Freeze:
    case llvm::Instruction::ExtractValue:
    case llvm::Instruction::InsertValue:
        return 0;
    case llvm::Instruction::Br:
    case llvm::Instruction::Switch:
    case llvm::Instruction::IndirectBr:
    case llvm::Instruction::Add:
    case llvm::Instruction::Sub:
    case llvm::Instruction::ICmp:
    case llvm::Instruction::Select:
    case llvm::Instruction::And:
    case llvm::Instruction::Or:
    case llvm::Instruction::Xor:
    case llvm::Instruction::Shl:
    case llvm::Instruction::LShr:
    case llvm::Instruction::AShr:
    case llvm::Instruction::FAdd:
    case llvm::Instruction::FSub:
    case llvm::Instruction::FMul:
    case llvm::Instruction::FCmp:
    case llvm::Instruction::FNeg:
    case llvm::Instruction::Fence:
    case llvm::Instruction::ExtractElement:
    case llvm::Instruction::InsertElement:
    case llvm::Instruction::ShuffleVector:
        return 1;
    case llvm::Instruction::Mul:
        return multiplication_weight;
    case llvm::Instruction::UDiv:
    case llvm::Instruction::SDiv:
    case llvm::Instruction::URem:
    case llvm::Instruction::SRem:
    case llvm::Instruction::FDiv:
    case llvm::Instruction::FRem:
        return division_weight;
    case llvm::Instruction::AtomicRMW:
    case llvm::Instruction::AtomicCmpXchg:
        return atomic_weight;
    default:
        // The cast opcodes are caught here as a class instead of one by one; what remains, such as
        // va_arg, weighs 1.
        if (llvm::isa<llvm::CastInst>(instruction)) {
            return 0;
        }
        return 1;
    }
}

// block_lines splits this same sum, so both have to take their weights from operation_weight. A
// block of phi, load, mul, add, icmp and br costs 0 + 0 + 2 + 1 + 1 + 1 = 5.
std::uint64_t block_cost(const llvm::BasicBlock& block, const llvm::DataLayout& layout) {
    std::uint64_t cost = 0;
    for (const llvm::Instruction& instruction : block) {
        cost += operation_weight(instruction, layout);
    }
    return cost;
}

} // namespace vek::pass
