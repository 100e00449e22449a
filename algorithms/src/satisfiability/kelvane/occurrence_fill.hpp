// The fill of the occurrence lists, once each list's first slot is known.
//
// Written in slot order, the lists of a large formula take one cache and TLB miss per
// literal: each write lands at a random place of the entry array, through a random
// cursor. The streaming fill instead takes the slots chunk by chunk and, within a chunk,
// partitions the (code, clause) pairs stably into buckets of 2^bucket_log2 consecutive
// codes (sequential writes, one stream per bucket), then places bucket after bucket:
// a bucket's cursors and the part of the entry array its lists occupy are small enough
// to stay in the core's own cache while its pairs are placed. Chunks and the pairs
// inside a bucket are taken in slot order, so every list comes out ascending, exactly as
// the direct fill writes it.
//
// Formulas whose lists fit in that cache as a whole are filled directly, pair by pair.
#pragma once

#include "algorithms/src/satisfiability/kelvane/literal.hpp"
#include "runtime/dyn_array.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace vek::kelvane::detail {

// How the streaming fill cuts the work: codes per bucket (a power of two) and pairs per
// chunk. chunk_pairs 0 selects the direct fill.
struct FillShape {
    std::uint64_t bucket_log2 = 0;
    std::uint64_t chunk_pairs = 0;
};

// The entry and cursor bytes one bucket's placement may touch: half the core's own
// cache, so that the bucket's pairs streaming through it do not push them out.
inline constexpr std::uint64_t bucket_region_bytes = std::uint64_t{512} << 10;
// Entry arrays up to this size are filled directly: they and their cursors stay cached.
inline constexpr std::uint64_t direct_fill_bytes = std::uint64_t{1} << 20;
// The most pair bytes held at once. Each chunk brings the whole entry array through the
// cache once, so fewer, larger chunks cost less, up to what the caller allows.
inline constexpr std::uint64_t fill_scratch_cap = std::uint64_t{32} << 20;
// The fewest pairs per chunk, so that a small allowance still makes progress.
inline constexpr std::uint64_t min_chunk_pairs = std::uint64_t{1} << 12;

// A literal's code and the clause holding it, the element of the fill's scratch.
template <class Index>
struct CodeClause {
    std::uint32_t code;
    Index clause;
};

// Takes the entry count, the number of codes, and the scratch bytes the caller allows;
// returns the shape the fill uses for them.
template <class Index>
FillShape fill_shape(std::uint64_t entries, std::uint64_t codes, std::uint64_t scratch_bytes) {
    FillShape shape;
    if (entries * sizeof(Index) <= direct_fill_bytes || codes == 0) {
        return shape;
    }
    // A bucket of 2^k codes covers about 2^k * entries / codes entries plus 2^k cursors.
    const std::uint64_t bytes_per_code = (entries / codes + 1) * sizeof(Index);
    while (shape.bucket_log2 < 31 &&
           (std::uint64_t{2} << shape.bucket_log2) * bytes_per_code <= bucket_region_bytes) {
        ++shape.bucket_log2;
    }
    const std::uint64_t allowed = std::min(scratch_bytes, fill_scratch_cap);
    shape.chunk_pairs =
        std::min(entries, std::max(min_chunk_pairs, allowed / sizeof(CodeClause<Index>)));
    return shape;
}

// Takes the slots, the cursors (cursor[code] is list code's first slot, for every code
// below `codes`), the entry array and the shape; writes every live slot's clause into
// its literal's list. Afterwards cursor[code] is one past list code's last entry.
template <class Index, class Slots>
void fill_lists(const Slots& slots_in, Index* cursor, std::uint64_t codes, Index* clause_index,
                FillShape shape) {
    Slots slots = slots_in;
    const std::uint64_t total = slots.size;
    if (shape.chunk_pairs == 0) {
        // The literals name random variables, so the loop requests the cursors two
        // distances ahead and the entries they point at one distance ahead (a padding
        // slot requests a harmless valid address).
        constexpr std::uint64_t ahead = 64;
        for (std::uint64_t i = 0; i < total; ++i) {
            if (i + 2 * ahead < total) {
                const Lit later = slots.slot(i + 2 * ahead);
                __builtin_prefetch(cursor + (slots.live(later) ? later.code : 0), 1);
            }
            if (i + ahead < total) {
                const Lit later = slots.slot(i + ahead);
                __builtin_prefetch(clause_index + (slots.live(later) ? cursor[later.code] : 0), 1);
            }
            const Lit lit = slots.slot(i);
            if (slots.live(lit)) {
                clause_index[cursor[lit.code]++] = static_cast<Index>(slots.clause(i));
            }
        }
        return;
    }
    const std::uint64_t shift = shape.bucket_log2;
    const std::uint64_t buckets = ((codes - 1) >> shift) + 1;
    DynArray<CodeClause<Index>> pairs = DynArray<CodeClause<Index>>::zeroed(shape.chunk_pairs);
    CodeClause<Index>* scratch = pairs.data();
    // next[b]: where the chunk's next pair of bucket b goes; after the partition, one
    // past its last, so that bucket b spans [next[b - 1], next[b]) with next[-1] = 0.
    DynArray<std::uint64_t> positions = DynArray<std::uint64_t>::zeroed(buckets + 1);
    std::uint64_t* next = positions.data() + 1;
    std::uint64_t i = 0;
    while (i < total) {
        // At most chunk_pairs slots, so at most as many live ones.
        const std::uint64_t chunk_end = std::min(total, i + shape.chunk_pairs);
        // Count bucket b's pairs into next[b], then turn the counts into first positions.
        std::fill(positions.begin(), positions.end(), 0);
        for (std::uint64_t k = i; k < chunk_end; ++k) {
            const Lit lit = slots.slot(k);
            if (slots.live(lit)) {
                ++next[lit.code >> shift];
            }
        }
        std::uint64_t first = 0;
        for (std::uint64_t b = 0; b < buckets; ++b) {
            const std::uint64_t count = next[b];
            next[b] = first;
            first += count;
        }
        for (std::uint64_t k = i; k < chunk_end; ++k) {
            const Lit lit = slots.slot(k);
            if (slots.live(lit)) {
                std::uint64_t& at = next[lit.code >> shift];
                // A few pairs ahead in the bucket's stream, never past the scratch.
                __builtin_prefetch(scratch + std::min(at + 16, shape.chunk_pairs - 1), 1);
                scratch[at++] = CodeClause<Index>{lit.code, static_cast<Index>(slots.clause(k))};
            }
        }
        const std::uint64_t* bucket_start = positions.data(); // bucket_start[b] = next[b - 1]
        for (std::uint64_t b = 0; b < buckets; ++b) {
            for (std::uint64_t p = bucket_start[b]; p < next[b]; ++p) {
                const CodeClause<Index> pair = scratch[p];
                clause_index[cursor[pair.code]++] = pair.clause;
            }
        }
        i = chunk_end;
    }
}

} // namespace vek::kelvane::detail
