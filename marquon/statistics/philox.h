#pragma once
// Counter-based random numbers (Philox4x64-10): the value of draw k of a stream is a function of
// (key, k) alone, so every column can own an independent stream that any thread or process
// reproduces exactly.

#include <cstdint>

// One stream of 64-bit random values, keyed by (seed, stream number).
class TPhilox {
    __extension__ typedef unsigned __int128 Wide;  // product of two 64-bit words

  public:
    // Four counter words or four output words.
    struct Block {
        std::uint64_t w[4];
    };
    // Two key words.
    struct Key {
        std::uint64_t w[2];
    };

    // Stream `stream` of the generator seeded with `seed`, at its first value.
    TPhilox(std::uint64_t seed, std::uint64_t stream) { restart(seed, stream); }

    // Moves to stream `stream` of `seed`, at its first value.
    void restart(std::uint64_t seed, std::uint64_t stream) {
        key_ = Key{{seed, stream}};
        block_ = 0;
        used_ = 4;
        halves_ = 0;
    }
    // Next 64-bit value of the stream.
    std::uint64_t next() {
        if (used_ == 4) {
            out_ = bijection(Block{{block_++, 0, 0, 0}}, key_);
            used_ = 0;
        }
        return out_.w[used_++];
    }
    // Next 32-bit value: the low half of a 64-bit value, then its high half.
    std::uint32_t next32() {
        if (halves_ == 0) {
            half_ = next();
            halves_ = 2;
        }
        --halves_;
        const auto value = static_cast<std::uint32_t>(half_);
        half_ >>= 32;
        return value;
    }
    // Next value as a double uniform on [0, 1), with 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // The ten-round Philox bijection of a counter block under a key.
    static Block bijection(Block ctr, Key key) {
        for (int round = 0; round < 10; ++round) {
            if (round > 0) {
                key.w[0] += 0x9E3779B97F4A7C15u;  // golden ratio
                key.w[1] += 0xBB67AE8584CAA73Bu;  // sqrt(3) - 1
            }
            const auto p0 = static_cast<Wide>(0xD2E7470EE14C6C93u) * ctr.w[0];
            const auto p1 = static_cast<Wide>(0xCA5A826395121157u) * ctr.w[2];
            const auto hi0 = static_cast<std::uint64_t>(p0 >> 64);
            const auto hi1 = static_cast<std::uint64_t>(p1 >> 64);
            ctr = Block{{hi1 ^ ctr.w[1] ^ key.w[0], static_cast<std::uint64_t>(p1),
                         hi0 ^ ctr.w[3] ^ key.w[1], static_cast<std::uint64_t>(p0)}};
        }
        return ctr;
    }

  private:
    Key key_{};
    Block out_{};
    std::uint64_t block_ = 0;
    unsigned used_ = 4;
    std::uint64_t half_ = 0;  // the 32-bit halves of a value not yet given out, low first
    unsigned halves_ = 0;
};
