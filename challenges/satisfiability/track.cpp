/*
 * Reads and writes the one-line key=value form of a Track and hands its numbers on as
 * InstanceParameters. read_track cuts the text at commas, demands exactly one '=' per pair, and
 * lets parse_value check the number. A flag per key records what has been seen, which catches both
 * repeated and missing keys. track_to_string writes a form that read_track accepts.
 */
#include "challenges/satisfiability/track.hpp"

#include <charconv>

namespace vek::satisfiability {

namespace {

constexpr std::string_view expected_shape = "a string of the form 'key=value,key=value'";

[[noreturn]] void bad_shape(std::string_view text) {
    throw TextFormError("invalid Track \"" + std::string(text) + "\": expected " +
                        std::string(expected_shape));
}

// Takes a value text; returns it when it is a decimal number in 0..max.
std::uint64_t parse_value(std::string_view key, std::string_view value, std::uint64_t max) {
    std::uint64_t number = 0;
    // from_chars skips no spaces and takes no sign for an unsigned type. It stops at the first
    // non-digit, so "12x" is caught by comparing end with the end of the value; a number beyond 64
    // bits sets error.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        number > max) {
        throw TextFormError("invalid Track value \"" + std::string(value) + "\" for key " +
                            std::string(key) + ": expected a decimal number in 0.." +
                            std::to_string(max));
    }
    return number;
}

} // namespace

Track read_track(std::string_view text) {
    Track track;
    bool have_variables = false;
    bool have_density = false;
    std::size_t start = 0;
    // The body runs at least once, so an empty text, like a trailing comma, yields an empty pair
    // and ends in bad_shape.
    while (true) {
        // In "num_variables=100,clauses_per_1000_variables=4200" the comma is at index 17, so the
        // first pair is 17 characters long and the next starts at 18.
        const std::size_t comma = text.find(',', start);
        const std::string_view pair = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::size_t equals = pair.find('=');
        // Refuses a pair with no '=', an empty key or a second '='. An empty value passes here and
        // is refused by parse_value.
        if (equals == std::string_view::npos || equals == 0 ||
            pair.find('=', equals + 1) != std::string_view::npos) {
            bad_shape(text);
        }
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        // Points at the flag of the matched key; the unknown-key branch throws, so it is set by
        // the time it is read.
        bool* seen = nullptr;
        if (key == "num_variables") {
            seen = &have_variables;
            track.num_variables = parse_value(key, value, UINT64_MAX);
        } else if (key == "clauses_per_1000_variables") {
            seen = &have_density;
            // The cast loses nothing, since parse_value has limited the number to UINT32_MAX.
            track.clauses_per_1000_variables =
                static_cast<std::uint32_t>(parse_value(key, value, UINT32_MAX));
        } else {
            throw TextFormError("unknown Track key \"" + std::string(key) +
                                "\": expected num_variables or clauses_per_1000_variables");
        }
        // Tested after the value is parsed, so a repeated key with a bad value is reported for its
        // value.
        if (*seen) {
            throw TextFormError("Track key " + std::string(key) + " appears more than once");
        }
        *seen = true;
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // At least one known key was read by now, so at most one is missing and the message can name
    // it.
    if (!have_variables || !have_density) {
        throw TextFormError(std::string("Track lacks the key ") +
                            (have_variables ? "clauses_per_1000_variables" : "num_variables"));
    }
    return track;
}

std::string track_to_string(const Track& track) {
    return "num_variables=" + std::to_string(track.num_variables) +
           ",clauses_per_1000_variables=" + std::to_string(track.clauses_per_1000_variables);
}

InstanceParameters track_parameters(const Track& track) noexcept {
    return InstanceParameters{track.num_variables, track.clauses_per_1000_variables};
}

} // namespace vek::satisfiability
