/*
 * Parses the whole text under a depth limit, then looks at the kind of its top value; the parsed
 * value itself is dropped, and each refusal is an InputError.
 */
#include "host/core/hyperparameters_check.hpp"

#include "entry/hyperparameters/hyperparameters.hpp"
#include "host/errors/errors.hpp"

#include <boost/json/parser.hpp>

namespace vek::host {

namespace {

const char* kind_of(const boost::json::value& v) {
    switch (v.kind()) {
    case boost::json::kind::array:
        return "an array";
    case boost::json::kind::string:
        return "a string";
    case boost::json::kind::bool_:
        return "a boolean";
    case boost::json::kind::null:
        return "null";
    // Signed, unsigned and floating numbers share this case; an object would too, but the caller
    // asks only about values that are not one.
    default:
        return "a number";
    }
}

} // namespace

void check_hyperparameters(const std::string& text) {
    boost::json::parse_options options;
    options.max_depth = hyperparameters_max_depth;
    boost::json::parser parser({}, options);
    boost::json::error_code ec;
    // write() takes the text as complete, so an empty or cut-off text and anything but white space
    // after the value set ec.
    const std::size_t used = parser.write(text.data(), text.size(), ec);
    const std::string prefix = "--hyperparameters: expected one JSON object: ";
    if (ec == boost::json::error::too_deep) {
        throw InputError(prefix + "nested deeper than " +
                         std::to_string(hyperparameters_max_depth) + " levels (at byte " +
                         std::to_string(used) + ")");
    }
    if (ec) {
        throw InputError(prefix + ec.message() + " (at byte " + std::to_string(used) + ")");
    }
    // release() needs a finished parse, hence after the ec checks; [1] gets this far and is
    // refused as "an array".
    const boost::json::value parsed = parser.release();
    if (!parsed.is_object()) {
        throw InputError(prefix + "the text is " + kind_of(parsed));
    }
}

} // namespace vek::host
