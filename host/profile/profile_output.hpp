// What `vek profile` writes: the solves and the flat table in the terminal, the table by
// source line, the callgrind format and folded stacks in files, and the comparison of two
// builds' profiles.
#pragma once

#include "host/profile/profile.hpp"
#include "host/profile/profile_run.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

namespace vek::host {

// One line per solve: instance, verdict, fuel used, signature and whether the profile's
// total equals the fuel used; then the total.
void print_solves(std::FILE* out, const ProfileRun& run);

// The functions by self fuel, most first, at most `top` of them (0: all): self fuel,
// share of the total, fuel with callees, calls, function.
void print_functions(std::FILE* out, const Profile& profile, std::size_t top);

// The source lines by fuel, most first, at most `top` of them (0: all): fuel, share,
// file:line, function.
void print_lines(std::FILE* out, const Profile& profile, std::size_t top);

// The profile in the callgrind format: one event, Fuel; each function's self fuel by
// line, and for each caller and callee the calls and the fuel with everything called.
// `command` goes on the cmd: line.
void write_callgrind(std::FILE* out, const Profile& profile, const std::string& command);

// The profile as folded stacks: one line per calling context with fuel of its own, its
// functions from the root joined by ';', a space and the fuel.
void write_folded(std::FILE* out, const Profile& profile);

// The functions whose self fuel changed between two profiles, by the size of the change,
// at most `top` of them (0: all): before, after, change and its share of the first total.
void print_difference(std::FILE* out, const Profile& before, const Profile& after,
                      const std::string& before_name, const std::string& after_name,
                      std::size_t top);

} // namespace vek::host
