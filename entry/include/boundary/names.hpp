// The names and fixed values that the plug-in, the host, the tests and the accounting pass
// share. Plain constants with no other dependency, so that the pass (built as C++17 against
// LLVM) can include it as well as every C++20 file of the project.
#pragma once

#include <cstdint>

namespace vek::names {

// The two exported functions of a plug-in.
inline constexpr const char* entry_point = "entry_point";
inline constexpr const char* help = "help";

// Process-wide counters that a plug-in exports and the host reads and writes.
inline constexpr const char* fuel_remaining = "__fuel_remaining";
inline constexpr const char* runtime_signature = "__runtime_signature";
inline constexpr const char* curr_memory_usage = "__curr_memory_usage";
inline constexpr const char* total_memory_usage = "__total_memory_usage";
inline constexpr const char* max_memory_usage = "__max_memory_usage";

// Thread-local pending charges and the functions that the pass calls.
inline constexpr const char* thread_local_fuel_used = "__thread_local_fuel_used";
inline constexpr const char* thread_local_runtime_signature = "__thread_local_runtime_signature";
inline constexpr const char* commit_tls = "__commit_tls";
inline constexpr const char* check_fuel = "__check_fuel";

// The allocator entry points that the host defines and the plug-in imports.
inline constexpr const char* host_alloc = "__host_alloc";
inline constexpr const char* host_alloc_zeroed = "__host_alloc_zeroed";
inline constexpr const char* host_realloc = "__host_realloc";
inline constexpr const char* host_dealloc = "__host_dealloc";
inline constexpr const char* host_alloc_error_handler = "__host_alloc_error_handler";

// Every symbol a plug-in exports (its version script is generated from this list) and
// every allocator entry point a host exports to it (the hosts' link flags likewise).
inline constexpr const char* plugin_exports[] = {
    entry_point,     help, fuel_remaining, runtime_signature, curr_memory_usage, total_memory_usage,
    max_memory_usage};
inline constexpr const char* host_exports[] = {host_alloc, host_alloc_zeroed, host_realloc,
                                               host_dealloc, host_alloc_error_handler};

// The exit status of a process whose fuel budget ran out, and the line it prints first.
inline constexpr int fuel_exhausted_status = 87;
inline constexpr const char* exhaustion_line_format = "\nRuntime signature: %lu\n";
inline constexpr const char* exhaustion_line_key = "Runtime signature: ";

// The message of the error value that entry_point returns when the solve failed.
inline constexpr const char* panic_message = "Panic occurred calling solve_challenge";

// What a profiling build adds (runtime/profile_area.hpp): the area word it exports (null
// until the host sets it), the thread-local context of the caller, the function each
// profiled function calls on entry, and the words before a context node's counters.
inline constexpr const char* profile_area = "__vek_profile_area";
inline constexpr const char* profile_caller = "__vek_profile_caller";
inline constexpr const char* profile_enter = "__vek_profile_enter";
inline constexpr std::uint64_t profile_node_header_words = 6;

// The index of save_solution in the host's callback operation table.
inline constexpr std::uint64_t save_solution_slot = 5;

} // namespace vek::names
