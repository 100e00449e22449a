// The errors that reach a vek user, one hierarchy rooted in std::exception. Each kind maps
// to one exit status (host/errors/exit_status.hpp); the message says what was wrong and what to do.
#pragma once

#include <stdexcept>

namespace vek::host {

// Every error vek reports to its user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bad usage or input: an option, an instance file, a seed, a results file that is not
// vek's. Nothing was run, or the input named in the message was refused.
class InputError : public Error {
public:
    using Error::Error;
};

// A failure of the run itself rather than of its input: a result that could not be
// written (disk full, say), or solves that could not be waited for. Whatever was written
// before stays.
class RunFailure : public Error {
public:
    using Error::Error;
};

} // namespace vek::host
