#include "host/core/memory_limit.hpp"

#include "host/options/memory_size.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace vek::host {

namespace {

std::optional<std::uint64_t> applied_limit;
// What RLIMIT_DATA was set to: the limit and what it does not count.
std::uint64_t applied_ceiling = 0;

} // namespace

std::optional<std::uint64_t> data_limit_usage() {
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
    const char* line = std::strstr(text, "\nVmData:");
    if (line == nullptr) {
        return std::nullopt;
    }
    const char* digits = line + std::strlen("\nVmData:");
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

std::string apply_memory_limit(std::uint64_t bytes, std::uint64_t uncounted) {
    if (bytes == 0) {
        return {};
    }
    const std::uint64_t ceiling = uncounted > UINT64_MAX - bytes ? UINT64_MAX : bytes + uncounted;
    const rlimit limit{ceiling, ceiling};
    if (setrlimit(RLIMIT_DATA, &limit) != 0) {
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
    return *used - (applied_ceiling - *applied_limit);
}

std::string memory_limit_message(std::uint64_t bytes) {
    return "memory limit of " + memory_size_text(bytes) +
           " reached (raise --memory-limit to allow more)";
}

} // namespace vek::host
