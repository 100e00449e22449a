/*
 * Moves wide XOR constants out of a function's instructions into one private global array. It
 * first collects the operands to replace, then builds the array from their values in the same
 * order, and finally rewrites each operand as a load from its slot.
 */
#include "runtime/pass/constants_table.hpp"

#include <llvm/IR/Constants.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>

#include <vector>

namespace vek::pass {

// The table is writable data that nothing writes, so that no later fold turns the loads
// back into immediates.
void constants_from_table(llvm::Function& function, llvm::ArrayRef<llvm::WeakVH> created) {
    llvm::Type* word = llvm::Type::getInt64Ty(function.getContext());
    std::vector<llvm::Use*> operands;
    for (const llvm::WeakVH& handle : created) {
        auto* instruction = llvm::dyn_cast_or_null<llvm::Instruction>(handle);
        // A handle is null once its instruction has been erased, which earlier folding may have
        // done.
        if (instruction == nullptr || instruction->getOpcode() != llvm::Instruction::Xor) {
            continue;
        }
        for (llvm::Use& operand : instruction->operands()) {
            auto* constant = llvm::dyn_cast<llvm::ConstantInt>(operand.get());
            // The test is on the signed value: 0x7fffffff fits in 32 bits and stays an immediate,
            // while 0x80000000 needs a 33rd bit and goes to the table.
            if (constant != nullptr && constant->getType() == word &&
                !constant->getValue().isSignedIntN(32)) {
                operands.push_back(&operand);
            }
        }
    }
    if (operands.empty()) {
        return;
    }
    std::vector<llvm::Constant*> values;
    for (const llvm::Use* operand : operands) {
        values.push_back(llvm::cast<llvm::Constant>(operand->get()));
    }
    auto* type = llvm::ArrayType::get(word, values.size());
    auto* table = new llvm::GlobalVariable(
        *function.getParent(), type, /*isConstant=*/false, llvm::GlobalValue::PrivateLinkage,
        llvm::ConstantArray::get(type, values), "vek.constants." + function.getName());
    table->setUnnamedAddr(llvm::GlobalValue::UnnamedAddr::Global);
    table->setAlignment(llvm::Align(8));
    // Entry k of the table was taken from operand k, so the shared index pairs them; equal
    // constants get a slot each.
    for (std::size_t k = 0; k < operands.size(); ++k) {
        llvm::IRBuilder<> builder(llvm::cast<llvm::Instruction>(operands[k]->getUser()));
        llvm::Value* slot = builder.CreateConstInBoundsGEP2_64(type, table, 0, k);
        operands[k]->set(builder.CreateLoad(word, slot, "vek.constant"));
    }
}

} // namespace vek::pass
