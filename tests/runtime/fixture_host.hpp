// The test program's side of the fixture library: the functions it calls by name. They
// are host code, so they charge nothing.
#pragma once

namespace vek::test {

// What vek_fixture_fail throws through the fixture's frames.
struct FixtureFailure {
    int code;
};

// A function for the fixture to call through an address.
int add_values(int a, int b);

} // namespace vek::test

extern "C" {
int vek_fixture_target(int value);
[[noreturn]] void vek_fixture_fail(const char* what, int code, int detail);
}
