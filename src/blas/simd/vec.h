// Small vector types of the per-path kernels, one per width and precision:
//   f1, d1    one element in the low lane (every path)
//   f4, d2    128 bits (every path)
//   f8, d4    256 bits (paths with AVX; masked forms from the lane-mask table)
//   f16, d8   512 bits (AVX-512 Foundation forms only, so that the many-core
//             path runs them too; masks in mask registers)
// and v1<T>, v128<T>, v256<T>, v512<T> (or vec<T, bits>) naming them by
// element type. Every type has the same members where its instructions allow
// (the one-lane types only the arithmetic): T, V, L (lanes), load/store
// (any alignment), loada/storea (aligned to the vector), set1, pair, zero,
// add, sub, mul, abs, swap_pairs; addsub with SSE3 or wider; fmadd, fmsub and
// fmaddsub with FMA; M, mask, mload and mstore on the wide types; load_elem
// and store_elem (one complex element) on the 128-bit types. A type exists
// only where its instructions are enabled, and everything lives in the path's
// namespace.
#pragma once
#include <cstdint>
#include <immintrin.h>
#include <type_traits>
#include "blas/simd/addr.h"

namespace QVR_PATH_NS {
namespace simd {

// Lane masks: entry k has its first k 32-bit lanes set (sign bit and all), so
// that it selects k single lanes; entry 2k selects k double lanes.
alignas(32) inline constexpr int32_t lane_masks8[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},       {-1, 0, 0, 0, 0, 0, 0, 0},      {-1, -1, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, 0, 0, 0, 0, 0},    {-1, -1, -1, -1, 0, 0, 0, 0},   {-1, -1, -1, -1, -1, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, 0, 0}, {-1, -1, -1, -1, -1, -1, -1, 0}};

// Absolute values: the sign bit cleared (exact, a NaN keeps its payload).
inline __m128 abs(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
inline __m128d abs(__m128d v) { return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL))); }

// a - b in the even lanes, a + b in the odd lanes.
#if defined(__SSE3__)
inline __m128 addsub(__m128 a, __m128 b) { return _mm_addsub_ps(a, b); }
inline __m128d addsub(__m128d a, __m128d b) { return _mm_addsub_pd(a, b); }
#endif

// ---------------------------------------------------------------------------
// One element in the low lane of a 128-bit register (scalar steps that use the
// vector unit's operations, e.g. the fused forms).
struct f1 {
    using T = float;
    using V = __m128;
    static constexpr int L = 1;
    static V load(const T* p) { return _mm_load_ss(p); }
    static void store(T* p, V v) { _mm_store_ss(p, v); }
    static V set1(T a) { return _mm_set_ss(a); }
    static V add(V a, V b) { return _mm_add_ss(a, b); }
    static V sub(V a, V b) { return _mm_sub_ss(a, b); }
    static V mul(V a, V b) { return _mm_mul_ss(a, b); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm_fmadd_ss(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm_fmsub_ss(a, b, c); }
#endif
};

struct d1 {
    using T = double;
    using V = __m128d;
    static constexpr int L = 1;
    static V load(const T* p) { return _mm_load_sd(p); }
    static void store(T* p, V v) { _mm_store_sd(p, v); }
    static V set1(T a) { return _mm_set_sd(a); }
    static V add(V a, V b) { return _mm_add_sd(a, b); }
    static V sub(V a, V b) { return _mm_sub_sd(a, b); }
    static V mul(V a, V b) { return _mm_mul_sd(a, b); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm_fmadd_sd(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm_fmsub_sd(a, b, c); }
#endif
};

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
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V abs(V v) { return simd::abs(v); }
    // (re, im) exchanged within every element. The integer shuffle writes a
    // register of its own, so that v needs no copy where it is used again.
    static V swap_pairs(V v) { return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), 0xB1)); }
    // One complex element (8 bytes, any alignment) in the low half.
    static V load_elem(const T* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static void store_elem(T* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
#if defined(__SSE3__)
    static V addsub(V a, V b) { return _mm_addsub_ps(a, b); }
#endif
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm_fmsub_ps(a, b, c); }
    static V fmaddsub(V a, V b, V c) { return _mm_fmaddsub_ps(a, b, c); }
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
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V abs(V v) { return simd::abs(v); }
    static V swap_pairs(V v) { return _mm_shuffle_pd(v, v, 1); }
    // One complex element (16 bytes, any alignment).
    static V load_elem(const T* p) { return _mm_loadu_pd(p); }
    static void store_elem(T* p, V v) { _mm_storeu_pd(p, v); }
#if defined(__SSE3__)
    static V addsub(V a, V b) { return _mm_addsub_pd(a, b); }
#endif
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm_fmadd_pd(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm_fmsub_pd(a, b, c); }
    static V fmaddsub(V a, V b, V c) { return _mm_fmaddsub_pd(a, b, c); }
#endif
};

// ---------------------------------------------------------------------------
// 256-bit vectors.
#if defined(__AVX__)
inline __m256 abs(__m256 v) { return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))); }
inline __m256d abs(__m256d v) {
    return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
}
inline __m256 addsub(__m256 a, __m256 b) { return _mm256_addsub_ps(a, b); }
inline __m256d addsub(__m256d a, __m256d b) { return _mm256_addsub_pd(a, b); }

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
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V abs(V v) { return simd::abs(v); }
    static V addsub(V a, V b) { return _mm256_addsub_ps(a, b); }
    static V swap_pairs(V v) { return _mm256_permute_ps(v, 0xB1); }
    // First k lanes (0 to 7), from the mask table.
    static M mask(qvr_int k) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_masks8[k])); }
    static V mload(const T* p, M m) { return _mm256_maskload_ps(p, m); }
    static void mstore(T* p, M m, V v) { _mm256_maskstore_ps(p, m, v); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
    static V fmaddsub(V a, V b, V c) { return _mm256_fmaddsub_ps(a, b, c); }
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
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V abs(V v) { return simd::abs(v); }
    static V addsub(V a, V b) { return _mm256_addsub_pd(a, b); }
    static V swap_pairs(V v) { return _mm256_permute_pd(v, 0x5); }
    // First k 64-bit lanes (0 to 3): entry 2k of the 32-bit table.
    static M mask(qvr_int k) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_masks8[2 * k])); }
    static V mload(const T* p, M m) { return _mm256_maskload_pd(p, m); }
    static void mstore(T* p, M m, V v) { _mm256_maskstore_pd(p, m, v); }
#if defined(__FMA__)
    static V fmadd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    static V fmaddsub(V a, V b, V c) { return _mm256_fmaddsub_pd(a, b, c); }
#endif
};
#endif  // __AVX__

// ---------------------------------------------------------------------------
// 512-bit vectors, AVX-512 Foundation forms only (the many-core path has no
// VL, BW or DQ subsets).
#if defined(__AVX512F__)
inline __m512 abs(__m512 v) {
    return _mm512_castsi512_ps(_mm512_and_epi32(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff)));
}
inline __m512d abs(__m512d v) {
    return _mm512_castsi512_pd(_mm512_and_epi64(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7fffffffffffffffLL)));
}
// The sum everywhere, then the difference written over the even lanes.
inline __m512 addsub(__m512 a, __m512 b) {
    return _mm512_mask_sub_ps(_mm512_add_ps(a, b), static_cast<__mmask16>(0x5555), a, b);
}
inline __m512d addsub(__m512d a, __m512d b) {
    return _mm512_mask_sub_pd(_mm512_add_pd(a, b), static_cast<__mmask8>(0x55), a, b);
}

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
    static V sub(V a, V b) { return _mm512_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V abs(V v) { return simd::abs(v); }
    static V addsub(V a, V b) { return simd::addsub(a, b); }
    static V swap_pairs(V v) { return _mm512_mask_permute_ps(v, static_cast<__mmask16>(0xFFFF), v, 0xB1); }
    // First k lanes (0 to 16).
    static M mask(qvr_int k) { return static_cast<M>((1u << k) - 1u); }
    static V mload(const T* p, M m) { return _mm512_maskz_loadu_ps(m, p); }
    static void mstore(T* p, M m, V v) { _mm512_mask_storeu_ps(p, m, v); }
    static V fmadd(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm512_fmsub_ps(a, b, c); }
    static V fmaddsub(V a, V b, V c) { return _mm512_fmaddsub_ps(a, b, c); }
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
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V abs(V v) { return simd::abs(v); }
    static V addsub(V a, V b) { return simd::addsub(a, b); }
    static V swap_pairs(V v) { return _mm512_mask_permute_pd(v, static_cast<__mmask8>(0xFF), v, 0x55); }
    // First k lanes (0 to 8).
    static M mask(qvr_int k) { return static_cast<M>((1u << k) - 1u); }
    static V mload(const T* p, M m) { return _mm512_maskz_loadu_pd(m, p); }
    static void mstore(T* p, M m, V v) { _mm512_mask_storeu_pd(p, m, v); }
    static V fmadd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
    static V fmaddsub(V a, V b, V c) { return _mm512_fmaddsub_pd(a, b, c); }
};
#endif  // __AVX512F__

// The types by element type and width.
template <class T> struct by_type_;
template <> struct by_type_<float> {
    using w128 = f4;
#if defined(__AVX__)
    using w256 = f8;
#endif
#if defined(__AVX512F__)
    using w512 = f16;
#endif
};
template <> struct by_type_<double> {
    using w128 = d2;
#if defined(__AVX__)
    using w256 = d4;
#endif
#if defined(__AVX512F__)
    using w512 = d8;
#endif
};
template <class T> using v1 = std::conditional_t<sizeof(T) == 4, f1, d1>;
template <class T> using v128 = typename by_type_<T>::w128;
#if defined(__AVX__)
template <class T> using v256 = typename by_type_<T>::w256;
#endif
#if defined(__AVX512F__)
template <class T> using v512 = typename by_type_<T>::w512;
#endif

// The type by element type and width in bits (128, 256, 512), for members
// whose manifest line names the width.
template <class T, int Bits> struct by_bits_;
template <class T> struct by_bits_<T, 128> { using type = v128<T>; };
#if defined(__AVX__)
template <class T> struct by_bits_<T, 256> { using type = v256<T>; };
#endif
#if defined(__AVX512F__)
template <class T> struct by_bits_<T, 512> { using type = v512<T>; };
#endif
template <class T, int Bits> using vec = typename by_bits_<T, Bits>::type;

}  // namespace simd
}  // namespace QVR_PATH_NS
