// Fixed data for the probe programs (no test framework): a xorshift sequence
// turned into values with full mantissas in [-1, 1), and buffers of them at a
// chosen distance from a 64-byte boundary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvr_test {

// The starting state of the sequence named `seed`.
inline uint64_t probe_state(uint64_t seed) { return seed * 0x9E3779B97F4A7C15ull + 1; }

// Next value of the sequence in state `s`: every mantissa bit of T in use.
template <class T>
T probe_next(uint64_t &s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    if constexpr (sizeof(T) == 4)
        return float(int64_t(s >> 40) - (int64_t(1) << 23)) / float(int64_t(1) << 23);
    else
        return double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
}

// `count` values of sequence `seed` at `shift` elements past a 64-byte boundary.
template <class T>
struct probe_buffer {
    std::vector<T> store;
    T *data;
    probe_buffer(std::size_t count, std::size_t shift, uint64_t seed) : store(count + shift + 64 / sizeof(T)) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
        data = store.data() + ((64 - a % 64) % 64) / sizeof(T) + shift;
        uint64_t s = probe_state(seed);
        for (std::size_t i = 0; i < count; ++i) data[i] = probe_next<T>(s);
    }
};

}  // namespace qvr_test
