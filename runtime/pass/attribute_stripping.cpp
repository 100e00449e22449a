/*
 * Removes a fixed list of function attributes that would let later optimisations drop, move or
 * duplicate code whose side effects they deny. The list serves both overloads: one edits a
 * function's own attributes, the file-local one edits a call's, and the last function applies both
 * to a whole body.
 */
#include "runtime/pass/attribute_stripping.hpp"

#include <llvm/IR/Attributes.h>
#include <llvm/IR/InstrTypes.h>
#include <llvm/IR/IntrinsicInst.h>

namespace vek::pass {
namespace {

constexpr llvm::Attribute::AttrKind false_claims[] = {
    llvm::Attribute::ReadNone,
    llvm::Attribute::ReadOnly,
    llvm::Attribute::WriteOnly,
    llvm::Attribute::ArgMemOnly,
    llvm::Attribute::InaccessibleMemOnly,
    llvm::Attribute::InaccessibleMemOrArgMemOnly,
    llvm::Attribute::WillReturn,
    llvm::Attribute::NoSync,
    llvm::Attribute::NoFree,
    llvm::Attribute::Speculatable,
};

// Attributes written at a call site are stored apart from the callee's, so stripping the callee
// alone would leave these in force.
void remove_false_claims(llvm::CallBase& call) {
    for (const llvm::Attribute::AttrKind kind : false_claims) {
        call.removeFnAttr(kind);
    }
}

} // namespace

void remove_false_claims(llvm::Function& function) {
    for (const llvm::Attribute::AttrKind kind : false_claims) {
        function.removeFnAttr(kind);
    }
}

void remove_false_claims_with_call_sites(llvm::Function& function) {
    remove_false_claims(function);
    for (llvm::BasicBlock& block : function) {
        for (llvm::Instruction& instruction : block) {
            auto* call = llvm::dyn_cast<llvm::CallBase>(&instruction);
            if (call != nullptr && !llvm::isa<llvm::IntrinsicInst>(call)) {
                remove_false_claims(*call);
            }
        }
    }
}

} // namespace vek::pass
