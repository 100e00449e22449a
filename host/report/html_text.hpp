// Text from result records (file names, error texts) placed in an HTML page: as element
// text or attribute values, and as JSON data inside a script element, so that no record
// can add markup or script to the page.
#pragma once

#include <boost/json/value.hpp>

#include <string>
#include <string_view>

namespace vek::host {

// Takes any text; returns it with &, <, >, " and ' replaced by character references, safe
// as element text and as a quoted attribute value.
std::string html_escape(std::string_view text);

// Takes a JSON value; returns its serialization with every <, > and & written as a \u
// escape (and U+2028, U+2029 too), so that inside <script type="application/json"> no
// string can end the element or open a comment, and JSON.parse reads back the same value.
std::string script_json(const boost::json::value& value);
// The same, appended to `out`; `scratch` is a buffer the call may use and leaves
// unspecified (passed in so that many calls reuse one).
void append_script_json(std::string& out, const boost::json::value& value, std::string& scratch);

} // namespace vek::host
