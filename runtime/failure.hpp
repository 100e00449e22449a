// Unrecoverable failures.
//
// States the code treats as impossible or invalid (an index out of range, a division by
// zero, an invalid sampler argument, a malformed hyperparameters text) raise a Failure,
// which unwinds the stack, releasing what each frame holds. Inside the plug-in only
// `entry_point` catches it; host programs catch it where they report errors.
#pragma once

#include <cstddef>

namespace vek {

// The failure's payload: a static description of what went wrong.
struct Failure {
    const char* what;
};

// A failure whose description is composed when it is raised (it names a value, say). The
// text travels in the thrown object itself, cut to fit, and `what` points to it, so it
// lives exactly as long as the failure, in every thread.
struct ComposedFailure : Failure {
    static constexpr std::size_t capacity = 192;
    char text[capacity];

    // Takes a message; keeps at most capacity - 1 bytes of it.
    explicit ComposedFailure(const char* message);
    ComposedFailure(const ComposedFailure& other);
    ComposedFailure& operator=(const ComposedFailure&) = delete;
};

// Whether raising a failure also writes "failure: <what>" to standard error at the point
// where it is raised. The plug-in keeps the default; host programs that report the
// failure themselves switch it off.
extern bool report_failures;

// Takes a static message; reports it (see above) and throws Failure{what}.
[[noreturn]] void fail(const char* what);

// Takes a message that need not outlive the call; reports it as fail does and throws a
// ComposedFailure holding it.
[[noreturn]] void fail_composed(const char* message);

} // namespace vek
