/*
 * Raises failures by optionally writing a line to standard error and then throwing, with composed
 * texts copied into the thrown object.
 */
#include "runtime/failure.hpp"

#include <cstdio>

namespace vek {

bool report_failures = true;

namespace {

void report(const char* what) {
    if (report_failures) {
        std::fputs("failure: ", stderr);
        std::fputs(what, stderr);
        std::fputc('\n', stderr);
    }
}

// Copies at most capacity - 1 bytes of a text and its end mark.
void copy_text(char* to, const char* from, std::size_t capacity) {
    std::size_t i = 0;
    // Stopping at i + 1 == capacity keeps the last byte for the end mark.
    for (; i + 1 < capacity && from[i] != '\0'; ++i) {
        to[i] = from[i];
    }
    to[i] = '\0';
}

} // namespace

ComposedFailure::ComposedFailure(const char* message) : Failure{text} {
    copy_text(text, message, capacity);
}

// A copied `what` would still point into other's buffer, so the base is aimed at this object's own
// text.
ComposedFailure::ComposedFailure(const ComposedFailure& other) : Failure{text} {
    copy_text(text, other.text, capacity);
}

void fail(const char* what) {
    report(what);
    throw Failure{what};
}

void fail_composed(const char* message) {
    report(message);
    throw ComposedFailure(message);
}

} // namespace vek
