/*
 * Escapes text for two places in an HTML page: markup, and JSON held in a script element. Each
 * function copies its input once from left to right, replacing the characters that matter there.
 */
#include "host/report/html_text.hpp"

#include <boost/json/serialize.hpp>

namespace vek::host {

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Output is not scanned again, so the ampersands added here are not escaped twice: "<&"
        // becomes "&lt;&amp;".
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string script_json(const boost::json::value& value) {
    const std::string text = boost::json::serialize(value);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xe2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            // U+2028 and U+2029: line separators to a script parser; only ever inside a
            // JSON string here, where the escape means the same character.
            out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            // With the loop's own increment this skips all three UTF-8 bytes.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace vek::host
