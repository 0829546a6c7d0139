// Lane comparisons and extremes of the per-path vector types (vec.h), for the
// kernels that search rather than sum: ordered and unordered comparisons, the
// processor's minimum and maximum, bits of a comparison, the largest and the
// smallest lane, a choice between integers kept beside the value lanes, and
// the sums of the two lanes of every complex element. Overloaded on the raw vector types like abs and addsub; a
// comparison gives a lane mask of the value's own type (128 and 256 bits) or a
// mask register (512 bits). Everything lives in the path's namespace.
#pragma once
#include <cstdint>
#include <immintrin.h>
#include "blas/simd/vec.h"

namespace QVR_PATH_NS {
namespace simd {

// max(a, b) and min(a, b) as the processor forms them: b wherever the pair is
// unordered, so a NaN in a never enters the result.
inline __m128 max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128d max(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
inline __m128d min(__m128d a, __m128d b) { return _mm_min_pd(a, b); }

// Comparisons. gt, lt and eq are false where the pair is unordered; nle
// (not a <= b) and nge (not a >= b) are true there.
inline __m128 cmp_gt(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
inline __m128 cmp_lt(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
inline __m128 cmp_eq(__m128 a, __m128 b) { return _mm_cmpeq_ps(a, b); }
inline __m128 cmp_nle(__m128 a, __m128 b) { return _mm_cmpnle_ps(a, b); }
inline __m128 cmp_nge(__m128 a, __m128 b) { return _mm_cmpnge_ps(a, b); }
inline __m128 cmp_unord(__m128 a, __m128 b) { return _mm_cmpunord_ps(a, b); }
inline __m128d cmp_gt(__m128d a, __m128d b) { return _mm_cmpgt_pd(a, b); }
inline __m128d cmp_lt(__m128d a, __m128d b) { return _mm_cmplt_pd(a, b); }
inline __m128d cmp_eq(__m128d a, __m128d b) { return _mm_cmpeq_pd(a, b); }
inline __m128d cmp_nle(__m128d a, __m128d b) { return _mm_cmpnle_pd(a, b); }
inline __m128d cmp_nge(__m128d a, __m128d b) { return _mm_cmpnge_pd(a, b); }
inline __m128d cmp_unord(__m128d a, __m128d b) { return _mm_cmpunord_pd(a, b); }

// One bit per lane of a comparison, lane 0 in bit 0.
inline unsigned bits(__m128 m) { return static_cast<unsigned>(_mm_movemask_ps(m)); }
inline unsigned bits(__m128d m) { return static_cast<unsigned>(_mm_movemask_pd(m)); }

// The largest and the smallest lane, for vectors without NaNs (which lane
// meets which is the processor's choice).
inline float reduce_max(__m128 v) {
    v = _mm_max_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
}
inline float reduce_min(__m128 v) {
    v = _mm_min_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_min_ss(v, _mm_shuffle_ps(v, v, 1)));
}
inline double reduce_max(__m128d v) { return _mm_cvtsd_f64(_mm_max_sd(v, _mm_unpackhi_pd(v, v))); }
inline double reduce_min(__m128d v) { return _mm_cvtsd_f64(_mm_min_sd(v, _mm_unpackhi_pd(v, v))); }

// The lanes of b where m is set, of a elsewhere, for the 32-bit (beside
// float lanes) or 64-bit (beside double lanes) integers of a 128-bit vector.
inline __m128i select(__m128i a, __m128i b, __m128 m) {
#if defined(__SSE4_1__)
    return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), m));
#else
    const __m128i k = _mm_castps_si128(m);
    return _mm_or_si128(_mm_and_si128(k, b), _mm_andnot_si128(k, a));
#endif
}
inline __m128i select(__m128i a, __m128i b, __m128d m) { return select(a, b, _mm_castpd_ps(m)); }

// Sums of the two lanes of every complex element of a (elements 0, 1) and b
// (2, 3): the magnitudes |re| + |im| when a and b hold absolute values. In
// element order for 128 bits; the wider forms below give every element of a
// and b once, in an order of their own (pair_sums_ordered restores it).
inline __m128 pair_sums(__m128 a, __m128 b) {
    return _mm_add_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
inline __m128 pair_sums_ordered(__m128 a, __m128 b) { return pair_sums(a, b); }

// ---------------------------------------------------------------------------
#if defined(__AVX__)
inline __m256 max(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256 min(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
inline __m256d max(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
inline __m256d min(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }

inline __m256 cmp_gt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline __m256 cmp_lt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline __m256 cmp_eq(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
inline __m256 cmp_nle(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_NLE_UQ); }
inline __m256 cmp_nge(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_NGE_UQ); }
inline __m256 cmp_unord(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
inline __m256d cmp_gt(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
inline __m256d cmp_lt(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
inline __m256d cmp_eq(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
inline __m256d cmp_nle(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_NLE_UQ); }
inline __m256d cmp_nge(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_NGE_UQ); }
inline __m256d cmp_unord(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_UNORD_Q); }

inline unsigned bits(__m256 m) { return static_cast<unsigned>(_mm256_movemask_ps(m)); }
inline unsigned bits(__m256d m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }

inline float reduce_max(__m256 v) {
    return reduce_max(_mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
}
inline float reduce_min(__m256 v) {
    return reduce_min(_mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
}
inline double reduce_max(__m256d v) {
    return reduce_max(_mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1)));
}
inline double reduce_min(__m256d v) {
    return reduce_min(_mm_min_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1)));
}

inline __m256i select(__m256i a, __m256i b, __m256 m) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), m));
}
inline __m256i select(__m256i a, __m256i b, __m256d m) {
    return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b), m));
}

// Elements 0 1 4 5 | 2 3 6 7 for a holding 0-3 and b 4-7.
inline __m256 pair_sums(__m256 a, __m256 b) {
    return _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                         _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
#if defined(__AVX2__)
inline __m256 pair_sums_ordered(__m256 a, __m256 b) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(pair_sums(a, b)), _MM_SHUFFLE(3, 1, 2, 0)));
}
#endif
#endif  // __AVX__

// ---------------------------------------------------------------------------
#if defined(__AVX512F__)
// The compiler's own intrinsic headers build some results from a
// deliberately undefined register and warn about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
inline __m512 max(__m512 a, __m512 b) { return _mm512_max_ps(a, b); }
inline __m512 min(__m512 a, __m512 b) { return _mm512_min_ps(a, b); }
inline __m512d max(__m512d a, __m512d b) { return _mm512_max_pd(a, b); }
inline __m512d min(__m512d a, __m512d b) { return _mm512_min_pd(a, b); }

inline __mmask16 cmp_gt(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
inline __mmask16 cmp_lt(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
inline __mmask16 cmp_eq(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
inline __mmask16 cmp_nle(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_NLE_UQ); }
inline __mmask16 cmp_nge(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_NGE_UQ); }
inline __mmask16 cmp_unord(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_UNORD_Q); }
inline __mmask8 cmp_gt(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
inline __mmask8 cmp_lt(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
inline __mmask8 cmp_eq(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
inline __mmask8 cmp_nle(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLE_UQ); }
inline __mmask8 cmp_nge(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_NGE_UQ); }
inline __mmask8 cmp_unord(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_UNORD_Q); }

inline unsigned bits(__mmask16 m) { return m; }
inline unsigned bits(__mmask8 m) { return m; }

inline __m256 half_max(__m512 v) {
    const __m512d d = _mm512_castps_pd(v);
    return _mm256_max_ps(_mm256_castpd_ps(_mm512_castpd512_pd256(d)),
                         _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(__mmask8(0xFF), d, 1)));
}
inline __m256 half_min(__m512 v) {
    const __m512d d = _mm512_castps_pd(v);
    return _mm256_min_ps(_mm256_castpd_ps(_mm512_castpd512_pd256(d)),
                         _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(__mmask8(0xFF), d, 1)));
}
inline float reduce_max(__m512 v) { return reduce_max(half_max(v)); }
inline float reduce_min(__m512 v) { return reduce_min(half_min(v)); }
inline double reduce_max(__m512d v) {
    return reduce_max(_mm256_max_pd(_mm512_castpd512_pd256(v), _mm512_maskz_extractf64x4_pd(__mmask8(0xFF), v, 1)));
}
inline double reduce_min(__m512d v) {
    return reduce_min(_mm256_min_pd(_mm512_castpd512_pd256(v), _mm512_maskz_extractf64x4_pd(__mmask8(0xFF), v, 1)));
}

// 32-bit integers beside float lanes take a 16-bit mask, 64-bit integers
// beside double lanes an 8-bit one.
inline __m512i select(__m512i a, __m512i b, __mmask16 m) { return _mm512_mask_mov_epi32(a, m, b); }
inline __m512i select(__m512i a, __m512i b, __mmask8 m) { return _mm512_mask_mov_epi64(a, m, b); }

// Elements 0 1 8 9 | 2 3 10 11 | 4 5 12 13 | 6 7 14 15 for a holding 0-7 and
// b 8-15.
inline __m512 pair_sums(__m512 a, __m512 b) {
    return _mm512_add_ps(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                         _mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
inline __m512 pair_sums_ordered(__m512 a, __m512 b) {
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    return _mm512_add_ps(_mm512_permutex2var_ps(a, even, b), _mm512_permutex2var_ps(a, odd, b));
}
#pragma GCC diagnostic pop
#endif  // __AVX512F__

}  // namespace simd
}  // namespace QVR_PATH_NS
