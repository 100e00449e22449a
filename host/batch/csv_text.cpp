/*
 * Quotes a field only when it must: plain text passes unchanged, while a lone quote becomes four
 * quotes.
 */
#include "host/batch/csv_text.hpp"

namespace vek::host {

std::string csv_text(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace vek::host
