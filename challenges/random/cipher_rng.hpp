// CipherRng: a keystream generator on the ChaCha stream cipher with 12 rounds, in the
// variant with a 64-bit block counter and a 64-bit nonce (always 0 here).
//
// It buffers four consecutive blocks (64 words) and hands them out one word at a time, so
// its draws are the ChaCha12 keystream read as little-endian 32-bit words from byte 0 on.
// Only the instance generator uses it, to turn an instance seed into a FastRng seed.
#pragma once

#include <array>
#include <cstdint>

namespace vek::random {

struct CipherRng {
    std::array<std::uint32_t, 8> key{};
    std::uint64_t counter = 0; // number of the next block to compute; wraps modulo 2^64
    std::uint64_t nonce = 0;
    std::array<std::uint32_t, 64> buffer{};
    unsigned index = 64; // next unread buffer word; 64 means the buffer is used up
};

namespace detail {

inline constexpr std::uint32_t rotl32(std::uint32_t x, unsigned k) noexcept {
    return (x << k) | (x >> (32 - k));
}

inline constexpr void quarter_round(std::uint32_t* x, int a, int b, int c, int d) noexcept {
    x[a] += x[b];
    x[d] = rotl32(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = rotl32(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = rotl32(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = rotl32(x[b] ^ x[c], 7);
}

// Takes the key, a block number and the nonce; writes the block's 16 output words to out.
inline void chacha12_block(const std::array<std::uint32_t, 8>& key, std::uint64_t block,
                           std::uint64_t nonce, std::uint32_t* out) noexcept {
    const std::uint32_t input[16] = {
        0x61707865u,
        0x3320646eu,
        0x79622d32u,
        0x6b206574u,
        key[0],
        key[1],
        key[2],
        key[3],
        key[4],
        key[5],
        key[6],
        key[7],
        static_cast<std::uint32_t>(block),
        static_cast<std::uint32_t>(block >> 32),
        static_cast<std::uint32_t>(nonce),
        static_cast<std::uint32_t>(nonce >> 32),
    };
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = input[i];
    }
    for (int round = 0; round < 6; ++round) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    for (int i = 0; i < 16; ++i) {
        out[i] = x[i] + input[i];
    }
}

// Takes a generator whose buffer is used up; fills it with the blocks counter..counter+3,
// advances the counter by 4 and sets the index to 0.
inline void refill(CipherRng& rng) noexcept {
    for (std::uint64_t b = 0; b < 4; ++b) {
        chacha12_block(rng.key, rng.counter + b, rng.nonce, rng.buffer.data() + 16 * b);
    }
    rng.counter += 4;
    rng.index = 0;
}

} // namespace detail

// Takes 32 key bytes; returns a generator with that key (word i = bytes 4i..4i+3,
// little-endian), counter 0, nonce 0 and an empty buffer.
inline CipherRng cipher_rng_from_bytes(const std::array<std::uint8_t, 32>& bytes) noexcept {
    CipherRng rng;
    for (int i = 0; i < 8; ++i) {
        rng.key[i] = static_cast<std::uint32_t>(bytes[4 * i]) |
                     static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                     static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                     static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    }
    return rng;
}

// The next keystream word (refilling four blocks when the buffer is used up).
inline std::uint32_t draw_u32(CipherRng& rng) noexcept {
    if (rng.index == 64) {
        detail::refill(rng);
    }
    return rng.buffer[rng.index++];
}

// One whole keystream word; its lowest 8 bits.
inline std::uint8_t draw_byte(CipherRng& rng) noexcept {
    return static_cast<std::uint8_t>(draw_u32(rng));
}

// One whole keystream word; true when its most significant bit is set.
inline bool draw_bool(CipherRng& rng) noexcept {
    return (draw_u32(rng) >> 31) != 0;
}

} // namespace vek::random
