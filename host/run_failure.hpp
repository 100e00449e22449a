// A failure of the run itself rather than of its input: a result that could not be
// written (disk full, say), or solves that could not be waited for. vek ends with
// exit_run_failed; whatever was written before stays.
#pragma once

#include <stdexcept>

namespace vek::host {

class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vek::host
