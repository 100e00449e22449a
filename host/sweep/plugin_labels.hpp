// The names a sweep gives its plug-ins: one per --plugin, used in the plot's key, the
// CSV's plugin column and the results file of each.
#pragma once

#include <string>
#include <vector>

namespace vek::host {

// Takes a --plugin value; returns the plug-in's name for the plot, the CSV and a file
// name: the file name's stem without "lib" (libkelvane.so: kelvane).
std::string plugin_label(const std::string& given);

// Takes every --plugin value; returns their labels, "-2", "-3"... added to a label that
// an earlier plug-in already has.
std::vector<std::string> plugin_labels(const std::vector<std::string>& plugins);

// Takes a results path and a label; returns the path with "-LABEL" before its extension.
std::string labelled(const std::string& path, const std::string& label);

} // namespace vek::host
