#include "host/batch/number_text.hpp"

#include <charconv>
#include <system_error>

namespace vek::host {

std::string shortest_text(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) {
        return "nan"; // 64 bytes hold every double; not reached
    }
    return std::string(buffer, end);
}

std::string readable_count(std::int64_t value) {
    std::string digits = std::to_string(value);
    if (value < 100000) { // short enough to read as it is
        return digits;
    }
    std::size_t zeros = 0;
    while (digits[digits.size() - 1 - zeros] == '0') {
        ++zeros;
    }
    const std::string mantissa = digits.substr(0, digits.size() - zeros);
    // The mantissa keeps one digit before the point: 25 followed by 5 zeros is 2.5e6.
    const std::size_t exponent = digits.size() - 1;
    std::string text = mantissa.substr(0, 1);
    if (mantissa.size() > 1) {
        text += "." + mantissa.substr(1);
    }
    text += "e" + std::to_string(exponent);
    return text.size() < digits.size() ? text : digits;
}

} // namespace vek::host
