// The error every text-form reader throws on input of the wrong shape. Its message is one
// line that says what was expected and, where it helps, what was found instead.
#pragma once

#include <stdexcept>

namespace vek::satisfiability {

class TextFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vek::satisfiability
