/*
 * Checks parsed JSON values against the shape a record needs and hands back plain C++ values. A
 * reader first gives the whole value to expect_record, which settles that it is an object with
 * exactly the wanted keys; each field then goes through expect_unsigned or expect_bool. A rejected
 * value ends in a TextFormError that names the record. Nothing is stored between calls.
 */
#include "challenges/satisfiability/json_fields.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace vek::satisfiability::json_fields {

namespace {

// Long strings are cut so that an error stays one readable line.
std::string excerpt(const boost::json::value& value) {
    // Serializing gives the JSON spelling, so a string arrives quoted and with its escapes.
    std::string text = boost::json::serialize(value);
    // 40 characters pass whole; from 41 on, 37 are kept and the dots bring the result back to 40.
    if (text.size() > 40) {
        text.resize(37);
        text += "...";
    }
    return text;
}

// Joins the keys for a message: three keys a, b, c give "`a`, `b` or `c`", and a single key stands
// alone.
std::string key_list(std::initializer_list<std::string_view> keys) {
    std::string list;
    std::size_t i = 0;
    for (std::string_view key : keys) {
        if (i != 0) {
            list += i + 1 == keys.size() ? " or " : ", ";
        }
        list += '`';
        list += key;
        list += '`';
        ++i;
    }
    return list;
}

} // namespace

std::string describe(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::null:
        return "null";
    case boost::json::kind::bool_:
        return value.get_bool() ? "the boolean true" : "the boolean false";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
        return "the integer " + excerpt(value);
    case boost::json::kind::double_:
        return "the floating-point number " + excerpt(value);
    case boost::json::kind::string:
        return "the string " + excerpt(value);
    case boost::json::kind::array:
        return "an array";
    case boost::json::kind::object:
        return "an object";
    }
    // Only a kind outside the enumerators above gets here; the line gives the function a result on
    // every path.
    return "an unknown value";
}

const boost::json::object& expect_record(const boost::json::value& value, std::string_view record,
                                         std::initializer_list<std::string_view> keys) {
    const boost::json::object* object = value.if_object();
    if (object == nullptr) {
        throw TextFormError("invalid type: " + describe(value) + ", expected " +
                            std::string(record));
    }
    // Unknown keys are looked for before missing ones, so a misspelt key is reported under the
    // name that was typed.
    for (const auto& entry : *object) {
        bool known = false;
        for (std::string_view key : keys) {
            known = known || entry.key() == key;
        }
        if (!known) {
            throw TextFormError("unknown key `" + std::string(entry.key()) + "` in " +
                                std::string(record) + ", expected field identifier " +
                                key_list(keys));
        }
    }
    // With the unknown keys ruled out, this makes the key set exactly `keys`, and callers may use
    // at() on them.
    for (std::string_view key : keys) {
        if (!object->contains(key)) {
            throw TextFormError("missing field `" + std::string(key) + "` in " +
                                std::string(record));
        }
    }
    // The reference points into the caller's value, which has to outlive it.
    return *object;
}

std::uint64_t expect_unsigned(const boost::json::value& value, std::string_view record,
                              std::string_view field, std::uint64_t max) {
    std::uint64_t result = 0;
    bool ok = false;
    // Boost.JSON parses an integer as int64 when it fits and as uint64 above that: 5 comes as
    // int64, 2^63 as uint64. A number written 5.0 is a double, matches neither branch and is
    // refused.
    if (const std::uint64_t* u = value.if_uint64()) {
        result = *u;
        ok = true;
    } else if (const std::int64_t* i = value.if_int64()) {
        ok = *i >= 0;
        // For -1 this wraps to 2^64 - 1, which is never returned because ok is already false.
        result = static_cast<std::uint64_t>(*i);
    }
    if (!ok || result > max) {
        throw TextFormError("invalid value for field `" + std::string(field) + "` of " +
                            std::string(record) + ": " + describe(value) +
                            ", expected an integer in 0.." + std::to_string(max));
    }
    return result;
}

bool expect_bool(const boost::json::value& value, std::string_view record, std::string_view field) {
    if (!value.is_bool()) {
        throw TextFormError("invalid value for field `" + std::string(field) + "` of " +
                            std::string(record) + ": " + describe(value) +
                            ", expected true or false");
    }
    return value.get_bool();
}

} // namespace vek::satisfiability::json_fields
