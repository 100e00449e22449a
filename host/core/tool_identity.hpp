// What produced a result: the version of vek and the plug-in file it loaded, named by
// path and by the SHA-256 of its bytes (a rebuilt plug-in at the same path is another one).
#pragma once

#include <string>

namespace vek::host {

// The version of vek, from the project version in the top CMakeLists.txt.
const char* vek_version();

struct PluginIdentity {
    std::string path;
    std::string sha256;
};

// Takes the path of the plug-in that will be loaded; returns it with its hash.
PluginIdentity identify_plugin(const std::string& path);

// The text of `vek --version`: the version, then the default plug-in's path and hash
// (or why it was not found).
std::string version_text();

} // namespace vek::host
