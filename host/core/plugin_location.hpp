// Where vek finds a plug-in given by name: beside the vek executable (the build tree),
// then in the plug-in folder of an installation (../lib/vek from the executable), so a
// copied or installed vek finds the plug-ins installed with it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vek::host {

// The folder of the running executable, from /proc/self/exe (so a symbolic link to vek
// leads to the real installation); empty when it cannot be read.
std::filesystem::path executable_folder();

// The plug-in that vek loads when --plugin is not given.
inline constexpr const char* default_plugin_name = "libkelvane.so";

// The help text of every --plugin option.
inline constexpr const char* plugin_option_help =
    "Solver plug-in: a path, or a file name looked up beside vek, then in ../lib/vek";

// The folders searched for a plug-in given by name, in order.
std::vector<std::string> plugin_search_folders();

// Takes the --plugin text. A text with a slash is a path and comes back unchanged (a
// path that does not load fails at load, with the loader's message). A bare file name
// is looked up in plugin_search_folders(); returns the first existing file. Throws
// InputError naming the folders searched when there is none.
std::string locate_plugin(const std::string& name_or_path);

} // namespace vek::host
