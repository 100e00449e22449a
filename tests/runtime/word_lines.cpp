/*
 * Turns 64-bit words into decimal text and back, each word followed by a space.
 */
#include "tests/runtime/word_lines.hpp"

#include <sstream>

namespace vek::test {

std::string encode(const std::vector<std::uint64_t>& words) {
    std::ostringstream out;
    for (const std::uint64_t word : words) {
        out << word << ' ';
    }
    return out.str();
}

std::vector<std::uint64_t> decode(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint64_t> words;
    // Extraction fails at the end or at the first non-number, which ends the list.
    for (std::uint64_t word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace vek::test
