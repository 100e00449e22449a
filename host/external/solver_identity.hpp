// What names an external solver in its records: its name and command, the program file
// that runs (resolved through PATH, as exec would find it) and the SHA-256 of its bytes,
// and the version line it prints when asked.
#pragma once

#include "host/external/solver_command.hpp"

#include <optional>
#include <string>

namespace vek::host {

struct SolverIdentity {
    std::string name;
    std::string command; // the template as given
    bool shell = false;
    std::string path;   // absolute path of the program file
    std::string sha256; // of that file
    std::optional<std::string> version;
};

// Takes a program word; returns its absolute path: a word with a '/' as it is (made
// absolute), else the first executable regular file of that name in PATH. Throws
// InputError saying where it looked when there is none.
std::string resolve_program(const std::string& word);

// Takes the command and --version-arg (absent: no version line). Resolves the program
// (with --shell, the first word when it names a program, else /bin/sh), hashes it, and
// with a version argument runs "PROGRAM ARG" once (10 s at most, isolated as a solve
// is) and keeps the first non-blank line of its standard output (or else of its standard
// error). Throws InputError when the program is not found or cannot be read.
SolverIdentity identify_solver(const SolverCommand& command,
                               const std::optional<std::string>& version_arg);

} // namespace vek::host
