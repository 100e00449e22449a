#include "host/core/memory_limit.hpp"

#include "host/errors/errors.hpp"
#include "host/options/memory_size.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace vek::host {

namespace {

std::optional<std::uint64_t> applied_limit;
// What RLIMIT_DATA was set to: the limit and what it does not count.
std::uint64_t applied_ceiling = 0;

// Takes a field of /proc/self/status ("VmData", say); returns its bytes, or nothing when
// /proc does not say.
std::optional<std::uint64_t> status_bytes(const char* field) {
    // Read without allocating: a child calls this right after the fork.
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[8192];
    std::size_t size = 0;
    for (ssize_t n;
         size < sizeof text - 1 && (n = read(fd, text + size, sizeof text - 1 - size)) != 0;) {
        if (n > 0) {
            size += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            break;
        }
    }
    close(fd);
    text[size] = '\0';
    char key[32];
    std::snprintf(key, sizeof key, "\n%s:", field);
    const char* line = std::strstr(text, key);
    if (line == nullptr) {
        return std::nullopt;
    }
    const char* digits = line + std::strlen(key);
    while (*digits == ' ' || *digits == '\t') {
        ++digits;
    }
    std::uint64_t kilobytes = 0;
    const auto [end, ec] = std::from_chars(digits, text + size, kilobytes);
    if (ec != std::errc() || end == digits || kilobytes > (UINT64_MAX >> 10)) {
        return std::nullopt;
    }
    return kilobytes << 10;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Takes a resource and a limit; sets both its soft and hard limit to that, or to the hard
// limit in force when that is lower (the caller's own, as ulimit -v sets, binds as well;
// and no process can raise it again). Returns false with errno set when it cannot.
bool lower_limit(__rlimit_resource_t resource, std::uint64_t bytes) {
    rlimit now{};
    if (getrlimit(resource, &now) != 0) {
        return false;
    }
    const rlim_t value =
        now.rlim_max != RLIM_INFINITY && now.rlim_max < bytes ? now.rlim_max : bytes;
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

} // namespace

std::optional<std::uint64_t> data_limit_usage() {
    return status_bytes("VmData");
}

std::string apply_memory_limit(std::uint64_t bytes, std::uint64_t uncounted) {
    if (bytes == 0) {
        return {};
    }
    const std::uint64_t ceiling = saturating_add(bytes, uncounted);
    // The address-space limit counts what the data limit does not: shared mappings,
    // memory-file mappings, read-only mappings. What the process held outside its data
    // when it started (code, stacks, the reservations of a sanitizer's run-time) is left
    // out of it, as the parent's heap is left out of the data limit. (Without /proc to
    // say what that is, no address-space limit could be told from one that stops the
    // process at once: there is none then.)
    const std::optional<std::uint64_t> data = data_limit_usage();
    const std::optional<std::uint64_t> mapped = status_bytes("VmSize");
    const bool limit_space = data && mapped && *mapped >= *data;
    const std::uint64_t space =
        limit_space
            ? saturating_add(saturating_add(ceiling, *mapped - *data), address_space_headroom)
            : 0;
    if (!lower_limit(RLIMIT_DATA, ceiling) || (limit_space && !lower_limit(RLIMIT_AS, space))) {
        return "cannot set the memory limit of " + memory_size_text(bytes) + ": " +
               std::strerror(errno);
    }
    applied_limit = bytes;
    applied_ceiling = ceiling;
    return {};
}

std::optional<std::uint64_t> applied_memory_limit() {
    return applied_limit;
}

std::optional<std::uint64_t> memory_limit_already_reached() {
    if (!applied_limit) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> used = data_limit_usage();
    if (!used || *used <= applied_ceiling) {
        return std::nullopt;
    }
    // Takes the uncounted part off again: with a limit of 512 MiB, a ceiling of 612 MiB and 700
    // MiB in use, the result is 700 - 100 = 600 MiB. The test above keeps the subtraction from
    // going below zero.
    return *used - (applied_ceiling - *applied_limit);
}

std::string memory_limit_message(std::uint64_t bytes) {
    return "memory limit of " + memory_size_text(bytes) +
           " reached (raise --memory-limit to allow more)";
}

} // namespace vek::host
