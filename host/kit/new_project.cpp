/*
 * Produces a new plug-in project as texts in memory, without touching the disk. Five templates
 * hold the CMake file, two headers, the solver and the README; new_project_files quotes the kit's
 * folder for the shell and passes each template through filled, which puts in the name and the
 * folder. The name goes in unescaped, so algorithm_name_problem has to accept it first.
 * readme_commands goes the other way and takes the shell commands back out of a finished README,
 * which ties it to how that template is laid out.
 */
#include "host/kit/new_project.hpp"

#include <algorithm>
#include <sstream>
#include <string_view>

namespace vek::host::kit {
namespace {

// Every text below names the algorithm @NAME@ and the kit's package folder @KIT@.
constexpr std::string_view cmake_lists = R"(# The @NAME@ solver plug-in, built with the vek kit.
cmake_minimum_required(VERSION 3.25)

# The kit's accounting pass runs inside clang++.
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_CXX_COMPILER clang++)
endif()
project(@NAME@ LANGUAGES CXX)
# Fuel is counted on the optimised code, as it is for every plug-in that is compared.
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
enable_testing()

find_package(vek REQUIRED)

# lib@NAME@.so (instrumented: it counts fuel), lib@NAME@_plain.so and lib@NAME@_profile.so
# (what `vek profile --plugin build/lib@NAME@.so` runs), in the build folder.
vek_add_plugin(@NAME@ SOURCES mod.cpp)
# The boundary tests: @NAME@.exports, .imports, .load, .help, .baseline and .memory.
vek_add_plugin_tests(@NAME@)
)";

// The two declarations have to stay in step with the definitions in mod_cpp, which includes this
// text as mod.hpp. As in the other templates, the text starts right after the opening parenthesis,
// so the generated file has no blank first line, and it may not contain a closing parenthesis
// directly followed by a double quote, which would end the raw string early.
constexpr std::string_view mod_hpp =
    R"(// What the plug-in's boundary calls: vek::@NAME@::solve_challenge for every solve, and
// vek::@NAME@::help for its help text.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"

namespace vek {
class HyperparametersMap;
} // namespace vek

namespace vek::@NAME@ {

// Takes the instance (read only), the host's callback and the hyperparameters map (null
// when the host passed none). Reports every assignment it wants recorded, the all-false
// baseline first; returns null. Anything that goes wrong is a fail(...).
ErrorValue* solve_challenge(const satisfiability::Challenge& challenge,
                            const SaveSolution& save_solution,
                            const HyperparametersMap* hyperparameters_map);

// Writes the plug-in's help text (its options table) to standard output.
void help();

} // namespace vek::@NAME@
)";

// mod_cpp relies on this table: solve_challenge divides UINT64_MAX by flips_per_variable to see
// whether the product with the variable count would overflow, so the lower bound of 1 also rules
// out a division by zero. With 1000 flips per variable, 100 variables give a budget of 100000
// steps. The README's last paragraph quotes the key flips_per_variable, so renaming it here means
// changing that text too.
constexpr std::string_view options_hpp =
    R"(// The hyperparameters of @NAME@: one row per key, read once into Options by
// read_options. A key outside the table, a value of another type and a value out of its
// range fail the solve with a message naming the key, the value and the range.
#pragma once

#include "entry/hyperparameters/options.hpp"

#include <cstdint>

namespace vek::@NAME@ {

struct Options {
    std::uint64_t flips_per_variable;
    double start_true;
};

inline constexpr Option<Options> option_table[] = {
    unsigned_option("flips_per_variable", &Options::flips_per_variable, 1000, 1, 1000000,
                    "flips at most, per variable, before the walk gives up"),
    real_option("start_true", &Options::start_true, 0.5, 0, 1,
                "the probability that a variable starts true"),
};

} // namespace vek::@NAME@
)";

// Literals become codes, +3 being 4 and -3 being 5, so code / 2 is the variable and code ^ 1 the
// opposite literal. Occurrences are counted one place up and then summed: counts 2, 0, 1 give
// starts 0, 2, 2, 3. A clause is in unsat exactly while its true_count is 0, and position lets it
// be removed by moving the last entry into its place. The baseline is reported before the options
// are read, so a bad option cannot prevent it. An empty clause keeps unsat filled, so the walk
// then runs until its budget is spent.
constexpr std::string_view mod_cpp =
    R"(// @NAME@: a random walk. From a random assignment it picks an unsatisfied clause at random
// and flips a random variable of it, until every clause is satisfied or its flips run out.
// All memory comes from DynArray (the host's allocator, counted by the kit), all
// randomness from the instance's seed, so every solve is reproducible bit for bit.
#include "mod.hpp"
#include "options.hpp"

#include "challenges/random/fast_rng.hpp"
#include "runtime/dyn_array.hpp"
#include "runtime/failure.hpp"

#include <cstdint>
#include <utility>

namespace vek::@NAME@ {
namespace {

using satisfiability::Challenge;
using satisfiability::Solution;

// A literal's code: 2 (v - 1) for +v, 2 (v - 1) + 1 for -v.
std::uint64_t code_of(std::int32_t literal, std::uint64_t num_variables) {
    const std::int64_t wide = literal;
    const std::uint64_t v = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
    if (v == 0 || v > num_variables) {
        fail("a literal names no variable of the instance");
    }
    return 2 * (v - 1) + (literal < 0 ? 1 : 0);
}

// A uniform index below count (at least 1) from one 64-bit draw.
std::uint64_t draw_below(random::FastRng& rng, std::uint64_t count) {
    return static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(random::draw_u64(rng)) * count) >> 64);
}

struct Walk {
    DynArray<std::uint64_t> clause_start; // clause c's codes: codes[start[c]..start[c + 1])
    DynArray<std::uint64_t> codes;
    DynArray<std::uint64_t> occ_start; // the clauses holding code k: occ[occ_start[k]..[k + 1])
    DynArray<std::uint64_t> occ;
    DynArray<std::uint8_t> assignment;
    DynArray<std::uint64_t> true_count;
    DynArray<std::uint64_t> unsat;    // the unsatisfied clauses, in no order
    DynArray<std::uint64_t> position; // each clause's place in unsat, when it is there
    random::FastRng rng{};
};

bool is_true(const Walk& w, std::uint64_t code) {
    return w.assignment[code / 2] != (code & 1);
}

void add_unsat(Walk& w, std::uint64_t clause) {
    w.position[clause] = w.unsat.size();
    w.unsat.push_back(clause);
}

void remove_unsat(Walk& w, std::uint64_t clause) {
    const std::uint64_t last = w.unsat[w.unsat.size() - 1];
    w.unsat[w.position[clause]] = last;
    w.position[last] = w.position[clause];
    w.unsat.truncate(w.unsat.size() - 1);
}

// Copies the clauses as codes, builds the occurrence lists, draws the starting assignment
// and lists the clauses it leaves unsatisfied.
void prepare(const Challenge& challenge, const Options& options, Walk& w) {
    const std::uint64_t n = challenge.num_variables;
    const std::uint64_t m = challenge.clauses.size();
    std::uint64_t total = 0;
    for (const satisfiability::Clause& clause : challenge.clauses) {
        total += clause.size();
    }
    w.clause_start = DynArray<std::uint64_t>::zeroed(m + 1);
    w.codes = DynArray<std::uint64_t>::zeroed(total);
    w.occ_start = DynArray<std::uint64_t>::zeroed(2 * n + 1);
    std::uint64_t next = 0;
    for (std::uint64_t c = 0; c < m; ++c) {
        w.clause_start[c] = next;
        for (const std::int32_t literal : challenge.clauses[c]) {
            const std::uint64_t code = code_of(literal, n);
            w.codes[next++] = code;
            ++w.occ_start[code + 1];
        }
    }
    w.clause_start[m] = next;
    for (std::uint64_t k = 0; k < 2 * n; ++k) {
        w.occ_start[k + 1] += w.occ_start[k];
    }
    w.occ = DynArray<std::uint64_t>::zeroed(total);
    DynArray<std::uint64_t> filled = DynArray<std::uint64_t>::zeroed(2 * n);
    for (std::uint64_t c = 0; c < m; ++c) {
        for (std::uint64_t i = w.clause_start[c]; i < w.clause_start[c + 1]; ++i) {
            const std::uint64_t code = w.codes[i];
            w.occ[w.occ_start[code] + filled[code]++] = c;
        }
    }
    w.rng = random::fast_rng_from_u64(random::load_le64(challenge.seed.data()));
    w.assignment = DynArray<std::uint8_t>::zeroed(n);
    for (std::uint64_t v = 0; v < n; ++v) {
        w.assignment[v] = random::draw_bernoulli(w.rng, options.start_true) ? 1 : 0;
    }
    w.true_count = DynArray<std::uint64_t>::zeroed(m);
    w.position = DynArray<std::uint64_t>::zeroed(m);
    w.unsat = DynArray<std::uint64_t>::with_capacity(m);
    for (std::uint64_t c = 0; c < m; ++c) {
        for (std::uint64_t i = w.clause_start[c]; i < w.clause_start[c + 1]; ++i) {
            w.true_count[c] += is_true(w, w.codes[i]) ? 1 : 0;
        }
        if (w.true_count[c] == 0) {
            add_unsat(w, c);
        }
    }
}

// One step: a random unsatisfied clause, a random literal of it made true. An empty
// clause is never satisfied and is left alone.
void step(Walk& w) {
    const std::uint64_t clause = w.unsat[draw_below(w.rng, w.unsat.size())];
    const std::uint64_t length = w.clause_start[clause + 1] - w.clause_start[clause];
    if (length == 0) {
        return;
    }
    const std::uint64_t made_true = w.codes[w.clause_start[clause] + draw_below(w.rng, length)];
    const std::uint64_t made_false = made_true ^ 1;
    w.assignment[made_true / 2] ^= 1;
    for (std::uint64_t i = w.occ_start[made_false]; i < w.occ_start[made_false + 1]; ++i) {
        if (--w.true_count[w.occ[i]] == 0) {
            add_unsat(w, w.occ[i]);
        }
    }
    for (std::uint64_t i = w.occ_start[made_true]; i < w.occ_start[made_true + 1]; ++i) {
        if (w.true_count[w.occ[i]]++ == 0) {
            remove_unsat(w, w.occ[i]);
        }
    }
}

} // namespace

ErrorValue* solve_challenge(const Challenge& challenge, const SaveSolution& save_solution,
                            const HyperparametersMap* hyperparameters_map) {
    {
        Solution baseline{DynArray<std::uint8_t>::zeroed(challenge.num_variables)};
        save_solution.report(baseline);
    }
    const Options options = read_options(option_table, hyperparameters_map);
    Walk w;
    prepare(challenge, options, w);
    const std::uint64_t n = challenge.num_variables;
    const std::uint64_t budget = n > UINT64_MAX / options.flips_per_variable
                                     ? UINT64_MAX
                                     : n * options.flips_per_variable;
    for (std::uint64_t flips = 0; !w.unsat.empty() && flips < budget; ++flips) {
        step(w);
    }
    if (w.unsat.empty()) {
        Solution found{std::move(w.assignment)};
        save_solution.report(found);
    }
    return nullptr;
}

void help() {
    print_options(option_table);
}

} // namespace vek::@NAME@
)";

// The only template that uses @KIT@, which stands directly after -Dvek_DIR= and so has to arrive
// already quoted for the shell. readme_commands reads the first sh block of this text, so the
// commands must stay in that block, each complete on its own line; a command continued over two
// lines would come back as two.
constexpr std::string_view readme = R"(# @NAME@

A solver plug-in for the satisfiability challenge, built with the vek kit: `mod.cpp` is
the solver (a random walk), `options.hpp` its hyperparameters, and `mod.hpp` what the
plug-in's boundary calls. Every `.cpp` file of the algorithm goes into `SOURCES` in
`CMakeLists.txt`; a symbol that none of them defines fails the build with its name.

From this folder, configure, build and run the boundary tests, then compare the plug-in
with kelvane on 20 small instances:

```sh
cmake -S . -B build -Dvek_DIR=@KIT@
cmake --build build --parallel && ctest --test-dir build --output-on-failure
vek compare libkelvane.so build/lib@NAME@.so --seeds 0..19 --variables 100 --out compare
```

`vek plugin-help --plugin build/lib@NAME@.so` prints the options table, and
`--hyperparameters-b '{"flips_per_variable": 5000}'` gives `vek compare` other values.
)";

// Copies the text in one pass from left to right and replaces each marker as it is met: with the
// name walk, lib@NAME@.so becomes libwalk.so. What is put in is not scanned again, so a kit folder
// whose path happens to contain @NAME@ is kept as it is. Near the end substr returns fewer
// characters, which simply match no marker.
std::string filled(std::string_view text, const std::string& name, const std::string& kit) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 6) == "@NAME@") {
            out += name;
            i += 6;
        } else if (text.substr(i, 5) == "@KIT@") {
            out += kit;
            i += 5;
        } else {
            // An @ that starts neither marker is ordinary text and is copied like any other
            // character.
            out += text[i++];
        }
    }
    return out;
}

// Words that pass the spelling rules of algorithm_name_problem and still cannot be used: union,
// for example, would give namespace vek::union, which does not compile. The alternative operator
// spellings such as and and xor are tokens of the language too. The list is not in strict
// alphabetical order, so it has to be searched from end to end.
constexpr std::string_view reserved_names[] = {
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char8_t",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "consteval",
    "constexpr",
    "constinit",
    "const_cast",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    // Namespaces of the kit, which the algorithm's would merge with or hide.
    "satisfiability",
    "random",
    "names",
    "kelvane",
};

} // namespace

// The tests run in a fixed order and the first one that fails supplies the message, so a name with
// several faults is told of one at a time. The test for an empty name has to come first, because
// back() below needs at least one character.
std::optional<std::string> algorithm_name_problem(const std::string& name) {
    const std::string quoted = "'" + name + "'";
    if (name.empty()) {
        return std::string("the algorithm's name is empty");
    }
    // A name of exactly 64 characters is still accepted.
    if (name.size() > 64) {
        return quoted + " is longer than 64 characters";
    }
    // This also keeps out a leading digit, which no C++ identifier may have, and a leading
    // underscore.
    if (name[0] < 'a' || name[0] > 'z') {
        return quoted + " does not start with a lower-case letter";
    }
    // Plain range comparisons give the same answer in every locale, unlike the C library's
    // character tests. Since no quote, space, slash or @ gets through, the name can be put
    // unescaped into C++ code, CMake calls, file names and the README's shell commands.
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return quoted + " holds '" + std::string(1, c) +
                   "': use lower-case letters, digits and '_'";
        }
    }
    // So a_b passes, while a__b and a_ are refused.
    if (name.find("__") != std::string::npos || name.back() == '_') {
        return quoted + " has a doubled or final '_', which C++ reserves or which reads badly";
    }
    if (std::find(std::begin(reserved_names), std::end(reserved_names), name) !=
        std::end(reserved_names)) {
        return quoted + " is a C++ keyword or a namespace of the kit";
    }
    return std::nullopt;
}

namespace {

// A path as one shell word: as it is when it holds only characters that mean nothing to
// the shell, else in single quotes.
std::string shell_word(const std::string& path) {
    // all_of is true for an empty path, hence the separate test below: an empty word has to be
    // written as '' or it would vanish from the command.
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
    if (plain && !path.empty()) {
        return path;
    }
    std::string quoted = "'";
    for (const char c : path) {
        // Nothing can be escaped inside single quotes, so a quote in the path closes the string,
        // adds an escaped quote and opens it again: /a'b becomes '/a'\''b'. A space needs no more
        // than the outer quotes.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

// The name is not checked here. The paths are bare file names, so the whole project lies in one
// folder, and mod.cpp must keep its name because the generated CMakeLists.txt lists it as the
// source.
std::vector<ProjectFile> new_project_files(const std::string& name, const std::string& kit_folder) {
    const std::string kit = shell_word(kit_folder);
    return {
        {"CMakeLists.txt", filled(cmake_lists, name, kit)}, {"mod.hpp", filled(mod_hpp, name, kit)},
        {"options.hpp", filled(options_hpp, name, kit)},    {"mod.cpp", filled(mod_cpp, name, kit)},
        {"README.md", filled(readme, name, kit)},
    };
}

// The lines come back as shell text, with && and any quoting of the kit's folder still in them, so
// they need a shell to run them. A text without an sh block gives an empty list, and a block that
// is never closed runs to the end of the text.
std::vector<std::string> readme_commands(const std::string& text) {
    std::vector<std::string> commands;
    std::istringstream lines(text);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        // getline has removed the newline, so the fence must match exactly; an indented one or one
        // with trailing blanks is not recognised.
        if (!inside && line == "```sh") {
            inside = true;
        } else if (inside && line == "```") {
            // Stopping at the first closing fence leaves later blocks out.
            break;
        } else if (inside) {
            // Blank lines and comments inside the block are kept as entries as well.
            commands.push_back(line);
        }
    }
    return commands;
}

} // namespace vek::host::kit
