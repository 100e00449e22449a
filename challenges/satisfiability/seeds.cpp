/*
 * Converts seeds to and from text and instance indices. Both hex readers share hex_seed, which
 * reports bad text as an empty optional; seed_from_hex turns that into an exception, while
 * seed_from_text goes on to try a decimal index. seed_of_index and index_of_seed are inverses for
 * seeds whose bytes 8..31 are zero.
 */
#include "challenges/satisfiability/seeds.hpp"

#include "challenges/satisfiability/text_form_error.hpp"

#include <charconv>

namespace vek::satisfiability {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<Seed> hex_seed(std::string_view text) {
    if (text.size() != 64) {
        return std::nullopt;
    }
    Seed seed{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The first digit is the high half: "1f" gives 1 * 16 + 15 = 31.
        seed[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return seed;
}

} // namespace

std::string seed_hex(const Seed& seed) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (const std::uint8_t byte : seed) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

Seed seed_from_hex(std::string_view text) {
    const std::optional<Seed> seed = hex_seed(text);
    if (!seed) {
        throw TextFormError("invalid seed: expected 64 hex digits (32 bytes, byte 0 first)");
    }
    return *seed;
}

Seed seed_of_index(std::uint64_t index) {
    Seed seed{};
    for (std::size_t i = 0; i < 8; ++i) {
        // Lowest byte first: index 258 gives byte 0 = 2 and byte 1 = 1.
        seed[i] = static_cast<std::uint8_t>(index >> (8 * i));
    }
    return seed;
}

std::optional<std::uint64_t> index_of_seed(const Seed& seed) {
    std::uint64_t index = 0;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        // A seed with anything beyond byte 7 comes from no index.
        if (i >= 8 && seed[i] != 0) {
            return std::nullopt;
        }
        if (i < 8) {
            index |= static_cast<std::uint64_t>(seed[i]) << (8 * i);
        }
    }
    return index;
}

std::optional<Seed> seed_from_text(std::string_view text) {
    if (const std::optional<Seed> seed = hex_seed(text)) {
        return seed;
    }
    std::uint64_t index = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, index);
    // from_chars reports overflow through ec and stops at the first non-digit, so "17x" fails on
    // ptr. The length test also refuses small numbers padded with zeros beyond 20 digits.
    if (text.empty() || text.size() > 20 || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return seed_of_index(index);
}

} // namespace vek::satisfiability
