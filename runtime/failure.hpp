// Unrecoverable failures.
//
// States the code treats as impossible or invalid (an index out of range, a division by
// zero, an invalid sampler argument, a malformed hyperparameters text) raise a Failure,
// which unwinds the stack, releasing what each frame holds. Inside the plug-in only
// `entry_point` catches it; host programs catch it where they report errors.
#pragma once

namespace vek {

// The failure's payload: a static description of what went wrong.
struct Failure {
    const char* what;
};

// Whether raising a failure also writes "failure: <what>" to standard error at the point
// where it is raised. The plug-in keeps the default; host programs that report the
// failure themselves switch it off.
extern bool report_failures;

// Takes a static message; reports it (see above) and throws Failure{what}.
[[noreturn]] void fail(const char* what);

} // namespace vek
