// `vek plugin-help`: loads the plug-in and calls its exported help.
#include "host/cli/commands.hpp"
#include "host/core/plugin.hpp"
#include "host/core/plugin_location.hpp"

#include <cstdio>
#include <memory>

namespace vek::host {

void add_help_command(CLI::App& app) {
    auto* cmd = app.add_subcommand("plugin-help", "Print the plug-in's own help text");
    auto path = std::make_shared<std::string>(default_plugin_name);
    cmd->add_option("--plugin", *path, plugin_option_help)->capture_default_str();
    cmd->callback([path] {
        Plugin plugin(locate_plugin(*path));
        plugin.help();
        std::fflush(stdout);
    });
}

} // namespace vek::host
