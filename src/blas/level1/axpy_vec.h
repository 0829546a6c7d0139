// Small vector types and element helpers of the axpy and absolute-sum kernels.
// Compiled once per path directory, so everything lives in that path's
// namespace; each type exists only where its instructions are enabled.
#pragma once
#include <cstdint>
#include <cstring>
#include <cmath>
#include <immintrin.h>
#include <type_traits>
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l1ax {

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline qvr_int min_i(qvr_int a, qvr_int b) { return a < b ? a : b; }

// Offset of logical element 0 of a walk: the far end for a negative increment.
inline qvr_int start_of(qvr_int n, qvr_int inc) { return inc < 0 ? (1 - n) * inc : 0; }

// Scalar access that accepts any alignment of the element (callers may pass
// vectors that are not aligned to their element size); a plain move.
template <class T> inline T ld(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> inline void st(T* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// Real element updates: product rounded first, or fused.
template <class T> inline T upd_sep(T a, T x, T y) {
    const T p = a * x;
    return y + p;
}
#if defined(__FMA__)
template <class T> inline T upd_fused(T a, T x, T y) { return std::fma(a, x, y); }
#endif
template <bool Fused, class T> inline T upd(T a, T x, T y) {
    if constexpr (Fused) {
#if defined(__FMA__)
        return upd_fused(a, x, y);
#else
        static_assert(Fused && sizeof(T) == 0, "a fused update needs FMA");
#endif
    } else {
        return upd_sep(a, x, y);
    }
}

// Lane masks: entry k has its first k 32-bit lanes set (sign bit and all).
// Entry 2k also selects k 64-bit lanes.
alignas(32) inline constexpr int32_t lane_masks8[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},       {-1, 0, 0, 0, 0, 0, 0, 0},      {-1, -1, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, 0, 0, 0, 0, 0},    {-1, -1, -1, -1, 0, 0, 0, 0},   {-1, -1, -1, -1, -1, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, 0, 0}, {-1, -1, -1, -1, -1, -1, -1, 0}};

// ---------------------------------------------------------------------------
// 128-bit vectors.
struct f4 {
    using T = float;
    using V = __m128;
    static constexpr int L = 4;
    static V load(const T* p) { return _mm_loadu_ps(p); }
    static V loada(const T* p) { return _mm_load_ps(p); }
    static void store(T* p, V v) { _mm_storeu_ps(p, v); }
    static void storea(T* p, V v) { _mm_store_ps(p, v); }
    static V set1(T a) { return _mm_set1_ps(a); }
    static V pair(T a, T b) { return _mm_setr_ps(a, b, a, b); }
    static V zero() { return _mm_setzero_ps(); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    // (re, im) exchanged within every element.
    static V swap(V v) { return _mm_shuffle_ps(v, v, 0xB1); }
    // One complex element (8 bytes, any alignment) in the low half.
    static V load_elem(const T* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static void store_elem(T* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
#endif
};

struct d2 {
    using T = double;
    using V = __m128d;
    static constexpr int L = 2;
    static V load(const T* p) { return _mm_loadu_pd(p); }
    static V loada(const T* p) { return _mm_load_pd(p); }
    static void store(T* p, V v) { _mm_storeu_pd(p, v); }
    static void storea(T* p, V v) { _mm_store_pd(p, v); }
    static V set1(T a) { return _mm_set1_pd(a); }
    static V pair(T a, T b) { return _mm_setr_pd(a, b); }
    static V zero() { return _mm_setzero_pd(); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V swap(V v) { return _mm_shuffle_pd(v, v, 1); }
    // One complex element (16 bytes, any alignment).
    static V load_elem(const T* p) { return _mm_loadu_pd(p); }
    static void store_elem(T* p, V v) { _mm_storeu_pd(p, v); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm_fmadd_pd(a, b, c); }
#endif
};

// ---------------------------------------------------------------------------
// 256-bit vectors.
#if defined(__AVX__)
struct f8 {
    using T = float;
    using V = __m256;
    using M = __m256i;
    static constexpr int L = 8;
    static V load(const T* p) { return _mm256_loadu_ps(p); }
    static V loada(const T* p) { return _mm256_load_ps(p); }
    static void store(T* p, V v) { _mm256_storeu_ps(p, v); }
    static void storea(T* p, V v) { _mm256_store_ps(p, v); }
    static V set1(T a) { return _mm256_set1_ps(a); }
    static V pair(T a, T b) { return _mm256_setr_ps(a, b, a, b, a, b, a, b); }
    static V zero() { return _mm256_setzero_ps(); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V swap(V v) { return _mm256_permute_ps(v, 0xB1); }
    // First k lanes (1 to 7), from the mask table.
    static M mask(qvr_int k) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_masks8[k])); }
    static V mload(const T* p, M m) { return _mm256_maskload_ps(p, m); }
    static void mstore(T* p, M m, V v) { _mm256_maskstore_ps(p, m, v); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
#endif
};

struct d4 {
    using T = double;
    using V = __m256d;
    using M = __m256i;
    static constexpr int L = 4;
    static V load(const T* p) { return _mm256_loadu_pd(p); }
    static V loada(const T* p) { return _mm256_load_pd(p); }
    static void store(T* p, V v) { _mm256_storeu_pd(p, v); }
    static void storea(T* p, V v) { _mm256_store_pd(p, v); }
    static V set1(T a) { return _mm256_set1_pd(a); }
    static V pair(T a, T b) { return _mm256_setr_pd(a, b, a, b); }
    static V zero() { return _mm256_setzero_pd(); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V swap(V v) { return _mm256_permute_pd(v, 0x5); }
    // First k 64-bit lanes (1 to 3): entry 2k of the 32-bit table.
    static M mask(qvr_int k) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_masks8[2 * k])); }
    static V mload(const T* p, M m) { return _mm256_maskload_pd(p, m); }
    static void mstore(T* p, M m, V v) { _mm256_maskstore_pd(p, m, v); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
#endif
};
#endif

// ---------------------------------------------------------------------------
// 512-bit vectors, AVX-512 Foundation forms only (the many-core path has no
// VL, BW or DQ subsets).
#if defined(__AVX512F__)
struct f16 {
    using T = float;
    using V = __m512;
    using M = __mmask16;
    static constexpr int L = 16;
    static V load(const T* p) { return _mm512_loadu_ps(p); }
    static V loada(const T* p) { return _mm512_load_ps(p); }
    static void store(T* p, V v) { _mm512_storeu_ps(p, v); }
    static void storea(T* p, V v) { _mm512_store_ps(p, v); }
    static V set1(T a) { return _mm512_set1_ps(a); }
    static V pair(T a, T b) { return _mm512_setr4_ps(a, b, a, b); }
    static V zero() { return _mm512_setzero_ps(); }
    static V add(V a, V b) { return _mm512_add_ps(a, b); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V swap(V v) { return _mm512_mask_permute_ps(v, static_cast<__mmask16>(0xFFFF), v, 0xB1); }
    static M mask(qvr_int k) { return static_cast<M>((1u << k) - 1u); }
    static V mload(const T* p, M m) { return _mm512_maskz_loadu_ps(m, p); }
    static void mstore(T* p, M m, V v) { _mm512_mask_storeu_ps(p, m, v); }
    static V fmadd(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
};

struct d8 {
    using T = double;
    using V = __m512d;
    using M = __mmask8;
    static constexpr int L = 8;
    static V load(const T* p) { return _mm512_loadu_pd(p); }
    static V loada(const T* p) { return _mm512_load_pd(p); }
    static void store(T* p, V v) { _mm512_storeu_pd(p, v); }
    static void storea(T* p, V v) { _mm512_store_pd(p, v); }
    static V set1(T a) { return _mm512_set1_pd(a); }
    static V pair(T a, T b) { return _mm512_setr4_pd(a, b, a, b); }
    static V zero() { return _mm512_setzero_pd(); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V swap(V v) { return _mm512_mask_permute_pd(v, static_cast<__mmask8>(0xFF), v, 0x55); }
    static M mask(qvr_int k) { return static_cast<M>((1u << k) - 1u); }
    static V mload(const T* p, M m) { return _mm512_maskz_loadu_pd(m, p); }
    static void mstore(T* p, M m, V v) { _mm512_mask_storeu_pd(p, m, v); }
    static V fmadd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
};
#endif

// Calls f(0), f(S), ..., f(C - S) in that order, unrolled.
template <int C, int S = 1, class F> inline void repeat(F&& f) {
    if constexpr (C > 0) {
        repeat<C - S, S>(f);
        f(C - S);
    }
}
template <int C> using ic = std::integral_constant<int, C>;

// Prefetch of `lines` consecutive 64-byte lines from p.
template <int Hint> inline void prefetch_lines(const void* p, int lines) {
    const char* c = static_cast<const char*>(p);
    for (int l = 0; l < lines; ++l) _mm_prefetch(c + 64 * l, static_cast<_mm_hint>(Hint));
}

}  // namespace l1ax
}  // namespace QVR_PATH_NS
