// Parsing the host's hyperparameters text into a hyperparameters map.
#pragma once

#include "entry/hyperparameters/hyperparameters_map.hpp"

#include <cstddef>
#include <cstdint>

namespace vek {

// The deepest nesting a hyperparameters text may have, the object itself being level 1.
// The host checks a text against the same limit before it passes the text on.
inline constexpr std::size_t hyperparameters_max_depth = 127;

// Takes the text's bytes; returns the map of the object the text holds. Anything but
// exactly one JSON object, with only space, tab, line feed and carriage return around it
// and at most hyperparameters_max_depth levels of nesting, is a Failure. A repeated key,
// at any level, keeps its last value. Every byte, of the map and of the parse, comes from
// the host allocator, and the parse's own storage is released before this returns, on
// every path.
HyperparametersMap parse_hyperparameters(const char* text, std::uint64_t length);

} // namespace vek
