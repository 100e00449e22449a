// The arena a batch builds an instance into before the fork: what it hands out (aligned,
// zeroed, never overlapping), how its storage grows, that the tool's allocator routes to
// it only inside a BuildInto and ignores releases of its storage there, that the bytes it
// reports are what the data limit counts, and that a fork inherits an arena only under
// InheritedByNextFork. Linked with the tool's own allocator, not the tracking one.
#include "host/core/instance_arena.hpp"

#include "challenges/satisfiability/challenge.hpp"
#include "host/core/memory_limit.hpp"
#include "runtime/host_memory.hpp"
#include "tests/support/address_sanitizer.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace vek::host {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

bool all_zero(const void* p, std::uint64_t size) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (std::uint64_t i = 0; i < size; ++i) {
        if (c[i] != 0) {
            return false;
        }
    }
    return true;
}

// True when the page holding p is mapped in this process.
bool mapped(const void* p) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) / page * page);
    unsigned char resident = 0;
    return mincore(start, 1, &resident) == 0;
}

TEST(InstanceArena, HandsOutAlignedZeroedBlocksThatNeverOverlap) {
    struct Request {
        std::uint64_t size;
        std::uint64_t align;
    };
    const std::vector<Request> requests = {
        {12, 4},            // a 3-literal clause
        {1, 1},             // an odd size before an aligned one
        {24, 8},            // a clause record
        {100, 16},          //
        {4096, 4096},       // page alignment
        {3 * MiB, 8},       // a block of its own
        {MiB + MiB / 2, 8}, // more than the first chunk has left
        {MiB + MiB / 2, 8}, // and again, into a chunk of its own
        {64, 4 * MiB},      // an alignment beyond a huge page
        {2 * MiB, 4 * MiB}, // a large block with such an alignment
        {12, 4},            //
    };
    InstanceArena arena;
    std::vector<std::pair<unsigned char*, std::uint64_t>> blocks;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& r = requests[i];
        SCOPED_TRACE(testing::Message()
                     << "request " << i << ": " << r.size << " bytes, align " << r.align);
        auto* p = static_cast<unsigned char*>(arena.allocate(r.size, r.align, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % r.align, 0u);
        EXPECT_TRUE(all_zero(p, r.size));
        EXPECT_TRUE(arena.contains(p));
        EXPECT_TRUE(arena.contains(p + r.size - 1));
        std::memset(p, static_cast<int>(i + 1), r.size);
        blocks.emplace_back(p, r.size);
    }
    // Each block still holds its own pattern: none was handed out over another.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [p, size] = blocks[i];
        EXPECT_EQ(p[0], i + 1) << "block " << i;
        EXPECT_EQ(p[size - 1], i + 1) << "block " << i;
    }
    int outside = 0;
    EXPECT_FALSE(arena.contains(&outside));
}

TEST(InstanceArena, ReallocationKeepsTheContents) {
    enum class Place { same, moved, either };
    struct Case {
        const char* name;
        std::uint64_t old_size;
        std::uint64_t new_size;
        bool after_another; // another block was allocated after it
        Place place;
    };
    const std::vector<Case> cases = {
        {"the last block grows in place", 64, 4096, false, Place::same},
        {"an earlier block moves", 64, 4096, true, Place::moved},
        {"a shrink stays", 4096, 16, true, Place::same},
        // Remapped: where the kernel finds room, which may be where it was.
        {"a block of its own grows", 3 * MiB, 9 * MiB, true, Place::either},
        {"a chunk's block grows into one of its own", 4096, 5 * MiB, true, Place::moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceArena arena;
        auto* p = static_cast<unsigned char*>(arena.allocate(c.old_size, 8, false));
        ASSERT_NE(p, nullptr);
        for (std::uint64_t i = 0; i < c.old_size; i += 511) {
            p[i] = static_cast<unsigned char>(i % 251 + 1);
        }
        p[c.old_size - 1] = 7;
        if (c.after_another) {
            ASSERT_NE(arena.allocate(16, 8, false), nullptr);
        }
        const std::uint64_t before = arena.mapped_bytes();
        auto* q = static_cast<unsigned char*>(arena.reallocate(p, c.old_size, 8, c.new_size));
        ASSERT_NE(q, nullptr);
        if (c.place != Place::either) {
            EXPECT_EQ(q == p, c.place == Place::same);
        }
        EXPECT_TRUE(arena.contains(q + c.new_size - 1));
        const std::uint64_t kept = c.old_size < c.new_size ? c.old_size : c.new_size;
        for (std::uint64_t i = 0; i < kept; i += 511) {
            ASSERT_EQ(q[i], i % 251 + 1) << "byte " << i;
        }
        if (c.new_size > c.old_size) {
            EXPECT_EQ(q[c.old_size - 1], 7);
            q[c.new_size - 1] = 9; // the new part is writable
            EXPECT_GE(arena.mapped_bytes(), before);
        }
    }
}

// A DynArray built in a guard, as the challenge code builds an instance.
TEST(InstanceArena, TheToolsAllocatorRoutesToItOnlyInsideTheGuard) {
    InstanceArena arena;
    satisfiability::Challenge built;
    void* released_block = nullptr;
    {
        const BuildInto into(arena);
        EXPECT_EQ(arena_being_built(), &arena);
        built.clauses = DynArray<satisfiability::Clause>::with_capacity(2);
        for (int i = 0; i < 40; ++i) { // grows past its capacity: reallocated in the arena
            satisfiability::Clause clause;
            clause.push_back(i + 1);
            clause.push_back(-(i + 2));
            clause.push_back(i + 3);
            built.clauses.push_back(std::move(clause));
        }
        auto zeroed = DynArray<std::uint64_t>::zeroed(1000);
        EXPECT_TRUE(arena.contains(zeroed.data()));
        EXPECT_TRUE(all_zero(zeroed.data(), 1000 * sizeof(std::uint64_t)));
        zeroed[0] = 5;
        released_block = zeroed.data();
        // zeroed is released here, inside the guard: nothing happens to its bytes.
    }
    EXPECT_EQ(arena_being_built(), nullptr);
    EXPECT_EQ(static_cast<std::uint64_t*>(released_block)[0], 5u);
    EXPECT_TRUE(arena.contains(built.clauses.data()));
    for (std::uint64_t i = 0; i < built.clauses.size(); ++i) {
        const satisfiability::Clause& clause = built.clauses[i];
        EXPECT_TRUE(arena.contains(clause.data()));
        ASSERT_EQ(clause.size(), 3u);
        EXPECT_EQ(clause[0], static_cast<int>(i) + 1);
        EXPECT_EQ(clause[2], static_cast<int>(i) + 3);
    }
    // Outside the guard the ordinary allocator serves requests again.
    void* ordinary = host_allocate(12, 4);
    EXPECT_FALSE(arena.contains(ordinary));
    host_release(ordinary, 12, 4);
    // The instance is freed with the arena, never destroyed clause by clause.
    new (&built) satisfiability::Challenge;
}

// Had the releases reached the ordinary allocator, its free lists would hand the arena's
// storage out again.
TEST(InstanceArena, AFailedBuildReleasesInsideTheGuardWithoutHarm) {
    InstanceArena arena;
    const auto build_then_fail = [] {
        satisfiability::Challenge partial;
        for (int i = 0; i < 1000; ++i) {
            satisfiability::Clause clause = satisfiability::Clause::with_capacity(3);
            clause.push_back(1);
            partial.clauses.push_back(std::move(clause));
        }
        throw 1; // partial's clauses are released while the guard is alive
    };
    {
        const BuildInto into(arena);
        EXPECT_THROW(build_then_fail(), int);
    }
    EXPECT_GT(arena.mapped_bytes(), 0u);
    std::vector<void*> later;
    for (int i = 0; i < 2000; ++i) {
        later.push_back(host_allocate(12, 4));
        EXPECT_FALSE(arena.contains(later.back()));
    }
    for (void* p : later) {
        host_release(p, 12, 4);
    }
}

// The parent building an instance that it cannot map: that build fails with bad_alloc
// (and the instance's child builds it again), where a plug-in's refused request ends its
// process. Tried in a child held to a data limit.
TEST(InstanceArena, ARefusedRequestInsideTheGuardThrows) {
    if (test::under_address_sanitizer) {
        GTEST_SKIP() << "its shadow memory and allocator count against the data limit";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const std::optional<std::uint64_t> used = data_limit_usage();
        const std::uint64_t limit = (used ? *used : 0) + 32 * MiB;
        const rlimit data{limit, limit};
        if (setrlimit(RLIMIT_DATA, &data) != 0) {
            _exit(2);
        }
        InstanceArena arena;
        try {
            const BuildInto into(arena);
            const auto huge = DynArray<std::uint64_t>::with_capacity(std::uint64_t{1} << 28);
            _exit(3); // 2 GiB mapped under a limit of 32 MiB more than in use
        } catch (const std::bad_alloc&) {
            _exit(arena_being_built() == nullptr ? 0 : 4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The batch tells each child's own part of its data limit from the rest by what the
// arenas report: the process's data limit usage less arena_bytes_in_process stays as it
// was while an instance is built, held and freed.
TEST(InstanceArena, ItsBytesAreWhatTheDataLimitCounts) {
    if (test::under_address_sanitizer) {
        GTEST_SKIP() << "its allocator maps memory of its own while the test runs";
    }
    // Up to what the C library's allocator may take meanwhile; an arena's bytes left out
    // of the count would be megabytes.
    constexpr std::uint64_t slack = 256 * 1024;
    const auto others = []() -> std::int64_t {
        const std::optional<std::uint64_t> used = data_limit_usage();
        return used ? static_cast<std::int64_t>(*used - arena_bytes_in_process()) : -1;
    };
    const std::int64_t at_start = others();
    if (at_start < 0) {
        GTEST_SKIP() << "/proc does not tell the data limit's usage";
    }
    {
        InstanceArena arena;
        {
            const BuildInto into(arena);
            for (int i = 0; i < 300000; ++i) { // over several chunks
                ASSERT_NE(host_allocate(12, 4), nullptr);
            }
            ASSERT_NE(host_allocate(5 * MiB, 8), nullptr);
        }
        // The last chunk was trimmed to what the build took, to the page: what the child
        // of this instance inherits of it.
        EXPECT_LT(arena.mapped_bytes(), 300000 * 12 + 5 * MiB + 3 * 4096);
        EXPECT_GE(arena.mapped_bytes(), 300000 * 12 + 5 * MiB);
        EXPECT_LE(std::abs(others() - at_start), slack);
    }
    EXPECT_LE(std::abs(others() - at_start), slack);
}

// A freed arena's memory serves the next one (without mapping more), and comes back
// zero when asked although its old bytes are not. In a child, whose list of what freed
// arenas left starts empty: its parent's is not inherited.
TEST(InstanceArena, AFreedArenasMemoryIsReusedAndZeroedOnRequest) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::uint64_t size = 2 * MiB - 64; // a chunk of one huge page
        {
            InstanceArena first;
            std::memset(first.allocate(size, 8, false), 0xab, size);
            std::memset(first.allocate(3 * MiB, 8, false), 0xcd, 3 * MiB); // its own
        }
        const std::uint64_t before = arena_bytes_in_process();
        InstanceArena second;
        const void* chunk = second.allocate(size, 8, true);
        const void* own = second.allocate(3 * MiB, 8, true);
        int wrong = 0;
        if (arena_bytes_in_process() != before) {
            wrong |= 1; // mapped anew
        }
        if (own == nullptr || !all_zero(own, 3 * MiB)) {
            wrong |= 2;
        }
        if (chunk == nullptr || !all_zero(chunk, size)) {
            wrong |= 4;
        }
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: mapped anew, 2: own block not zero, 4: chunk not zero";
}

// Each child inherits only the arena it was forked under InheritedByNextFork for.
TEST(InstanceArena, AForkInheritsOnlyTheArenaMarkedForIt) {
    InstanceArena first;
    InstanceArena second;
    auto* a = static_cast<unsigned char*>(first.allocate(3 * MiB, 8, false));
    auto* b = static_cast<unsigned char*>(second.allocate(100, 8, false));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a[MiB] = 17;
    b[0] = 23;
    // Forks a child that reports which of the two it sees (and that what it sees holds
    // what the parent wrote): bit 0 the first, bit 1 the second.
    const auto seen_by_child = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            int seen = 0;
            if (mapped(a + MiB) && a[MiB] == 17) {
                seen |= 1;
            }
            if (mapped(b) && b[0] == 23) {
                seen |= 2;
            }
            _exit(seen);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    struct Case {
        const char* name;
        const InstanceArena* inherited; // null: none
        int seen;
    };
    const std::vector<Case> cases = {
        {"none marked", nullptr, 0},
        {"the first", &first, 1},
        {"the second", &second, 2},
        {"none marked again", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inherited == nullptr) {
            EXPECT_EQ(seen_by_child(), c.seen);
        } else {
            const InheritedByNextFork mark(*c.inherited);
            EXPECT_EQ(seen_by_child(), c.seen);
        }
    }
    // The parent keeps both throughout.
    EXPECT_EQ(a[MiB], 17);
    EXPECT_EQ(b[0], 23);
}

} // namespace
} // namespace vek::host
