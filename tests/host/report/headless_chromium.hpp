// Opening a page in headless Chromium from a test: its DOM after the page's scripts ran
// (--dump-dom), or a screenshot. A fresh profile folder each time, nothing from the
// network, and --no-sandbox only when the test runs as root (Chromium refuses otherwise).
#pragma once

#include "tests/support/process.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vek::test {

// The Chromium that CMake found; empty when none is installed.
inline std::string chromium_path() {
    return VEK_CHROMIUM;
}

inline std::vector<std::string> chromium_words(const std::filesystem::path& profile) {
    std::vector<std::string> words = {"/usr/bin/timeout",
                                      "120",
                                      chromium_path(),
                                      "--headless",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile.string()};
    if (geteuid() == 0) {
        words.push_back("--no-sandbox");
    }
    return words;
}

// Takes a page and a URL fragment ("" for none); returns Chromium's run, the serialized
// DOM in `out`.
inline ProcessRun dump_dom(const std::filesystem::path& page, const std::string& fragment,
                           const std::filesystem::path& profile) {
    std::vector<std::string> words = chromium_words(profile);
    words.push_back("--dump-dom");
    words.push_back("file://" + std::filesystem::absolute(page).string() + fragment);
    return run_program(words);
}

// Takes a page; writes its screenshot at 1280x800 to `png`.
inline ProcessRun screenshot(const std::filesystem::path& page, const std::filesystem::path& png,
                             const std::filesystem::path& profile) {
    std::vector<std::string> words = chromium_words(profile);
    words.push_back("--screenshot=" + png.string());
    words.push_back("--window-size=1280,800");
    words.push_back("file://" + std::filesystem::absolute(page).string());
    return run_program(words);
}

} // namespace vek::test
