// The attributes that instrumented code makes false, and their removal.
#pragma once

#include <llvm/IR/Function.h>

namespace vek::pass {

// The false claims (the list is in attribute_stripping.cpp) are the attributes that say a
// function has no memory effects or only some, does not synchronise or free, surely
// returns, or may be speculated. Instrumented code writes thread-local storage and may
// end the process, so none of them holds for it or for a call that may reach it.

// Takes a function; removes the false claims from its own attributes. Used on every
// declaration as well (its definition may be instrumented in another unit of the library).
void remove_false_claims(llvm::Function& function);

// Takes an instrumented function; removes the false claims from its own attributes and
// from every call site in it that is not an intrinsic's (intrinsics keep theirs).
void remove_false_claims_with_call_sites(llvm::Function& function);

} // namespace vek::pass
