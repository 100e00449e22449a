/*
 * Raises a Failure exception, optionally printing its message first.
 */
#include "runtime/failure.hpp"

#include <cstdio>

namespace vek {

bool report_failures = true;

void fail(const char* what) {
    if (report_failures) {
        std::fputs("failure: ", stderr);
        std::fputs(what, stderr);
        std::fputc('\n', stderr);
    }
    // Copies only the pointer, so the text must outlive unwinding.
    throw Failure{what};
}

} // namespace vek
