// Digests of what names a run (an instance identity with its settings; see run_key) and
// a set of them: a merge of millions of records keeps 16 bytes per run to count each
// once, where the texts would take hundreds.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vek::host {

// Takes an instance identity (with its settings: see run_key); returns a 128-bit digest of
// it (two independent 64-bit hashes), so that two identities of one merge share a digest
// with a chance below 2^-80.
std::array<std::uint64_t, 2> identity_digest(std::string_view identity);

// The digests seen, in one flat table (open addressing, linear probing, at most half
// full): a lookup touches one or two cache lines, where a node per digest costs a cache
// miss or two more and twice the memory.
class DigestSet {
public:
    // Takes a digest; adds it and returns true when it was not there yet.
    bool insert(const std::array<std::uint64_t, 2>& digest);

private:
    void grow();
    std::vector<std::array<std::uint64_t, 2>> slots_; // all zeros: an empty slot
    std::size_t size_ = 0;
    bool zero_seen_ = false; // the all-zero digest, which cannot mark itself
};

} // namespace vek::host
