#include "host/batch/run_digest.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vek::host {

std::array<std::uint64_t, 2> identity_digest(std::string_view identity) {
    // Two independent 64-bit hashes over the text eight bytes at a time (the tail padded
    // with its length), each word folded in by a multiply with its own constant and
    // mixed with a rotation, then finished by an avalanche: an identity collision needs
    // both to collide.
    const auto rotl = [](std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
    const auto finish = [](std::uint64_t x) {
        x = (x ^ (x >> 33)) * 0xff51afd7ed558ccdull;
        x = (x ^ (x >> 33)) * 0xc4ceb9fe1a85ec53ull;
        return x ^ (x >> 33);
    };
    std::uint64_t a = 0xcbf29ce484222325ull ^ identity.size();
    std::uint64_t b = 0x9e3779b97f4a7c15ull + identity.size();
    std::size_t i = 0;
    for (; i + 8 <= identity.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, identity.data() + i, 8);
        a = rotl((a ^ word) * 0x100000001b3ull, 29);
        b = rotl((b ^ word) * 0x87c37b91114253d5ull, 31) * 5 + 0x52dce729;
    }
    std::uint64_t tail = identity.size() - i;
    for (std::size_t k = 0; i + k < identity.size(); ++k) {
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(identity[i + k]))
                << (8 * (k + 1));
    }
    a = rotl((a ^ tail) * 0x100000001b3ull, 29);
    b = rotl((b ^ tail) * 0x87c37b91114253d5ull, 31) * 5 + 0x52dce729;
    return {finish(a), finish(b ^ rotl(a, 17))};
}

bool DigestSet::insert(const std::array<std::uint64_t, 2>& digest) {
    if (digest[0] == 0 && digest[1] == 0) {
        return !std::exchange(zero_seen_, true);
    }
    if (2 * (size_ + 1) > slots_.size()) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = digest[1] & mask;; i = (i + 1) & mask) {
        std::array<std::uint64_t, 2>& slot = slots_[i];
        if (slot == digest) {
            return false;
        }
        if (slot[0] == 0 && slot[1] == 0) {
            slot = digest;
            ++size_;
            return true;
        }
    }
}

void DigestSet::grow() {
    std::vector<std::array<std::uint64_t, 2>> old(std::max<std::size_t>(1024, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::array<std::uint64_t, 2>& digest : old) {
        if (digest[0] == 0 && digest[1] == 0) {
            continue;
        }
        std::size_t i = digest[1] & mask;
        while (slots_[i][0] != 0 || slots_[i][1] != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = digest;
    }
}

} // namespace vek::host
