/*
 * Builds the text that names vek and the default plug-in; the version goes in first, so it is
 * there even when the plug-in is not.
 */
#include "host/core/tool_identity.hpp"

#include "host/core/plugin_location.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/sha256.hpp"

namespace vek::host {

const char* vek_version() {
    return VEK_VERSION; // set from project(VERSION) by host/CMakeLists.txt
}

PluginIdentity identify_plugin(const std::string& path) {
    return {path, file_sha256(path)};
}

std::string version_text() {
    std::string text = std::string("vek ") + vek_version() + "\n";
    try {
        // An InputError from finding or hashing the plug-in becomes the end of the text.
        const PluginIdentity plugin = identify_plugin(locate_plugin(default_plugin_name));
        text += "plug-in " + plugin.path + "\nsha256  " + plugin.sha256;
    } catch (const InputError& e) {
        text += std::string("plug-in: ") + e.what();
    }
    return text;
}

} // namespace vek::host
