// The memory of one instance that a batch builds in the parent before it forks the
// instance's child.
//
// While a BuildInto guard is alive, every host allocation of its thread (the tool's
// __host_alloc family, which the challenge code calls) comes from its arena by bump
// allocation: a few private mappings of its own, none of it shared with any other
// instance. So the instance is freed whole, its mappings kept for the next arenas (or
// unmapped), without reading or writing any page of it (no clause is released one by
// one), and a fork can leave it out: the arena's mappings are marked not to be inherited, except
// while an InheritedByNextFork for it is alive, so that each child gets its own instance
// and not those held for the other solves.
//
// Nothing reaches the arena outside a guard. The guard is taken on the parent's one
// thread around the build alone, so the plug-in's allocations in the child, long after
// the guard ended, take the ordinary path and are counted as they always were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vek::host {

class InstanceArena {
public:
    InstanceArena() = default;
    InstanceArena(const InstanceArena&) = delete;
    InstanceArena& operator=(const InstanceArena&) = delete;
    // Gives every mapping back, to be reused by the arenas built after it. Whatever was
    // built in it is gone, and no destructor of it may run afterwards.
    ~InstanceArena();

    // Takes a size, a power-of-two alignment and whether the storage must be zero;
    // returns storage from the arena, or null when no memory could be mapped. No byte is
    // handed out twice; what a freed arena left is reused, so only fresh mappings are
    // zero of themselves.
    void* allocate(std::uint64_t size, std::uint64_t align, bool zeroed);

    // Takes storage from this arena of old_size bytes and a new size; returns storage of
    // the new size with the old contents, or null (the old storage then stays). The most
    // recent allocation grows in place, a block with a mapping of its own is remapped,
    // anything else is copied to a new place (the old bytes stay until the arena goes).
    void* reallocate(void* p, std::uint64_t old_size, std::uint64_t align, std::uint64_t new_size);

    // True when p lies in one of the arena's mappings.
    bool contains(const void* p) const;

    // The bytes of the arena's mappings, all of which the data limit (RLIMIT_DATA) of a
    // process that holds them counts.
    std::uint64_t mapped_bytes() const { return mapped_bytes_; }

    // Gives back what the current chunk has not handed out, so that mapped_bytes is what
    // the instance takes. Called when the build ends, and before a new chunk is taken.
    void trim();

    // Takes whether a child forked from now on inherits the arena's mappings.
    void set_inherited(bool inherited) const;

private:
    struct Mapping {
        char* start;
        std::uint64_t length;
        bool own;    // one block's alone, not a chunk's
        bool reused; // left by a freed arena, so its bytes are not zero
    };

    // Takes the least and the most bytes wanted (multiples of the page size), whether
    // they are one block's alone and whether bytes left by a freed arena may serve;
    // records such bytes, or else maps the most, 2 MiB-aligned and not inherited by
    // forks. Returns null when nothing can be mapped; the length taken is in the last of
    // mappings_.
    char* map(std::uint64_t least, std::uint64_t most, bool own, bool reuse);
    Mapping* find(const void* p);

    std::vector<Mapping> mappings_;
    std::uint64_t mapped_bytes_ = 0;
    // The current chunk: bump allocation from next_ up to end_.
    char* next_ = nullptr;
    char* end_ = nullptr;
    // The most recent allocation from the chunk, which may grow in place.
    char* last_ = nullptr;
    bool chunk_reused_ = false;
};

// The bytes mapped for arenas in this process, held by one or kept for reuse: none of
// them is inherited by a child but those of the arena marked for it.
std::uint64_t arena_bytes_in_process();

// While alive, the host allocations of this thread come from the arena, and releases of
// its storage do nothing; a request the arena cannot serve throws std::bad_alloc out of
// the build (outside a guard it ends the process, as the plug-in's do). Guards do not
// nest.
class BuildInto {
public:
    explicit BuildInto(InstanceArena& arena);
    BuildInto(const BuildInto&) = delete;
    BuildInto& operator=(const BuildInto&) = delete;
    // Ends the routing and trims the arena to what the build took.
    ~BuildInto();

private:
    InstanceArena& arena_;
};

// The arena that this thread's host allocations come from, or null outside a BuildInto.
InstanceArena* arena_being_built();

// While alive, a child forked by this process inherits the arena (every other arena is
// left out, as it always is). The caller forks on the thread that holds the arenas,
// which is the parent's only thread, so no other fork can see the mark.
class InheritedByNextFork {
public:
    explicit InheritedByNextFork(const InstanceArena& arena);
    InheritedByNextFork(const InheritedByNextFork&) = delete;
    InheritedByNextFork& operator=(const InheritedByNextFork&) = delete;
    ~InheritedByNextFork();

private:
    const InstanceArena& arena_;
};

} // namespace vek::host
