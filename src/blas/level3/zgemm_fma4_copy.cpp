// The copies of the double-complex GEMM driver of the other vendor's FMA4
// processors (layouts in zgemm_other_vendor.h): every stored value is the
// source value times the routine's scale, two rounded products and one rounded
// addition per part, never fused:
//   plain:        (xr*sr + xi*(-si), xi*sr + xr*si)
//   conjugating:  (xr*sr + xi*si,   (-xi)*sr + xr*si)
// as the two scale vectors (sr, sr), (-si, si) or (sr, -sr), (si, si) applied
// to x and to x with its parts exchanged. The B copies get 1 + 0i, so a B value
// passes unchanged except for the sign of a zero part, and an infinite part
// makes the other part NaN.
//
// Built for the baseline; only these functions carry AVX (no fused forms), and
// only the FMA4 driver calls them, on processors that have AVX.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/zgemm_other_vendor.h"

namespace qvr {
namespace {

#define QVR_ZAVX __attribute__((target("avx"), always_inline)) inline

struct scale_vectors {
    __m256d direct, exchanged;  // applied to x and to x with its parts exchanged
};

template <bool conj>
QVR_ZAVX scale_vectors make_scale(const double *scale) {
    const __m256d neg_lo = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);  // sign bit on the real-part lanes
    const __m256d neg_hi = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);  // sign bit on the imaginary-part lanes
    const __m256d sr = _mm256_set1_pd(scale[0]), si = _mm256_set1_pd(scale[1]);
    if constexpr (conj) return {_mm256_xor_pd(sr, neg_hi), si};
    else return {sr, _mm256_xor_pd(si, neg_lo)};
}

// Two complex values scaled.
QVR_ZAVX __m256d scale2(__m256d x, const scale_vectors &v) {
    return _mm256_add_pd(_mm256_mul_pd(x, v.direct), _mm256_mul_pd(_mm256_permute_pd(x, 0x5), v.exchanged));
}

// One complex value scaled (the low halves of the scale vectors).
QVR_ZAVX __m128d scale1(__m128d x, const scale_vectors &v) {
    return _mm_add_pd(_mm_mul_pd(x, _mm256_castpd256_pd128(v.direct)),
                      _mm_mul_pd(_mm_shuffle_pd(x, x, 1), _mm256_castpd256_pd128(v.exchanged)));
}

// Two complex values from two addresses.
QVR_ZAVX __m256d load_two(const double *lo, const double *hi) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

// A: groups of 6, then 4, 2, 1 rows; `across` = source rows of a step are
// adjacent (N), else one ld apart (T, C).
template <bool across, bool conj>
QVR_ZAVX void copy_a(const qvr_int *kp, const qvr_int *mp, const double *src, const qvr_int *ldp,
                     const double *scale, double *dst) {
    const qvr_int k = *kp, m = *mp, ld = *ldp;
    const scale_vectors v = make_scale<conj>(scale);
    // Complex value (row i, step s) of the block.
    const auto at = [&](qvr_int i, qvr_int s) { return across ? src + 2 * (i + s * ld) : src + 2 * (s + i * ld); };
    qvr_int r0 = 0;
    while (r0 < m) {
        const qvr_int rest = m - r0;
        const qvr_int g = rest >= 6 ? 6 : rest >= 4 ? 4 : rest >= 2 ? 2 : 1;
        if (g == 1) {
            for (qvr_int s = 0; s < k; ++s) _mm_store_pd(dst + 2 * s, scale1(_mm_loadu_pd(at(r0, s)), v));
        } else {
            for (qvr_int s = 0; s < k; ++s) {
                double *d = dst + 2 * g * s;
                for (qvr_int i = 0; i < g; i += 2) {
                    const __m256d x = across ? _mm256_loadu_pd(at(r0 + i, s)) : load_two(at(r0 + i, s), at(r0 + i + 1, s));
                    _mm256_store_pd(d + 2 * i, scale2(x, v));
                }
            }
        }
        dst += 2 * g * k;
        r0 += g;
    }
}

// B: column after column; `down` = a column's steps are adjacent (N), else one
// ld apart (T, C).
template <bool down, bool conj>
QVR_ZAVX void copy_b(const qvr_int *kp, const qvr_int *np, const double *src, const qvr_int *ldp,
                     const double *scale, double *dst) {
    const qvr_int k = *kp, n = *np, ld = *ldp;
    const scale_vectors v = make_scale<conj>(scale);
    for (qvr_int j = 0; j < n; ++j) {
        double *d = dst + 2 * k * j;
        const auto at = [&](qvr_int s) { return down ? src + 2 * (s + j * ld) : src + 2 * (j + s * ld); };
        qvr_int s = 0;
        for (; s + 2 <= k; s += 2) {
            const __m256d x = down ? _mm256_loadu_pd(at(s)) : load_two(at(s), at(s + 1));
            _mm256_storeu_pd(d + 2 * s, scale2(x, v));
        }
        if (s < k) _mm_store_pd(d + 2 * s, scale1(_mm_loadu_pd(at(s)), v));
    }
}

#undef QVR_ZAVX

}  // namespace

#define QVR_ZAVX_COPY_(name, body)                                                                          \
    __attribute__((target("avx"))) void name(const qvr_int *k, const qvr_int *count, const double *src,    \
                                             const qvr_int *ld, const double *scale, double *dst,           \
                                             const void *) {                                                \
        body(k, count, src, ld, scale, dst);                                                                \
    }

QVR_ZAVX_COPY_(zgemm_fma4_copy_a_n_avx, (copy_a<true, false>))
QVR_ZAVX_COPY_(zgemm_fma4_copy_a_t_avx, (copy_a<false, false>))
QVR_ZAVX_COPY_(zgemm_fma4_copy_a_c_avx, (copy_a<false, true>))
QVR_ZAVX_COPY_(zgemm_fma4_copy_b_n_avx, (copy_b<true, false>))
QVR_ZAVX_COPY_(zgemm_fma4_copy_b_t_avx, (copy_b<false, false>))
QVR_ZAVX_COPY_(zgemm_fma4_copy_b_c_avx, (copy_b<false, true>))

#undef QVR_ZAVX_COPY_

}  // namespace qvr
