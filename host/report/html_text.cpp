#include "host/report/html_text.hpp"

#include <boost/json/serializer.hpp>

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

void append_script_json(std::string& out, const boost::json::value& value, std::string& scratch) {
    // The serialization goes into `scratch` (kept by the caller, so that a page of a
    // million values allocates it once), then escaped into `out`.
    scratch.clear();
    boost::json::serializer serializer;
    serializer.reset(&value);
    char buffer[4096];
    while (!serializer.done()) {
        const std::string_view part = serializer.read(buffer, sizeof buffer);
        scratch.append(part.data(), part.size());
    }
    const std::string& text = scratch;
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
            i += 2;
        } else {
            out += c;
        }
    }
}

std::string script_json(const boost::json::value& value) {
    std::string out;
    std::string scratch;
    append_script_json(out, value, scratch);
    return out;
}

} // namespace vek::host
