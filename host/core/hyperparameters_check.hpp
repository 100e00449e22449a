// The host's check of a --hyperparameters text, made before any solve starts, so that a
// malformed text is refused as bad input with the parser's reason instead of failing
// every solve inside the plug-in.
#pragma once

#include <string>

namespace vek::host {

// Takes the text. Returns when the plug-in's reader takes it: exactly one JSON object,
// only JSON white space around it, at most hyperparameters_max_depth levels of nesting
// (the same Boost.JSON rules the plug-in parses with). Throws InputError
// "--hyperparameters: expected one JSON object: <reason>" otherwise.
void check_hyperparameters(const std::string& text);

} // namespace vek::host
