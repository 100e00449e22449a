// The two functions a plug-in exports, and the types a host that looks them up by name
// (names::entry_point, names::help) casts them to. The plug-in's definitions include this
// header, so a definition that drifts from these prototypes does not compile.
#pragma once

#include "entry/include/boundary/records.hpp"
#include "entry/include/boundary/values.hpp"

#include <cstdint>
#include <type_traits>

extern "C" {

// Solves one instance. Arguments: the host's Challenge, the callback's context, its
// operation table (a CallbackTable; only the save_solution slot is read) and the
// hyperparameters record, whose storage the plug-in owns from the call on. Returns 0 or
// an error value that the host owns; no failure escapes.
__attribute__((visibility("default"))) vek::ErrorValue*
entry_point(const vek::satisfiability::Challenge* challenge, void* context,
            const std::uint64_t* operations, const vek::HyperparametersRecord* hyperparameters);

// Writes the algorithm's help to standard output.
__attribute__((visibility("default"))) void help();

} // extern "C"

namespace vek {

using EntryPointFn = ErrorValue* (*)(const satisfiability::Challenge* challenge, void* context,
                                     const std::uint64_t* operations,
                                     const HyperparametersRecord* hyperparameters);
using HelpFn = void (*)();

static_assert(std::is_same_v<decltype(&::entry_point), EntryPointFn>);
static_assert(std::is_same_v<decltype(&::help), HelpFn>);

} // namespace vek
