// Parsing the host's hyperparameters text into an object map.
#pragma once

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <cstdint>

namespace vek {

// Takes the text's bytes and the storage for the map and the parser's temporaries.
// Returns a value holding an object. Anything but exactly one JSON object, with only
// space, tab, line feed and carriage return around it and at most 127 levels of nesting
// (the object itself being the first), is a Failure. A repeated key keeps its last value.
// The parser's scratch storage is released before this returns, on every path.
boost::json::value parse_hyperparameters(const char* text, std::uint64_t length,
                                         const boost::json::storage_ptr& storage);

} // namespace vek
