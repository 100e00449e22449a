/*
 * Builds a calling-context tree and keeps three sums in step with it: fuel per context, per
 * function and in total. Functions and contexts live in vectors and refer to each other by index,
 * so indices stay valid as the vectors grow. function() and child() find or create entries, add()
 * charges fuel to them, and merge() replays another profile through the same calls. The inclusive
 * sums are computed afresh from the tree on each request.
 */
#include "host/profile/profile.hpp"

#include <cassert>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace vek::host {

std::string demangled(const std::string& name) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it is released with free and not delete.
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text != nullptr ? std::string(text.get()) : name;
}

Profile::Profile() {
    // The root takes index 0 and is its own parent through the zero defaults, so contexts_ is
    // never empty.
    contexts_.push_back({});
}

std::size_t Profile::function(const std::string& name, const std::string& file,
                              std::uint64_t line) {
    // The size before insertion is the index the new function will get. Names identify functions:
    // for a known name, the file and line passed here are ignored.
    const auto [place, added] = by_name_.try_emplace(name, functions_.size());
    if (added) {
        ProfiledFunction function;
        function.name = name;
        function.display = demangled(name);
        function.file = file;
        function.line = line;
        functions_.push_back(std::move(function));
    }
    return place->second;
}

std::size_t Profile::child(std::size_t context, std::size_t function) {
    assert(context < contexts_.size() && function < functions_.size());
    const auto found = contexts_[context].children.find(function);
    if (found != contexts_[context].children.end()) {
        return found->second;
    }
    const std::size_t added = contexts_.size();
    ProfileContext made;
    made.function = function;
    made.parent = context;
    contexts_.push_back(std::move(made));
    // The parent is looked up again by index, since push_back may have moved the vector's
    // elements. The new index is always above the parent's, which inclusive() relies on.
    contexts_[context].children.emplace(function, added);
    return added;
}

// The root stands for no function, so it can't be charged.
void Profile::add(std::size_t context, std::uint64_t calls, std::int64_t self) {
    assert(context != root && context < contexts_.size());
    contexts_[context].calls += calls;
    contexts_[context].self += self;
    functions_[contexts_[context].function].calls += calls;
    functions_[contexts_[context].function].self += self;
    total_ += self;
}

void Profile::add_line(std::size_t function, const std::string& file, std::uint64_t line,
                       std::int64_t fuel) {
    // Changes neither the function's self fuel nor the total; those come from add() alone.
    functions_[function].lines[{file, line}] += fuel;
}

std::size_t Profile::merge_context(const Profile& other, std::size_t theirs, std::size_t mine) {
    for (const auto& [their_function, their_child] : other.contexts_[theirs].children) {
        const ProfiledFunction& f = other.functions_[their_function];
        // Indices differ between profiles, so functions are matched by name and contexts by their
        // path from the root.
        const std::size_t my_child = child(mine, function(f.name, f.file, f.line));
        add(my_child, other.contexts_[their_child].calls, other.contexts_[their_child].self);
        merge_context(other, their_child, my_child);
    }
    return mine;
}

void Profile::merge(const Profile& other) {
    merge_context(other, root, root);
    // Lines belong to functions and not to contexts, so they are merged once per function, outside
    // the tree walk.
    for (const ProfiledFunction& f : other.functions_) {
        const std::size_t mine = function(f.name, f.file, f.line);
        for (const auto& [where, fuel] : f.lines) {
            add_line(mine, where.first, where.second, fuel);
        }
    }
}

std::vector<std::int64_t> Profile::inclusive() const {
    // A child is always added after its parent, so one pass from the last context back
    // has every child's sum before its parent's.
    std::vector<std::int64_t> sums(contexts_.size(), 0);
    // Runs from the last index down to 1. The root is left out because, as its own parent, it
    // would add its sum to itself.
    for (std::size_t i = contexts_.size(); i-- > 1;) {
        sums[i] += contexts_[i].self;
        sums[contexts_[i].parent] += sums[i];
    }
    return sums;
}

std::vector<std::int64_t> Profile::function_inclusive() const {
    const std::vector<std::int64_t> context_sums = inclusive();
    std::vector<std::int64_t> sums(functions_.size(), 0);
    // Depth first, with the functions on the current path: a context adds its inclusive
    // fuel to its function only when the function is not already on the path above it.
    std::vector<std::uint32_t> on_path(functions_.size(), 0);
    const auto walk = [&](const auto& self, std::size_t context) -> void {
        const ProfileContext& c = contexts_[context];
        if (context != root) {
            // For a calling b calling a, with self fuel 1, 2 and 3, the context sums are 6, 5 and
            // 3. Function a gets 6 from the outer context only, not 9, and b gets 5.
            if (on_path[c.function] == 0) {
                sums[c.function] += context_sums[context];
            }
            ++on_path[c.function];
        }
        for (const auto& entry : c.children) {
            self(self, entry.second);
        }
        // Undone on the way out, so that sibling branches do not see this context as an ancestor.
        if (context != root) {
            --on_path[c.function];
        }
    };
    walk(walk, root);
    return sums;
}

} // namespace vek::host
