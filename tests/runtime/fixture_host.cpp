/*
 * Holds the fixture's call targets; default visibility lets the library loaded at run time find
 * the C ones by name.
 */
#include "tests/runtime/fixture_host.hpp"

namespace vek::test {

int add_values(int a, int b) {
    return a + b;
}

} // namespace vek::test

extern "C" {

__attribute__((visibility("default"))) int vek_fixture_target(int value) {
    return value + 1;
}

__attribute__((visibility("default"))) void vek_fixture_fail(const char*, int code, int) {
    throw vek::test::FixtureFailure{code};
}

} // extern "C"
