// What the plug-in takes from the C library's allocator rather than the host's: only the
// C++ runtime's exception object of a failing call, one block of at most a few hundred
// bytes, freed before entry_point returns; a successful call takes nothing.
//
// This program is its own host: the five allocator entry points hand out a static buffer,
// so that no host allocation reaches malloc, and malloc, calloc, realloc and free are
// interposed (forwarding to the C library's own) to count what the loaded plug-in asks
// of them while a call runs.
#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "entry/include/boundary/names.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* ptr, std::size_t size);
void __libc_free(void* ptr);
}

namespace {

// What reached the C library's allocator while `watching` was set.
struct MallocLog {
    bool watching = false;
    std::vector<std::size_t> sizes; // of every malloc, in order (a fixed array: no malloc)
    std::size_t mallocs = 0;
    std::size_t frees = 0;
    std::size_t others = 0; // calloc and realloc
    std::size_t live = 0;
    void* blocks[16] = {};
    std::size_t block_sizes[16] = {};
};

MallocLog log_of_calls;

// The host allocator: a bump allocator over a static buffer (releases are counted, the
// bytes not reused).
alignas(64) unsigned char arena[1 << 22];
std::size_t arena_used = 0;
std::int64_t host_live_blocks = 0;

void* arena_allocate(std::uint64_t size, std::uint64_t align) {
    const std::size_t start = (arena_used + align - 1) / align * align;
    if (size > sizeof arena || start > sizeof arena - size) {
        return nullptr;
    }
    arena_used = start + size;
    ++host_live_blocks;
    return arena + start;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    if (log_of_calls.watching) {
        if (log_of_calls.mallocs < 16) {
            log_of_calls.blocks[log_of_calls.mallocs] = p;
            log_of_calls.block_sizes[log_of_calls.mallocs] = size;
        }
        ++log_of_calls.mallocs;
        ++log_of_calls.live;
    }
    return p;
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) {
    if (log_of_calls.watching) {
        ++log_of_calls.others;
    }
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* ptr, std::size_t size) {
    if (log_of_calls.watching) {
        ++log_of_calls.others;
    }
    return __libc_realloc(ptr, size);
}

__attribute__((visibility("default"))) void free(void* ptr) {
    if (log_of_calls.watching && ptr != nullptr) {
        ++log_of_calls.frees;
        --log_of_calls.live;
    }
    __libc_free(ptr);
}

__attribute__((visibility("default"))) void* __host_alloc(std::uint64_t size, std::uint64_t align) {
    return arena_allocate(size, align);
}

__attribute__((visibility("default"))) void* __host_alloc_zeroed(std::uint64_t size,
                                                                 std::uint64_t align) {
    void* p = arena_allocate(size, align);
    if (p != nullptr) {
        std::memset(p, 0, size);
    }
    return p;
}

__attribute__((visibility("default"))) void*
__host_realloc(void* ptr, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size) {
    void* p = arena_allocate(new_size, align);
    if (p != nullptr) {
        std::memcpy(p, ptr, old_size < new_size ? old_size : new_size);
        --host_live_blocks;
    }
    return p;
}

__attribute__((visibility("default"))) void __host_dealloc(void*, std::uint64_t, std::uint64_t) {
    --host_live_blocks;
}

[[noreturn]] __attribute__((visibility("default"))) void
__host_alloc_error_handler(std::uint64_t size, std::uint64_t) {
    std::fprintf(stderr, "the test's host buffer is too small for %llu bytes\n",
                 static_cast<unsigned long long>(size));
    std::abort();
}

} // extern "C"

namespace vek {
namespace {

struct Loaded {
    EntryPointFn entry_point = nullptr;
    std::string problem;
};

const Loaded& loaded() {
    static const Loaded plugin = [] {
        Loaded l;
        void* handle = dlopen(VEK_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            l.problem = dlerror();
            return l;
        }
        l.entry_point = reinterpret_cast<EntryPointFn>(dlsym(handle, names::entry_point));
        if (auto* fuel = static_cast<std::int64_t*>(dlsym(handle, names::fuel_remaining))) {
            *fuel = INT64_MAX;
        }
        return l;
    }();
    return plugin;
}

ErrorValue* ignore_report(void*, const satisfiability::Solution*) {
    return nullptr;
}

// Takes an instance and a hyperparameters record; calls entry_point with the C library's
// allocator watched; returns whether it failed, and the log.
MallocLog watched_call(const satisfiability::Challenge& challenge,
                       const HyperparametersRecord& record, bool& failed) {
    const CallbackTable operations = make_callback_table(&ignore_report);
    log_of_calls = MallocLog{};
    log_of_calls.watching = true;
    ErrorValue* error = loaded().entry_point(&challenge, nullptr, operations.data(), &record);
    log_of_calls.watching = false;
    MallocLog log = log_of_calls;
    failed = error != nullptr;
    release_error(error);
    return log;
}

// A host-allocated copy of the text whose ownership passes with the call.
HyperparametersRecord text_record(const std::string& text) {
    auto* storage = static_cast<char*>(__host_alloc(text.size(), 1));
    std::memcpy(storage, text.data(), text.size());
    return {text.size(), storage, text.size()};
}

satisfiability::Challenge small_challenge() {
    satisfiability::Challenge c;
    c.num_variables = 3;
    for (auto literals : {std::initializer_list<std::int32_t>{1, -2}, {2, 3}, {-1, -3}}) {
        satisfiability::Clause clause;
        for (std::int32_t lit : literals) {
            clause.push_back(lit);
        }
        c.clauses.push_back(std::move(clause));
    }
    return c;
}

// The exception object is the runtime's header and the 8-byte failure record: 136 bytes
// with this tool chain; this bound leaves room for another runtime's header, not for a
// second object or a copy of the instance.
constexpr std::size_t most_bytes = 256;

TEST(FailureMalloc, AFailingCallTakesOneSmallBlockAndFreesItBeforeReturning) {
    ASSERT_NE(loaded().entry_point, nullptr) << loaded().problem;
    const satisfiability::Challenge challenge = small_challenge();
    struct Case {
        const char* name;
        HyperparametersRecord (*record)();
    };
    const Case cases[] = {
        {"malformed text", [] { return text_record("{\"a\":"); }},
        {"text that is not an object", [] { return text_record("[1, 2]"); }},
        {"present and empty",
         [] {
             return HyperparametersRecord{0, reinterpret_cast<const char*>(1), 0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        const std::int64_t host_live = host_live_blocks;
        const MallocLog log = watched_call(challenge, c.record(), failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(log.mallocs, 1u);
        EXPECT_EQ(log.frees, 1u);
        EXPECT_EQ(log.live, 0u) << "a block from malloc outlived the call";
        EXPECT_EQ(log.others, 0u);
        if (log.mallocs >= 1) {
            EXPECT_GT(log.block_sizes[0], 0u);
            EXPECT_LE(log.block_sizes[0], most_bytes);
        }
        // The error value itself comes from the host allocator and is released above.
        EXPECT_EQ(host_live_blocks, host_live);
    }
}

TEST(FailureMalloc, AFailureInsideTheSolverTakesTheSameOneBlock) {
    ASSERT_NE(loaded().entry_point, nullptr) << loaded().problem;
    satisfiability::Challenge challenge = small_challenge();
    challenge.clauses[1].push_back(9); // beyond the 3 variables: fails part-way
    bool failed = false;
    const MallocLog log =
        watched_call(challenge, HyperparametersRecord{hyperparameters_absent, nullptr, 0}, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(log.mallocs, 1u);
    EXPECT_EQ(log.live, 0u);
    EXPECT_LE(log.block_sizes[0], most_bytes);
}

TEST(FailureMalloc, ASuccessfulCallTakesNothingFromMalloc) {
    ASSERT_NE(loaded().entry_point, nullptr) << loaded().problem;
    const satisfiability::Challenge challenge = small_challenge();
    for (const bool with_text : {false, true}) {
        SCOPED_TRACE(with_text ? "with a text" : "without a text");
        bool failed = true;
        const MallocLog log =
            watched_call(challenge,
                         with_text ? text_record(R"({"noise": 0.5, "list": [1, 2, {"x": null}]})")
                                   : HyperparametersRecord{hyperparameters_absent, nullptr, 0},
                         failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(log.mallocs, 0u);
        EXPECT_EQ(log.frees, 0u);
        EXPECT_EQ(log.others, 0u);
    }
}

} // namespace
} // namespace vek
