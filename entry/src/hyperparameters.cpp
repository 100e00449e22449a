#include "entry/src/hyperparameters.hpp"

#include "runtime/failure.hpp"

#include <boost/json/parser.hpp>

namespace vek {

boost::json::value parse_hyperparameters(const char* text, std::uint64_t length,
                                         const boost::json::storage_ptr& storage) {
    boost::json::parse_options options;
    options.max_depth = hyperparameters_max_depth;
    // The parser's own stack and the value both live on `storage` (the one-call parse
    // function would put its temporaries on the default resource), and the value is
    // constructed from the parser's result: assigning it to a value made elsewhere would
    // copy it onto that value's resource.
    boost::json::parser parser(storage, options);
    parser.reset(storage);
    boost::json::error_code ec;
    parser.write(text, static_cast<std::size_t>(length), ec);
    if (ec) {
        fail("hyperparameters: the text is not well-formed JSON");
    }
    boost::json::value parsed = parser.release();
    if (!parsed.is_object()) {
        fail("hyperparameters: the text is not a JSON object");
    }
    return parsed;
}

} // namespace vek
