#include "host/core/instance_arena.hpp"

#include "host/core/huge_mapping.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace vek::host {

namespace {

// Chunks and blocks of their own are huge-page mappings (huge_mapping.hpp): a fork then
// copies one entry per 2 MiB of the instance instead of 512, and the child's reads of it
// miss the TLB less.
//
// Chunks start at one huge page and double with what the arena holds, up to this, so an
// instance takes a few mappings whatever its size.
constexpr std::uint64_t largest_chunk = std::uint64_t{1} << 26;

thread_local InstanceArena* building = nullptr;
// Every byte mapped for arenas, held by one or kept spare.
std::atomic<std::uint64_t> bytes_in_process{0};

// What freed arenas leave for the next ones: reusing the pages spares the kernel zeroing
// fresh ones for every instance, which would cost the parent more than building it. No
// child shares them any more (an arena is freed once every solve of its instance ended),
// and like every arena mapping they are not inherited. Neighbouring spares are joined,
// so that a freed instance serves the next one of its size whole. At most as many bytes
// are kept spare as the arenas ever held at once; beyond that they are unmapped.
struct Spare {
    char* start;
    std::uint64_t length;
};
std::uint64_t spare_bytes = 0;
std::uint64_t most_held = 0;
// The process whose mappings the list names: a forked child has a copy of the list but
// not the mappings, which no fork inherits.
pid_t spares_owner = 0;

std::vector<Spare>& spares() {
    static auto* kept = new std::vector<Spare>; // never destroyed: arenas may outlive it
    if (const pid_t self = getpid(); self != spares_owner) {
        kept->clear();
        spare_bytes = 0;
        spares_owner = self;
    }
    return *kept;
}

// Takes the least and the most bytes wanted (multiples of the page size); cuts the most
// from the smallest spare that has them, else all of the largest spare that has the
// least. Returns where the bytes start and how many they are, or a null start.
std::pair<char*, std::uint64_t> take_spare(std::uint64_t least, std::uint64_t most) {
    std::vector<Spare>& kept = spares();
    Spare* fits = nullptr;
    Spare* largest = nullptr;
    for (Spare& s : kept) {
        if (s.length >= most && (fits == nullptr || s.length < fits->length)) {
            fits = &s;
        }
        if (s.length >= least && (largest == nullptr || s.length > largest->length)) {
            largest = &s;
        }
    }
    Spare* from = fits != nullptr ? fits : largest;
    if (from == nullptr) {
        return {nullptr, 0};
    }
    const std::uint64_t length = from->length < most ? from->length : most;
    char* p = from->start;
    from->start += length;
    from->length -= length;
    if (from->length == 0) {
        *from = kept.back();
        kept.pop_back();
    }
    spare_bytes -= length;
    return {p, length};
}

// Takes mapped bytes that an arena no longer holds; keeps them spare, or unmaps them.
void give_spare(char* start, std::uint64_t length) {
    std::vector<Spare>& kept = spares();
    if (spare_bytes + length > most_held) {
        munmap(start, length);
        bytes_in_process -= length;
        return;
    }
    spare_bytes += length;
    for (std::size_t i = 0; i < kept.size();) {
        Spare& s = kept[i];
        if (s.start + s.length == start || start + length == s.start) {
            start = s.start < start ? s.start : start;
            length += s.length;
            s = kept.back();
            kept.pop_back();
        } else {
            ++i;
        }
    }
    kept.push_back({start, length});
}

std::uint64_t round_up(std::uint64_t n, std::uint64_t to) {
    return (n + to - 1) / to * to;
}

char* align_up(char* p, std::uint64_t align) {
    return reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(p), align));
}

} // namespace

InstanceArena::~InstanceArena() {
    for (const Mapping& m : mappings_) {
        give_spare(m.start, m.length);
    }
}

char* InstanceArena::map(std::uint64_t least, std::uint64_t length, bool own, bool reuse) {
    if (const auto [reused, taken] = reuse ? take_spare(least, length) : std::pair{nullptr, 0};
        reused != nullptr) {
        mappings_.push_back({reused, taken, own, true});
        mapped_bytes_ += taken;
        return reused;
    }
    auto* p = static_cast<char*>(map_huge_aligned(length));
    if (p == nullptr) {
        return nullptr;
    }
    madvise(p, length, MADV_DONTFORK);
    mappings_.push_back({p, length, own, false});
    mapped_bytes_ += length;
    bytes_in_process += length;
    const std::uint64_t held = bytes_in_process - spare_bytes;
    most_held = held > most_held ? held : most_held;
    return p;
}

InstanceArena::Mapping* InstanceArena::find(const void* p) {
    const auto* c = static_cast<const char*>(p);
    for (Mapping& m : mappings_) {
        if (c >= m.start && c < m.start + m.length) {
            return &m;
        }
    }
    return nullptr;
}

bool InstanceArena::contains(const void* p) const {
    return const_cast<InstanceArena*>(this)->find(p) != nullptr;
}

void InstanceArena::trim() {
    if (next_ == nullptr) {
        return;
    }
    // Every chunk hands out its first bytes as soon as it is mapped, so what is kept of
    // it is never empty.
    char* keep_end = align_up(next_, page_size());
    if (keep_end < end_) {
        Mapping* chunk = find(end_ - 1);
        const auto cut = static_cast<std::uint64_t>(end_ - keep_end);
        give_spare(keep_end, cut);
        chunk->length -= cut;
        mapped_bytes_ -= cut;
    }
    next_ = end_ = last_ = nullptr;
    chunk_reused_ = false;
}

void* InstanceArena::allocate(std::uint64_t size, std::uint64_t align, bool zeroed) {
    if (takes_own_huge_mapping(size, align)) {
        const std::uint64_t length = round_up(size, page_size());
        // Spares start at a page: a stricter alignment takes a fresh mapping.
        char* p = length < size ? nullptr : map(length, length, true, align <= page_size());
        if (p != nullptr && zeroed && mappings_.back().reused) {
            std::memset(p, 0, size);
        }
        return p;
    }
    char* p = next_ == nullptr ? nullptr : align_up(next_, align);
    if (p == nullptr || p > end_ || static_cast<std::uint64_t>(end_ - p) < size) {
        const std::uint64_t grown = mapped_bytes_ < huge_page       ? huge_page
                                    : mapped_bytes_ > largest_chunk ? largest_chunk
                                                                    : mapped_bytes_;
        // size and align are below a huge page here, or align is beyond one and the
        // chunk must leave room to reach it.
        const std::uint64_t needed = round_up(size + align, huge_page);
        if (needed < size) {
            return nullptr;
        }
        trim();
        char* chunk = map(needed, needed > grown ? needed : grown, false, true);
        if (chunk == nullptr) {
            return nullptr;
        }
        next_ = chunk;
        end_ = chunk + mappings_.back().length;
        chunk_reused_ = mappings_.back().reused;
        p = align_up(next_, align);
    }
    next_ = p + size;
    last_ = p;
    if (zeroed && chunk_reused_) {
        std::memset(p, 0, size);
    }
    return p;
}

void* InstanceArena::reallocate(void* p, std::uint64_t old_size, std::uint64_t align,
                                std::uint64_t new_size) {
    auto* c = static_cast<char*>(p);
    if (new_size <= old_size) {
        return p; // the bytes beyond stay unused until the arena goes
    }
    if (c != nullptr && c == last_ && static_cast<std::uint64_t>(end_ - c) >= new_size) {
        next_ = c + new_size;
        return p;
    }
    Mapping* own = find(p);
    if (own != nullptr && own->own && own->start == c) {
        const std::uint64_t length = round_up(new_size, page_size());
        if (length < new_size) {
            return nullptr;
        }
        // The pages move with their marks (huge pages, not inherited); fresh ones are zero.
        void* moved = mremap(own->start, own->length, length, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            return nullptr;
        }
        // mremap moved the pages or took what lay beyond them: nothing of it is spare.
        mapped_bytes_ += length - own->length;
        bytes_in_process += length - own->length;
        own->start = static_cast<char*>(moved);
        own->length = length;
        return moved;
    }
    void* fresh = allocate(new_size, align, false);
    if (fresh != nullptr) {
        std::memcpy(fresh, p, old_size);
    }
    return fresh;
}

void InstanceArena::set_inherited(bool inherited) const {
    for (const Mapping& m : mappings_) {
        madvise(m.start, m.length, inherited ? MADV_DOFORK : MADV_DONTFORK);
    }
}

std::uint64_t arena_bytes_in_process() {
    return bytes_in_process;
}

BuildInto::BuildInto(InstanceArena& arena) : arena_(arena) {
    building = &arena;
}

BuildInto::~BuildInto() {
    building = nullptr;
    arena_.trim();
}

InstanceArena* arena_being_built() {
    return building;
}

InheritedByNextFork::InheritedByNextFork(const InstanceArena& arena) : arena_(arena) {
    arena_.set_inherited(true);
}

InheritedByNextFork::~InheritedByNextFork() {
    arena_.set_inherited(false);
}

} // namespace vek::host
