// Data of the copy, scaling and exchange tests: fills rich in special bit
// patterns, the table of test sizes, and a software 512-bit vector unit that
// runs the wide bodies on any processor.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>
#include "service/qvr_types.h"

namespace cs_test {

// Sizes that cross every block, bit step, head and string-move boundary of
// the kernels.
inline const std::vector<qvr_int>& sizes() {
    static const std::vector<qvr_int> v = {0,  1,  2,  3,  7,  8,   12,  13,   15,   16,   17,   31,  32,
                                           33, 63, 64, 65, 100, 1875, 1876, 3750, 3751, 5000};
    return v;
}

// Special bit patterns: signalling and quiet NaNs with payloads (both signs),
// infinities, signed zeros, denormals.
template <class R> struct specials;
template <> struct specials<float> {
    using U = uint32_t;
    static constexpr U list[] = {0x7F800001u, 0x7FA12345u, 0xFFB00001u, 0x7FC00001u, 0xFFC54321u,
                                 0x80000000u, 0x00000000u, 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u};
};
template <> struct specials<double> {
    using U = uint64_t;
    static constexpr U list[] = {0x7FF0000000000001ull, 0x7FF4000012345678ull, 0xFFF0000000000101ull,
                                 0x7FF8000000000001ull, 0xFFF8765432100000ull, 0x8000000000000000ull,
                                 0x0000000000000000ull, 0x0000000000000001ull, 0x800FFFFFFFFFFFFFull,
                                 0x7FF0000000000000ull, 0xFFF0000000000000ull};
};

// Raw random bit patterns with a special value in every fifth slot: for copies
// and exchanges, which must move every pattern unchanged.
template <class R> void fill_bits(unsigned char* p, std::size_t count, uint32_t seed) {
    using U = typename specials<R>::U;
    std::mt19937_64 g(seed);
    constexpr std::size_t ns = sizeof(specials<R>::list) / sizeof(U);
    for (std::size_t i = 0; i < count; ++i) {
        U u = static_cast<U>(g());
        if (i % 5 == 2) u = specials<R>::list[(i / 5) % ns];
        std::memcpy(p + i * sizeof(R), &u, sizeof(R));
    }
}

// Finite values of varied sign and magnitude with an occasional special: for
// the scaling kernels, where products must round like the model's.
template <class R> void fill_values(unsigned char* p, std::size_t count, uint32_t seed) {
    using U = typename specials<R>::U;
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> mant(-2.0, 2.0);
    std::uniform_int_distribution<int> ex(-20, 20);
    constexpr std::size_t ns = sizeof(specials<R>::list) / sizeof(U);
    for (std::size_t i = 0; i < count; ++i) {
        R v = static_cast<R>(std::ldexp(mant(g), ex(g)));
        std::memcpy(p + i * sizeof(R), &v, sizeof(R));
        if (i % 23 == 11) {
            U u = specials<R>::list[(i / 23) % ns];
            std::memcpy(p + i * sizeof(R), &u, sizeof(R));
        }
    }
}

// A software vector unit with the interface of the wide kernels' vector types
// (the 512-bit forms with lane masks), so that the wide algorithms can run at
// 512-bit widths on a processor without AVX-512. Masked loads and stores touch
// only the selected lanes, as the hardware's do.
template <class Elem, int Lanes> struct emu_vec {
    using T = Elem;
    struct V {
        T v[Lanes];
    };
    using M = uint32_t;
    static constexpr int L = Lanes;
    static V load(const T* p) {
        V r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    static void store(T* p, V a) { std::memcpy(p, a.v, sizeof a.v); }
    static M mask(qvr_int k) { return (1u << k) - 1u; }
    static V mload(const T* p, M m) {
        V r{};
        for (int i = 0; i < L; ++i)
            if (m >> i & 1u) std::memcpy(&r.v[i], p + i, sizeof(T));
        return r;
    }
    static void mstore(T* p, M m, V a) {
        for (int i = 0; i < L; ++i)
            if (m >> i & 1u) std::memcpy(p + i, &a.v[i], sizeof(T));
    }
    static V set1(T a) {
        V r;
        for (auto& e : r.v) e = a;
        return r;
    }
    static V mul(V a, V b) {
        for (int i = 0; i < L; ++i) a.v[i] = a.v[i] * b.v[i];
        return a;
    }
    static V swap_pairs(V a) {
        for (int i = 0; i < L; i += 2) std::swap(a.v[i], a.v[i + 1]);
        return a;
    }
    static V fmaddsub(V a, V b, V c) {
        for (int i = 0; i < L; ++i) a.v[i] = std::fma(a.v[i], b.v[i], i % 2 ? c.v[i] : -c.v[i]);
        return a;
    }
};

}  // namespace cs_test

// {name, tag, member} for the eight paths of a family, in dispatch order.
#define CS_TEST_MEMBER(f, t) {#f "_" #t, #t, qvr::f##_##t}
#define CS_TEST_MEMBERS(f)                                                                                  \
    CS_TEST_MEMBER(f, avx512), CS_TEST_MEMBER(f, avx512m), CS_TEST_MEMBER(f, avx2), CS_TEST_MEMBER(f, avx), \
        CS_TEST_MEMBER(f, sse42), CS_TEST_MEMBER(f, ssse3), CS_TEST_MEMBER(f, sse2), CS_TEST_MEMBER(f, cnr)
