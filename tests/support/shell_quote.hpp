// Quoting a word for a POSIX shell command line, for tests that run scripts.
#pragma once

#include <string>

namespace vek::test {

// Takes any text; returns it in single quotes, each ' in it written as '\'' so that the
// shell reads the text back unchanged.
inline std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

} // namespace vek::test
