/*
 * Turns --plugin values into short labels that are unique within one sweep, and puts such a label
 * into a results path.
 */
#include "host/sweep/plugin_labels.hpp"

#include "host/plot/plot.hpp"

#include <algorithm>
#include <filesystem>

namespace vek::host {

std::string plugin_label(const std::string& given) {
    std::string stem = std::filesystem::path(given).stem().string();
    // A stem of exactly "lib" stays whole, since stripping it would leave nothing.
    if (stem.rfind("lib", 0) == 0 && stem.size() > 3) {
        stem.erase(0, 3);
    }
    std::string label;
    for (char ch : plot_safe_text(stem)) {
        label += ch == ' ' || ch == ',' || ch == '/' ? '_' : ch;
    }
    return label.empty() ? "plugin" : label;
}

std::vector<std::string> plugin_labels(const std::vector<std::string>& plugins) {
    std::vector<std::string> labels;
    for (const std::string& given : plugins) {
        const std::string base = plugin_label(given);
        std::string label = base;
        // Suffixed labels are searched too: bases a, a, a-2 become a, a-2, a-2-2.
        for (int n = 2; std::find(labels.begin(), labels.end(), label) != labels.end(); ++n) {
            label = base + "-" + std::to_string(n);
        }
        labels.push_back(label);
    }
    return labels;
}

std::string labelled(const std::string& path, const std::string& label) {
    std::filesystem::path p(path);
    // Read before replace_extension() strips it from p: out.jsonl with label a gives out-a.jsonl.
    const std::string extension = p.extension().string();
    return p.replace_extension().string() + "-" + label + extension;
}

} // namespace vek::host
