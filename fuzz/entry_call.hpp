// Calling the plug-in's entry_point, linked into the fuzz target, through the tests' caller.
#pragma once

#include "entry/include/boundary/entry_point.hpp"
#include "entry/include/boundary/names.hpp"
#include "tests/support/entry_call.hpp"

namespace vek::fuzz {

using Outcome = test::EntryOutcome;

// Takes the instance and a hyperparameters record whose storage the plug-in now owns.
inline Outcome call(const satisfiability::Challenge& challenge, HyperparametersRecord record) {
    return test::call_entry(&::entry_point, challenge, record);
}

} // namespace vek::fuzz
