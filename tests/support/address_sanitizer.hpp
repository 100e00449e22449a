// Whether this build runs under the AddressSanitizer, whose children cannot be held to a
// memory limit: its shadow memory and quarantine are counted against it.
#pragma once

namespace vek::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool under_address_sanitizer = true;
#else
inline constexpr bool under_address_sanitizer = false;
#endif
#else
inline constexpr bool under_address_sanitizer = false;
#endif

} // namespace vek::test
