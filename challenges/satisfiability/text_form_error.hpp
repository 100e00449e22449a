// The error every text-form reader throws on input of the wrong shape. Its message is one
// line that says what was expected and, where it helps, what was found instead.
#pragma once

#include <stdexcept>
#include <string>

namespace vek::satisfiability {

class TextFormError : public std::runtime_error {
public:
    // Messages quote pieces of the input, which may hold line breaks or other control
    // characters; those are written as escapes so that the message stays one line.
    explicit TextFormError(const std::string& message) : std::runtime_error(one_line(message)) {}

    // Takes a text; returns it with line breaks and control characters (NUL included)
    // written as escapes.
    static std::string one_line(const std::string& message) {
        static const char hex[] = "0123456789abcdef";
        std::string out;
        for (const char c : message) {
            const auto b = static_cast<unsigned char>(c);
            if (b == '\n') {
                out += "\\n";
            } else if (b == '\r') {
                out += "\\r";
            } else if (b == '\t') {
                out += "\\t";
            } else if (b < 0x20 || b == 0x7f) {
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                out += c;
            }
        }
        return out;
    }
};

} // namespace vek::satisfiability
