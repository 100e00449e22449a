// Shared pieces of the readers of JSON records with named fields: what a value is called
// in messages, and typed access to one field.
#pragma once

#include "challenges/satisfiability/text_form_error.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vek::satisfiability::json_fields {

// "a string \"abc\"", "an array", "a negative integer -5", ... for messages.
std::string describe(const boost::json::value& value);

// Takes a value that should be the object of `record` ("struct Challenge") with exactly
// the given keys. Returns the object. Throws TextFormError naming the record for a
// non-object, "field identifier" for a key that is not one of `keys`, and the missing key.
const boost::json::object& expect_record(const boost::json::value& value, std::string_view record,
                                         std::initializer_list<std::string_view> keys);

// Takes an integer value of field `field`; returns it when it lies in 0..max. Throws
// TextFormError naming the record, the field and what was found otherwise.
std::uint64_t expect_unsigned(const boost::json::value& value, std::string_view record,
                              std::string_view field, std::uint64_t max);

// Takes a value of field `field` that should be true or false.
bool expect_bool(const boost::json::value& value, std::string_view record, std::string_view field);

} // namespace vek::satisfiability::json_fields
