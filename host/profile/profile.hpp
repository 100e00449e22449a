// Where a plug-in's fuel went: its calling-context tree, each context with the calls and
// the fuel charged in the function itself, and each function's fuel by source line. Read
// from a profiling build's counters (profile_area.hpp), merged over solves, and compared
// between two builds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

struct ProfiledFunction {
    std::string name;    // linkage name
    std::string display; // demangled, for people
    std::string file;    // where it is defined, "" when unknown
    std::uint64_t line = 0;
    std::uint64_t calls = 0;
    std::int64_t self = 0; // fuel charged in its own code, over every context
    // Its self fuel by source line (file, line): the lines of the code inlined into it
    // carry their own files.
    std::map<std::pair<std::string, std::uint64_t>, std::int64_t> lines;
};

struct ProfileContext {
    std::size_t function = 0; // index in Profile::functions; unused for the root
    std::size_t parent = 0;   // index in Profile::contexts; the root is its own parent
    std::uint64_t calls = 0;
    std::int64_t self = 0;
    std::map<std::size_t, std::size_t> children; // function -> context
};

class Profile {
public:
    Profile();

    // Takes a function's linkage name, file and line; returns its index, added when new.
    std::size_t function(const std::string& name, const std::string& file, std::uint64_t line);
    // Takes a context and a function; returns the child context of that function, added
    // when new.
    std::size_t child(std::size_t context, std::size_t function);
    // Takes a context and what ran in it; adds the calls and fuel to it and its function.
    void add(std::size_t context, std::uint64_t calls, std::int64_t self);
    // Takes a function and a line's fuel; adds it to the function's lines.
    void add_line(std::size_t function, const std::string& file, std::uint64_t line,
                  std::int64_t fuel);
    // Takes another profile; adds its contexts, calls and fuel to this one's.
    void merge(const Profile& other);

    const std::vector<ProfiledFunction>& functions() const { return functions_; }
    const std::vector<ProfileContext>& contexts() const { return contexts_; }
    static constexpr std::size_t root = 0;
    std::int64_t total() const { return total_; }
    // Each context's fuel with everything called from it (the root's is the total).
    std::vector<std::int64_t> inclusive() const;
    // Each function's fuel with everything it called, each run counted once: a context
    // nested in another context of the same function adds nothing more.
    std::vector<std::int64_t> function_inclusive() const;

private:
    std::size_t merge_context(const Profile& other, std::size_t theirs, std::size_t mine);

    std::vector<ProfiledFunction> functions_;
    std::map<std::string, std::size_t> by_name_;
    std::vector<ProfileContext> contexts_;
    std::int64_t total_ = 0;
};

// Takes a linkage name; returns it demangled, or unchanged when it is not a mangled name.
std::string demangled(const std::string& name);

} // namespace vek::host
