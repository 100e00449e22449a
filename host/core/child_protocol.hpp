// What a child process tells its parent about one solve, over one pipe: a stream of
// records, each a tag byte, a 64-bit length in the host's byte order and that many
// payload bytes. The child writes each record as it happens, so that a child that dies
// mid-solve loses nothing it had already sent; the parent parses whatever arrived, and
// a record torn by the child's death is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// The record tags.
enum class ChildTag : char {
    budget = 'B',   // the fuel budget before the call: one signed word
    report = 'R',   // one assignment
    error = 'E',    // the returned error value's message
    counters = 'C', // the six words of RunCounters after the call
    failure = 'F',  // the child could not start (or finish) the call: a message
};

struct RunCounters {
    std::int64_t fuel_budget = 0; // as written before the call (or the load value)
    std::int64_t fuel_remaining = 0;
    std::uint64_t runtime_signature = 0;
    std::int64_t curr_memory_usage = 0;
    std::int64_t total_memory_usage = 0;
    std::int64_t max_memory_usage = 0;
};

// Takes counters; returns the fuel used, budget minus remaining, or nothing when that
// does not fit in 64 bits (which the parser refuses; the child's words are untrusted).
std::optional<std::int64_t> fuel_used(const RunCounters& counters);

// Everything a child sent, as parsed by the parent.
struct ChildRecords {
    std::optional<std::int64_t> fuel_budget;
    std::vector<std::vector<std::uint8_t>> reports;
    std::optional<std::string> error;
    std::optional<RunCounters> counters;
    std::string failure; // empty: none sent
    // Empty when every record was well formed; otherwise what was wrong with the first
    // one that was not (an unknown tag, a payload of the wrong size, a length beyond the
    // caps). Nothing after that record is read.
    std::string malformed;
};

// The most that one record may hold. The child runs the plug-in's code, so what it sends
// is untrusted: a length is checked against these before any byte of its payload is kept.
struct ChildLimits {
    // A report is one assignment: at most num_variables bytes (the generator's and the
    // readers' largest instance by default).
    std::uint64_t report_bytes = 2147483646;
    // An error or failure message.
    std::uint64_t text_bytes = 1 << 20;
    // All the reports of one solve together, each counted with report_overhead_bytes
    // for its record in the parent: a plug-in that reports without end cannot make the
    // parent hold more than this.
    std::uint64_t reports_total_bytes = std::uint64_t{1} << 28;
};

// What the parent spends on one report besides its bytes.
inline constexpr std::uint64_t report_overhead_bytes = 64;

// Takes the instance's variable count; returns the limits of its solve: every report
// that long at the most, and reports held in total up to the default bound or four
// reports' worth, whichever is more.
ChildLimits child_limits_for(std::uint64_t variables);

// Parses a child's stream as it arrives, keeping only whole records. Once a record is
// malformed the parser stops and ignores whatever follows, so that a forged length never
// makes the parent buffer or allocate what it declares.
//
// Besides its own shape, a record is malformed when it breaks the order the child keeps:
// the counters come last (nothing follows them), there is at most one budget record, the
// budget is the one the parent had the child write, if it chose one, and the counters carry
// the budget record's, and the fuel used that the counters give fits in 64 bits.
class ChildRecordParser {
public:
    // Takes the caps, and the budget that the parent had the child write (none: it kept
    // the plug-in's load value).
    explicit ChildRecordParser(const ChildLimits& limits = {},
                               std::optional<std::int64_t> written_budget = std::nullopt)
        : limits_(limits), written_budget_(written_budget) {}

    // Takes the next bytes received; parses every record they complete.
    void feed(std::string_view bytes);
    bool malformed() const { return !records_.malformed.empty(); }
    // The records parsed so far (a torn last record is not among them).
    const ChildRecords& records() const { return records_; }
    ChildRecords take() { return std::move(records_); }

private:
    // Takes a well-formed record's value; returns why it breaks the stream's order (see
    // above), or an empty text.
    std::string budget_problem(std::int64_t budget) const;
    std::string counters_problem(const RunCounters& counters) const;

    ChildLimits limits_;
    std::optional<std::int64_t> written_budget_;
    std::string pending_; // the bytes of a record not yet complete
    ChildRecords records_;
    std::uint64_t reports_held_ = 0; // the reports' bytes and overheads so far
};

// Takes the bytes received from a child, the caps on its records and the budget the
// parent had it write, if any; returns its records. Pure: any bytes at all yield a result (a torn
// last record is dropped, a malformed one ends the parse and is named in `malformed`), so that a
// child which wrote garbage cannot harm the parent.
ChildRecords parse_child_records(std::string_view bytes, const ChildLimits& limits = {},
                                 std::optional<std::int64_t> written_budget = std::nullopt);

// In the child: takes the record pipe, a tag and its payload; writes the record. When
// the parent is gone the child ends with status 70, since nothing is left to report to.
void send_record(int fd, ChildTag tag, const void* data, std::uint64_t size);
void send_counters(int fd, const RunCounters& counters);
void send_budget(int fd, std::int64_t budget);

// In the child: takes the record pipe of the run in progress, or -1; a refused
// allocation is then sent there as the run's failure before the process aborts.
void set_allocation_failure_fd(int fd);

// Takes the size and alignment of a request that the host allocator refused; sends the
// failure to the pipe set by set_allocation_failure_fd, if any, and prints it on
// standard error. Called by the tool's allocator entry points just before they abort.
void report_refused_allocation(unsigned long long size, unsigned long long align);

} // namespace vek::host
