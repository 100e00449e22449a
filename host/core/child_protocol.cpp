/*
 * Both ends of the pipe between a solving child and its parent. In the child, the send functions
 * frame each value as a header and a payload through write_all; in the parent, feed collects the
 * bytes, checks each header before its payload and files the value in records_. The two sides
 * share the header layout and the order of the counter words, so a change to one must be made in
 * the other. The descriptor for refused allocations is process-wide state, set apart from the call
 * that uses it.
 */
#include "host/core/child_protocol.hpp"

#include "host/core/memory_limit.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vek::host {

namespace {

// One tag byte and an 8-byte length, 9 bytes with no padding, as send_record writes them.
constexpr std::size_t header_size = 1 + sizeof(std::uint64_t);
constexpr std::size_t counter_words = 6;

// Stays -1 until a run sets it; report_refused_allocation then writes to standard error alone.
int allocation_failure_fd = -1;

// A pipe may take only part of the data, so the loop advances by what was written until nothing is
// left. An interrupted call wrote nothing and is simply repeated.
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

// The bytes may be cut anywhere, even inside a header: what does not complete a record waits in
// pending_ for the next call. All checks that need only the header come before the wait for the
// payload, so an error record declaring 2^40 bytes is refused on its first 9 bytes.
void ChildRecordParser::feed(std::string_view bytes) {
    if (malformed()) {
        return;
    }
    pending_.append(bytes);
    std::size_t used = 0;
    // Parse in place; the consumed prefix is dropped once, at the end.
    while (!malformed()) {
        const std::string_view rest = std::string_view(pending_).substr(used);
        if (rest.size() < header_size) {
            break;
        }
        std::uint64_t size = 0;
        // Copied rather than read through a pointer, since the length starts at offset 1 and is
        // not aligned.
        std::memcpy(&size, rest.data() + 1, sizeof size);
        const auto tag = static_cast<ChildTag>(rest[0]);
        std::uint64_t cap = 0;
        // For budget and counters the cap is also the exact size, which the second switch demands;
        // for the other tags it is only an upper bound.
        switch (tag) {
        case ChildTag::budget:
            cap = sizeof(std::int64_t);
            break;
        case ChildTag::counters:
            cap = counter_words * sizeof(std::int64_t);
            break;
        case ChildTag::report:
            cap = limits_.report_bytes;
            break;
        case ChildTag::error:
        case ChildTag::failure:
            cap = limits_.text_bytes;
            break;
        default:
            records_.malformed = "a record with the unknown tag " +
                                 std::to_string(static_cast<unsigned char>(rest[0]));
            break;
        }
        if (malformed()) {
            break;
        }
        // Tested before this record's own value is stored, so a second counters record is refused
        // too.
        if (records_.counters) {
            records_.malformed = "a record of tag '" + std::string(1, rest[0]) +
                                 "' after the counters record, which ends the stream";
            break;
        }
        if (size > cap) {
            records_.malformed = "a record of tag '" + std::string(1, rest[0]) + "' declares " +
                                 std::to_string(size) + " bytes, more than its limit of " +
                                 std::to_string(cap);
            break;
        }
        // Cannot wrap: reports_held_ grows only by amounts that this check has found to fit.
        const std::uint64_t room = limits_.reports_total_bytes - reports_held_;
        // The size is compared first so that the subtraction cannot wrap. With 100 bytes of room,
        // a 36-byte report fits exactly with its 64 of overhead, while a 40-byte one leaves 60 and
        // is refused.
        if (tag == ChildTag::report && (size > room || room - size < report_overhead_bytes)) {
            records_.malformed = "the reports reach more than " +
                                 std::to_string(limits_.reports_total_bytes) + " bytes (" +
                                 std::to_string(records_.reports.size() + 1) +
                                 " reports), more than one solve may hold";
            break;
        }
        if (size > rest.size() - header_size) {
            break; // not whole yet (or the child died in the middle of it)
        }
        const std::string_view payload = rest.substr(header_size, size);
        switch (tag) {
        case ChildTag::budget:
        case ChildTag::counters:
            if (payload.size() != cap) {
                records_.malformed = "a record of tag '" + std::string(1, rest[0]) + "' of " +
                                     std::to_string(size) + " bytes instead of " +
                                     std::to_string(cap);
            } else if (tag == ChildTag::budget) {
                std::int64_t budget = 0;
                std::memcpy(&budget, payload.data(), sizeof budget);
                records_.malformed = budget_problem(budget);
                if (!malformed()) {
                    records_.fuel_budget = budget;
                }
            } else {
                std::int64_t c[counter_words];
                std::memcpy(c, payload.data(), sizeof c);
                // The words are taken in the order send_counters puts them in. The signature
                // travels as a signed word and the cast gives back the same 64 bits.
                const RunCounters counters{c[0], c[1], static_cast<std::uint64_t>(c[2]),
                                           c[3], c[4], c[5]};
                records_.malformed = counters_problem(counters);
                if (!malformed()) {
                    records_.counters = counters;
                }
            }
            break;
        case ChildTag::report:
            records_.reports.emplace_back(payload.begin(), payload.end());
            reports_held_ += size + report_overhead_bytes;
            break;
        case ChildTag::error:
            records_.error = std::string(payload);
            break;
        case ChildTag::failure:
            records_.failure = std::string(payload);
            break;
        }
        used += header_size + static_cast<std::size_t>(size);
    }
    if (malformed()) {
        // No later call reads these bytes, so the buffer is given up instead of kept for the
        // parser's lifetime.
        pending_.clear();
        pending_.shrink_to_fit();
    } else {
        pending_.erase(0, used);
    }
}

ChildLimits child_limits_for(std::uint64_t variables) {
    ChildLimits limits;
    limits.report_bytes = variables;
    // The guard keeps the product within 64 bits. For 100,000,000 variables it gives 4 *
    // 100,000,064 = 400,000,256, which replaces the default of 268,435,456; up to 67,108,800
    // variables the default stands.
    const std::uint64_t four =
        variables > UINT64_MAX / 8 ? UINT64_MAX : 4 * (variables + report_overhead_bytes);
    limits.reports_total_bytes = std::max(limits.reports_total_bytes, four);
    return limits;
}

// Runs before the new budget is stored, so a budget already present means a second record.
std::string ChildRecordParser::budget_problem(std::int64_t budget) const {
    if (records_.fuel_budget) {
        return "a second budget record";
    }
    if (written_budget_ && budget != *written_budget_) {
        return "a budget record of " + std::to_string(budget) + " where the parent wrote " +
               std::to_string(*written_budget_);
    }
    return {};
}

// Without an earlier budget record the first comparison is skipped, and only the range of the fuel
// used is checked.
std::string ChildRecordParser::counters_problem(const RunCounters& counters) const {
    if (records_.fuel_budget && counters.fuel_budget != *records_.fuel_budget) {
        return "counters with a fuel budget of " + std::to_string(counters.fuel_budget) +
               " after a budget record of " + std::to_string(*records_.fuel_budget);
    }
    if (!fuel_used(counters)) {
        return "counters whose fuel used (" + std::to_string(counters.fuel_budget) + " minus " +
               std::to_string(counters.fuel_remaining) + ") does not fit in 64 bits";
    }
    return {};
}

std::optional<std::int64_t> fuel_used(const RunCounters& counters) {
    std::int64_t used = 0;
    // Remaining fuel may be negative: 100 minus -20 gives 120 used. A budget of 0 with the lowest
    // 64-bit value remaining overflows and gives nothing.
    if (__builtin_sub_overflow(counters.fuel_budget, counters.fuel_remaining, &used)) {
        return std::nullopt;
    }
    return used;
}

ChildRecords parse_child_records(std::string_view bytes, const ChildLimits& limits,
                                 std::optional<std::int64_t> written_budget) {
    ChildRecordParser parser(limits, written_budget);
    parser.feed(bytes);
    return parser.take();
}

// Three separate writes, so the parent can receive a header without its payload; feed waits for
// the rest.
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
    const std::string refused = "the host refused an allocation of " + std::to_string(size) +
                                " bytes (alignment " + std::to_string(align) + ")";
    // With a limit in force the message leads with it; otherwise the machine's memory is given as
    // the cause.
    const std::optional<std::uint64_t> limit = applied_memory_limit();
    const std::string message =
        limit ? memory_limit_message(*limit) + ": " + refused
              : refused + ": the instance is too large for this machine's memory";
    if (allocation_failure_fd >= 0) {
        send_record(allocation_failure_fd, ChildTag::failure, message.data(), message.size());
    }
    std::fprintf(stderr, "vek: %s\n", message.c_str());
}

} // namespace vek::host
