#include "host/core/child_protocol.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vek::host {

namespace {

constexpr std::size_t header_size = 1 + sizeof(std::uint64_t);
constexpr std::size_t counter_words = 6;

int allocation_failure_fd = -1;

void write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(70); // the parent is gone: nothing left to report to
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

ChildRecords parse_child_records(std::string_view bytes) {
    ChildRecords records;
    std::size_t at = 0;
    while (bytes.size() - at >= header_size) {
        const auto tag = static_cast<ChildTag>(bytes[at]);
        std::uint64_t size = 0;
        std::memcpy(&size, bytes.data() + at + 1, sizeof size);
        if (size > bytes.size() - at - header_size) {
            break; // the child died in the middle of a record
        }
        const std::string_view payload = bytes.substr(at + header_size, size);
        switch (tag) {
        case ChildTag::budget:
            if (payload.size() == sizeof(std::int64_t)) {
                std::int64_t budget = 0;
                std::memcpy(&budget, payload.data(), sizeof budget);
                records.fuel_budget = budget;
            }
            break;
        case ChildTag::report:
            records.reports.emplace_back(payload.begin(), payload.end());
            break;
        case ChildTag::error:
            records.error = std::string(payload);
            break;
        case ChildTag::counters:
            if (payload.size() == counter_words * sizeof(std::int64_t)) {
                std::int64_t c[counter_words];
                std::memcpy(c, payload.data(), sizeof c);
                records.counters =
                    RunCounters{c[0], c[1], static_cast<std::uint64_t>(c[2]), c[3], c[4], c[5]};
            }
            break;
        case ChildTag::failure:
            records.failure = std::string(payload);
            break;
        }
        at += header_size + size;
    }
    return records;
}

void send_record(int fd, ChildTag tag, const void* data, std::uint64_t size) {
    write_all(fd, &tag, 1);
    write_all(fd, &size, sizeof size);
    write_all(fd, data, size);
}

void send_counters(int fd, const RunCounters& counters) {
    const std::int64_t c[counter_words] = {
        counters.fuel_budget,
        counters.fuel_remaining,
        static_cast<std::int64_t>(counters.runtime_signature),
        counters.curr_memory_usage,
        counters.total_memory_usage,
        counters.max_memory_usage,
    };
    send_record(fd, ChildTag::counters, c, sizeof c);
}

void send_budget(int fd, std::int64_t budget) {
    send_record(fd, ChildTag::budget, &budget, sizeof budget);
}

void set_allocation_failure_fd(int fd) {
    allocation_failure_fd = fd;
}

void report_refused_allocation(unsigned long long size, unsigned long long align) {
    const std::string message = "the host refused an allocation of " + std::to_string(size) +
                                " bytes (alignment " + std::to_string(align) +
                                "): the instance is too large for this machine's memory";
    if (allocation_failure_fd >= 0) {
        send_record(allocation_failure_fd, ChildTag::failure, message.data(), message.size());
    }
    std::fprintf(stderr, "vek: %s\n", message.c_str());
}

} // namespace vek::host
