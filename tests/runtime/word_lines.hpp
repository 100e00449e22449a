// Numbers that a forked child hands back to the test as one line of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek::test {

// Takes words; returns them as one line of decimal numbers.
std::string encode(const std::vector<std::uint64_t>& words);

// Takes the text of encode; returns the words.
std::vector<std::uint64_t> decode(const std::string& text);

} // namespace vek::test
