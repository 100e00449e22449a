#include "host/core/shell_words.hpp"

#include <cassert>
#include <cstddef>

namespace vek::host {

namespace {

// The length of the UTF-8 sequence of a printable character at `at`, or 0 when the bytes
// there are not one (not UTF-8: a stray continuation byte, an overlong form, a surrogate,
// past U+10FFFF, cut short) or are a control character (C0, DEL or C1).
std::size_t printable_at(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > s.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(at + i) & 0x3f);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
        (code >= 0x80 && code <= 0x9f)) {
        return 0;
    }
    return length;
}

bool all_printable(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t n = printable_at(s, at);
        if (n == 0) {
            return false;
        }
        at += n;
    }
    return true;
}

} // namespace

std::string shell_quoted(std::string_view text) {
    if (all_printable(text)) {
        // Inside single quotes the shell reads every character as itself; a single quote
        // ends the quoted part, is given escaped, and a new quoted part begins.
        std::string quoted = "'";
        for (const char c : text) {
            quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
        }
        return quoted + "'";
    }
    static const char digits[] = "0123456789abcdef";
    std::string quoted = "$'";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = printable_at(text, at);
        if (n == 0) {
            const auto b = static_cast<unsigned char>(text[at]);
            quoted += "\\x";
            quoted += digits[b >> 4];
            quoted += digits[b & 15];
            ++at;
            continue;
        }
        if (text[at] == '\\' || text[at] == '\'') {
            quoted += '\\';
        }
        quoted.append(text.substr(at, n));
        at += n;
    }
    assert(all_printable(quoted));
    return quoted + "'";
}

std::string shell_word(std::string_view text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "abcdefghijklmnopqrstuvwxyz"
                                                "0123456789_/.,:=+@%-") == std::string_view::npos;
    return plain ? std::string(text) : shell_quoted(text);
}

std::string shell_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        line += (line.empty() ? "" : " ") + shell_word(w);
    }
    return line;
}

} // namespace vek::host
