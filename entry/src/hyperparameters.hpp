// Parsing the host's hyperparameters text into an object map.
#pragma once

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>

namespace vek {

// The deepest nesting a hyperparameters text may have, the object itself being level 1.
// The host checks a text against the same limit before it passes the text on.
inline constexpr std::size_t hyperparameters_max_depth = 127;

// Takes the text's bytes and the storage for the map and the parser's temporaries.
// Returns a value holding an object. Anything but exactly one JSON object, with only
// space, tab, line feed and carriage return around it and at most hyperparameters_max_depth
// levels of nesting, is a Failure. A repeated key keeps its last value.
// The parser's scratch storage is released before this returns, on every path.
boost::json::value parse_hyperparameters(const char* text, std::uint64_t length,
                                         const boost::json::storage_ptr& storage);

} // namespace vek
