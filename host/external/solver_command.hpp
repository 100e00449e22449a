// An external solver as the command line names it: `--solver 'NAME=COMMAND'`, where
// COMMAND is a template of words with the placeholders {file}, {seed} and {timeout},
// and what it becomes for one instance.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

struct SolverCommand {
    std::string name;               // NAME: how records and summaries call the solver
    std::string text;               // COMMAND exactly as given
    std::vector<std::string> words; // COMMAND split into words (see split_command)
    bool shell = false;             // run through /bin/sh -c (--shell)
};

// Takes a template; returns its words, split as a POSIX shell splits them but with no
// expansion at all: blanks separate words, '...' keeps every byte but ', "..." keeps
// every byte but " and \ (where \ escapes " \ $ ` and a line end), and \ outside quotes
// escapes the next byte. Throws InputError for an unterminated quote or a trailing \,
// or for no words.
std::vector<std::string> split_command(std::string_view text);

// Takes the --solver text "NAME=COMMAND" and --shell. NAME is letters, digits and
// . _ + - (1 to 64 of them). Every {...} in COMMAND must be {file}, {seed} or {timeout},
// and {file} must be there. Throws InputError saying what is wrong otherwise.
SolverCommand parse_solver_option(const std::string& text, bool shell);

// What the placeholders stand for in one run.
struct Placeholders {
    std::string file;    // the DIMACS file the solver reads
    std::string seed;    // solver_seed, in decimal
    std::string timeout; // timeout_word
};

// The seed a solver gets: bytes 0..3 of the instance's seed read little-endian, with
// the top bit cleared (0..2^31 - 1, which every solver's int takes). A generated
// instance's seed holds its index in bytes 0..7, so an index below 2^31 is its own
// solver seed.
std::uint32_t solver_seed(const satisfiability::Seed& seed);

// The time limit as {timeout} gives it: whole seconds, rounded up; 0 when there is none.
std::string timeout_word(double timeout_seconds);

// Takes one word (or, with --shell, the whole text) and the values; returns it with each
// placeholder replaced. With `quote`, each value is quoted for the shell.
std::string expand_placeholders(std::string_view text, const Placeholders& values, bool quote);

// The program's argument vector for one run: the words expanded, or with --shell
// {"/bin/sh", "-c", the text expanded with quoted values}.
std::vector<std::string> command_arguments(const SolverCommand& command,
                                           const Placeholders& values);

} // namespace vek::host
