// The instrumented fixture library (fixtures.cpp), loaded by name, with its counters.
#pragma once

#include "entry/include/boundary/names.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vek::test {

// What the host can read of an instrumented library.
struct CounterValues {
    std::int64_t fuel;
    std::uint64_t signature;
    std::int64_t current;
    std::int64_t total;
    std::int64_t peak;
};

class FixtureLibrary {
public:
    // Takes the library's path; loads it (once per process, never unloaded).
    explicit FixtureLibrary(const std::string& path)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            throw std::runtime_error(dlerror());
        }
    }

    template <class Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

    std::int64_t& fuel() const { return word<std::int64_t>(names::fuel_remaining); }
    std::uint64_t& signature() const { return word<std::uint64_t>(names::runtime_signature); }

    CounterValues counters() const {
        return {fuel(), signature(), word<std::int64_t>(names::curr_memory_usage),
                word<std::int64_t>(names::total_memory_usage),
                word<std::int64_t>(names::max_memory_usage)};
    }

private:
    void* symbol(const char* name) const {
        void* address = dlsym(handle_, name);
        if (address == nullptr) {
            throw std::runtime_error(std::string("missing symbol ") + name);
        }
        return address;
    }

    template <class T>
    T& word(const char* name) const {
        return *static_cast<T*>(symbol(name));
    }

    void* handle_;
};

} // namespace vek::test
