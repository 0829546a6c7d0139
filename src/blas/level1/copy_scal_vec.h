// Small helpers shared by the copy, scaling and exchange kernels: element moves
// that never pass a value through floating-point arithmetic, the level-1 start
// offset, the string move, and the wide vector types (with their lane masks)
// of the AVX2 and AVX-512 paths. Compiled once per path directory, so all of
// it lives in that path's namespace.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l1cs {

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline qvr_int min_i(qvr_int a, qvr_int b) { return a < b ? a : b; }

// Offset of logical element 0 of a vector: the far end for a negative increment.
inline qvr_int start_of(qvr_int n, qvr_int inc) { return inc < 0 ? (1 - n) * inc : 0; }

template <std::size_t B> struct uint_of;
template <> struct uint_of<4> { using type = uint32_t; };
template <> struct uint_of<8> { using type = uint64_t; };

// Moves B bytes as one integer (B = 4, 8) or one 16-byte vector (B = 16).
template <std::size_t B> inline void move_bytes(void* d, const void* s) {
    if constexpr (B == 16) {
        _mm_storeu_si128(static_cast<__m128i*>(d), _mm_loadu_si128(static_cast<const __m128i*>(s)));
    } else {
        typename uint_of<B>::type t;
        std::memcpy(&t, s, B);
        std::memcpy(d, &t, B);
    }
}

// One element moved as an integer of its size.
template <class E> inline void mv1(E* d, const E* s) { move_bytes<sizeof(E)>(d, s); }

// One element of each side exchanged: both loads before both stores.
template <std::size_t B> inline void xch_bytes(void* a, void* b) {
    typename uint_of<B>::type ta, tb;
    std::memcpy(&ta, a, B);
    std::memcpy(&tb, b, B);
    std::memcpy(b, &ta, B);
    std::memcpy(a, &tb, B);
}
template <class E> inline void xch1(E* a, E* b) { xch_bytes<sizeof(E)>(a, b); }

// The processor's repeated string move in 4-byte units, forward.
inline void rep_movsd(void* dst, const void* src, std::size_t dwords) {
    __asm__ __volatile__("rep movsl" : "+D"(dst), "+S"(src), "+c"(dwords) : : "memory");
}

#if defined(__AVX512F__)
// 512-bit vectors with lane masks (AVX-512 Foundation forms only, so that the
// many-core path can use them too).
template <class T> struct v512;
template <> struct v512<float> {
    using T = float;
    using V = __m512;
    using M = __mmask16;
    static constexpr int L = 16;
    static V load(const T* p) { return _mm512_loadu_ps(p); }
    static void store(T* p, V v) { _mm512_storeu_ps(p, v); }
    static M mask(qvr_int k) { return static_cast<M>((1u << k) - 1u); }
    static V mload(const T* p, M m) { return _mm512_maskz_loadu_ps(m, p); }
    static void mstore(T* p, M m, V v) { _mm512_mask_storeu_ps(p, m, v); }
    static V set1(T a) { return _mm512_set1_ps(a); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    // (re, im) pairs exchanged in every pair of lanes.
    static V swap_pairs(V v) { return _mm512_mask_permute_ps(v, static_cast<__mmask16>(0xFFFF), v, 0xB1); }
    // a * b - c in the even lanes, a * b + c in the odd lanes, fused.
    static V fmaddsub(V a, V b, V c) { return _mm512_fmaddsub_ps(a, b, c); }
};
template <> struct v512<double> {
    using T = double;
    using V = __m512d;
    using M = __mmask8;
    static constexpr int L = 8;
    static V load(const T* p) { return _mm512_loadu_pd(p); }
    static void store(T* p, V v) { _mm512_storeu_pd(p, v); }
    static M mask(qvr_int k) { return static_cast<M>((1u << k) - 1u); }
    static V mload(const T* p, M m) { return _mm512_maskz_loadu_pd(m, p); }
    static void mstore(T* p, M m, V v) { _mm512_mask_storeu_pd(p, m, v); }
    static V set1(T a) { return _mm512_set1_pd(a); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
};
#endif

#if defined(__AVX2__)
// 256-bit vectors; a mask for k lanes is entry k of a table whose entry k has
// the sign bit set in its first k lanes.
alignas(32) inline constexpr int32_t mask8x32[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {-1, 0, 0, 0, 0, 0, 0, 0},        {-1, -1, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, 0, 0, 0, 0, 0},      {-1, -1, -1, -1, 0, 0, 0, 0},     {-1, -1, -1, -1, -1, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, 0, 0},   {-1, -1, -1, -1, -1, -1, -1, 0}};
alignas(32) inline constexpr int64_t mask4x64[4][4] = {
    {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};

template <class T> struct v256;
template <> struct v256<float> {
    using T = float;
    using V = __m256;
    using M = __m256i;
    static constexpr int L = 8;
    static V load(const T* p) { return _mm256_loadu_ps(p); }
    static void store(T* p, V v) { _mm256_storeu_ps(p, v); }
    static M mask(qvr_int k) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask8x32[k])); }
    static V mload(const T* p, M m) { return _mm256_maskload_ps(p, m); }
    static void mstore(T* p, M m, V v) { _mm256_maskstore_ps(p, m, v); }
    static V set1(T a) { return _mm256_set1_ps(a); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V swap_pairs(V v) { return _mm256_permute_ps(v, 0xB1); }
    static V fmaddsub(V a, V b, V c) { return _mm256_fmaddsub_ps(a, b, c); }
};
template <> struct v256<double> {
    using T = double;
    using V = __m256d;
    using M = __m256i;
    static constexpr int L = 4;
    static V load(const T* p) { return _mm256_loadu_pd(p); }
    static void store(T* p, V v) { _mm256_storeu_pd(p, v); }
    static M mask(qvr_int k) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask4x64[k])); }
    static V mload(const T* p, M m) { return _mm256_maskload_pd(p, m); }
    static void mstore(T* p, M m, V v) { _mm256_maskstore_pd(p, m, v); }
    static V set1(T a) { return _mm256_set1_pd(a); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
};
#endif

}  // namespace l1cs
}  // namespace QVR_PATH_NS
