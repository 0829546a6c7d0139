// The 6 x 1 kernel of the double-complex GEMM driver of the other vendor's
// FMA4 processors (layouts in zgemm_other_vendor.h).
//
// For a row r of a group and a column j, two pairs of sums start at +0:
// P = (sum br*ar, sum br*ai) and Q = (sum bi*ar, sum bi*ai), one fused
// multiply-add per step in increasing order (one broadcast B part times the
// packed A values). The row's product is (P.re - Q.im, P.im + Q.re), one
// rounding each (the add-subtract on Q with its parts exchanged), and it is
// added to C last. The single row of a 1-row group takes the same steps in
// 128 bits, so a row gives the same bits whichever group it falls in.
//
// Built for the baseline like the rest of the library; only these functions
// carry the FMA4 kernels' target (kernels/fma4.h), and only the FMA4 driver
// calls them, after the processor answers have chosen its road.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/kernels/fma4.h"
#include "blas/level3/zgemm_other_vendor.h"

namespace qvr {
namespace {

#define QVR_ZF4 __attribute__((target(QVR_FMA4_TARGET), always_inline)) inline

// (P.re - Q.im, P.im + Q.re) for the two rows of a 256-bit pair.
QVR_ZF4 __m256d combine4(__m256d p, __m256d q) { return _mm256_addsub_pd(p, _mm256_permute_pd(q, 0x5)); }

QVR_ZF4 void add_into4(double *c, __m256d v) { _mm256_storeu_pd(c, _mm256_add_pd(_mm256_loadu_pd(c), v)); }

// A group of `pairs` row pairs (3, 2 or 1) against every column.
template <int pairs>
QVR_ZF4 void group(qvr_int nn, qvr_int kk, const double *a, const double *b, double *c, qvr_int ldc) {
    for (qvr_int j = 0; j < nn; ++j) {
        const double *bp = b + 2 * kk * j;
        double *cj = c + 2 * j * ldc;
        for (int t = 0; t < pairs; ++t) __builtin_prefetch(cj + 4 * t, 1);
        __m256d p0 = _mm256_setzero_pd(), p1 = p0, p2 = p0, q0 = p0, q1 = p0, q2 = p0;
        const double *ap = a;
        qvr_int s = 0;
        // Four steps at a time, then one: the sums are the same step by step.
        for (; s + 4 <= kk; s += 4) {
            __builtin_prefetch(bp + 2 * s + 32, 0);
            __builtin_prefetch(ap + 4 * pairs * 4 + 16, 0);
#pragma GCC unroll 4
            for (int u = 0; u < 4; ++u, ap += 4 * pairs) {
                const __m256d br = _mm256_broadcast_sd(bp + 2 * (s + u)), bi = _mm256_broadcast_sd(bp + 2 * (s + u) + 1);
                const __m256d a0 = _mm256_loadu_pd(ap);
                p0 = QVR_FMA4_MADD(_mm256, pd, a0, br, p0);
                q0 = QVR_FMA4_MADD(_mm256, pd, a0, bi, q0);
                if constexpr (pairs >= 2) {
                    const __m256d a1 = _mm256_loadu_pd(ap + 4);
                    p1 = QVR_FMA4_MADD(_mm256, pd, a1, br, p1);
                    q1 = QVR_FMA4_MADD(_mm256, pd, a1, bi, q1);
                }
                if constexpr (pairs >= 3) {
                    const __m256d a2 = _mm256_loadu_pd(ap + 8);
                    p2 = QVR_FMA4_MADD(_mm256, pd, a2, br, p2);
                    q2 = QVR_FMA4_MADD(_mm256, pd, a2, bi, q2);
                }
            }
        }
        for (; s < kk; ++s, ap += 4 * pairs) {
            const __m256d br = _mm256_broadcast_sd(bp + 2 * s), bi = _mm256_broadcast_sd(bp + 2 * s + 1);
            const __m256d a0 = _mm256_loadu_pd(ap);
            p0 = QVR_FMA4_MADD(_mm256, pd, a0, br, p0);
            q0 = QVR_FMA4_MADD(_mm256, pd, a0, bi, q0);
            if constexpr (pairs >= 2) {
                const __m256d a1 = _mm256_loadu_pd(ap + 4);
                p1 = QVR_FMA4_MADD(_mm256, pd, a1, br, p1);
                q1 = QVR_FMA4_MADD(_mm256, pd, a1, bi, q1);
            }
            if constexpr (pairs >= 3) {
                const __m256d a2 = _mm256_loadu_pd(ap + 8);
                p2 = QVR_FMA4_MADD(_mm256, pd, a2, br, p2);
                q2 = QVR_FMA4_MADD(_mm256, pd, a2, bi, q2);
            }
        }
        add_into4(cj, combine4(p0, q0));
        if constexpr (pairs >= 2) add_into4(cj + 4, combine4(p1, q1));
        if constexpr (pairs >= 3) add_into4(cj + 8, combine4(p2, q2));
    }
}

// The 1-row group: the same sums in 128 bits.
QVR_ZF4 void single_row(qvr_int nn, qvr_int kk, const double *a, const double *b, double *c, qvr_int ldc) {
    for (qvr_int j = 0; j < nn; ++j) {
        const double *bp = b + 2 * kk * j;
        double *cj = c + 2 * j * ldc;
        __builtin_prefetch(cj, 1);
        __m128d p = _mm_setzero_pd(), q = p;
        for (qvr_int s = 0; s < kk; ++s) {
            const __m128d av = _mm_loadu_pd(a + 2 * s);
            p = QVR_FMA4_MADD(_mm, pd, av, _mm_set1_pd(bp[2 * s]), p);
            q = QVR_FMA4_MADD(_mm, pd, av, _mm_set1_pd(bp[2 * s + 1]), q);
        }
        const __m128d v = _mm_addsub_pd(p, _mm_shuffle_pd(q, q, 1));
        _mm_storeu_pd(cj, _mm_add_pd(_mm_loadu_pd(cj), v));
    }
}

#undef QVR_ZF4

}  // namespace

__attribute__((target(QVR_FMA4_TARGET))) void zgemm_fma4_kernel_sse2(const qvr_int *mm, const qvr_int *nn,
                                                                     const qvr_int *kk, const double *,
                                                                     const double *a, const double *b, double *c,
                                                                     qvr_int ldc) {
    const qvr_int rows = *mm, cols = *nn, depth = *kk;
    qvr_int i = 0;
    for (; rows - i >= 6; i += 6, a += 12 * depth) group<3>(cols, depth, a, b, c + 2 * i, ldc);
    const qvr_int rest = rows - i;
    if (rest & 4) {
        group<2>(cols, depth, a, b, c + 2 * i, ldc);
        i += 4;
        a += 8 * depth;
    }
    if (rest & 2) {
        group<1>(cols, depth, a, b, c + 2 * i, ldc);
        i += 2;
        a += 4 * depth;
    }
    if (rest & 1) single_row(cols, depth, a, b, c + 2 * i, ldc);
}

}  // namespace qvr
