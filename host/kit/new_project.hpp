// The files of a new plug-in project, as `vek new NAME [DIR]` writes them: a CMake project
// that builds the algorithm NAME with the installed kit (find_package(vek),
// vek_add_plugin, vek_add_plugin_tests), a solver that reports the all-false baseline and
// runs a random walk, its options table, and a README of the three commands that
// configure, build and test it, and compare it with kelvane.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vek::host::kit {

struct ProjectFile {
    std::string path; // relative to the project's folder
    std::string text;
};

// Takes a proposed algorithm name; returns why it cannot name an algorithm, or nothing
// when it can: it becomes a C++ namespace and the library's name, so it is a lower-case
// letter followed by lower-case letters, digits and single underscores, at most 64
// characters, and neither a C++ keyword nor a namespace of the kit.
std::optional<std::string> algorithm_name_problem(const std::string& name);

// Takes a valid algorithm name and the kit's package folder (where vekConfig.cmake is);
// returns the project's files.
std::vector<ProjectFile> new_project_files(const std::string& name, const std::string& kit_folder);

// The README's commands, one per line, as they run from the project's folder: the lines
// of its first ```sh block.
std::vector<std::string> readme_commands(const std::string& readme);

} // namespace vek::host::kit
