// Running a piece of a test in a forked child, so that a budget can end the process and
// every run starts from a freshly loaded library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek::test {

struct ChildOutcome {
    bool exited = false; // false when a signal ended the child
    int status = -1;     // the exit status when exited
    std::string output;  // everything the child wrote to standard output
};

// Takes a body; runs it in a forked child whose standard output goes to a pipe. When the
// body returns, its text is written to standard output and the child exits with status 0;
// when it throws, the child exits with status 3. Returns once the child has ended.
ChildOutcome run_in_child(const std::function<std::string()>& body);

// Takes a readable descriptor; returns everything read from it up to end of file. An
// interrupted read is retried; any other read error throws std::runtime_error naming it.
std::string read_to_end(int fd);

// Takes words; returns them as one line of decimal numbers.
std::string encode(const std::vector<std::uint64_t>& words);

// Takes the text of encode; returns the words.
std::vector<std::uint64_t> decode(const std::string& text);

} // namespace vek::test
