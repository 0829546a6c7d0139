// Packing of op(A) and op(B) blocks for the baseline DGEMM inner kernel.
//
// Packed A: row pairs one after another, pair t at 2 * kp * t doubles; step p
// of a pair holds (row 2t, row 2t+1) times alpha at 2p. Packed B: groups of 12
// columns, then one of 8 or 4; group q at 12 * kp * q doubles, step p of a
// group of width w at p * w. kp is the depth rounded up to a multiple of 4 and
// the steps from the depth up to kp are written as zeros on every call.
//
// The packing is a copy (and one rounded multiplication by alpha per A
// value), so its result never depends on where the data lie: the baseline and
// reproducible-mode drivers share these bodies.
#include <immintrin.h>

#include "blas/level3/gemm_baseline.h"

namespace QVR_PATH_NS {
namespace {

inline qvr_int round4(qvr_int k) { return (k + 3) & ~qvr_int(3); }

void pack_a_n(qvr_int rows, qvr_int kc, const double *src, qvr_int lda, double *dst,
              double alpha) {
    const qvr_int mr = rows & ~qvr_int(1);
    if (mr < 2 || kc < 1) return;
    const qvr_int kp = round4(kc);
    const __m128d al = _mm_set1_pd(alpha);
    qvr_int k = 0;
    // Four depth steps at a time, so that each row pair receives a whole
    // 64-byte line per pass.
    for (; k + 4 <= kc; k += 4) {
        const double *c0 = src + k * lda;
        const double *c1 = c0 + lda;
        const double *c2 = c1 + lda;
        const double *c3 = c2 + lda;
        double *d = dst + 2 * k;
        for (qvr_int i = 0; i < mr; i += 2) {
            _mm_store_pd(d, _mm_mul_pd(_mm_loadu_pd(c0 + i), al));
            _mm_store_pd(d + 2, _mm_mul_pd(_mm_loadu_pd(c1 + i), al));
            _mm_store_pd(d + 4, _mm_mul_pd(_mm_loadu_pd(c2 + i), al));
            _mm_store_pd(d + 6, _mm_mul_pd(_mm_loadu_pd(c3 + i), al));
            d += 2 * kp;
        }
    }
    for (; k < kc; ++k) {
        const double *c0 = src + k * lda;
        double *d = dst + 2 * k;
        for (qvr_int i = 0; i < mr; i += 2) {
            _mm_store_pd(d, _mm_mul_pd(_mm_loadu_pd(c0 + i), al));
            d += 2 * kp;
        }
    }
    if (kp > kc) {
        const __m128d z = _mm_setzero_pd();
        for (qvr_int t = 0; t < mr / 2; ++t)
            for (qvr_int q = kc; q < kp; ++q) _mm_store_pd(dst + 2 * kp * t + 2 * q, z);
    }
}

void pack_a_t(qvr_int rows, qvr_int kc, const double *src, qvr_int lda, double *dst,
              double alpha) {
    const qvr_int mr = rows & ~qvr_int(1);
    if (mr < 2 || kc < 1) return;
    const qvr_int kp = round4(kc);
    const __m128d al = _mm_set1_pd(alpha);
    const __m128d z = _mm_setzero_pd();
    for (qvr_int t = 0; t < mr / 2; ++t) {
        const double *c0 = src + 2 * t * lda;
        const double *c1 = c0 + lda;
        double *d = dst + 2 * kp * t;
        qvr_int k = 0;
        for (; k + 2 <= kc; k += 2) {
            const __m128d u = _mm_loadu_pd(c0 + k);
            const __m128d v = _mm_loadu_pd(c1 + k);
            _mm_store_pd(d + 2 * k, _mm_mul_pd(_mm_unpacklo_pd(u, v), al));
            _mm_store_pd(d + 2 * k + 2, _mm_mul_pd(_mm_unpackhi_pd(u, v), al));
        }
        if (k < kc) _mm_store_pd(d + 2 * k, _mm_mul_pd(_mm_set_pd(c1[k], c0[k]), al));
        for (qvr_int q = kc; q < kp; ++q) _mm_store_pd(d + 2 * q, z);
    }
}

// One group of W columns of op(B) = B: column j of the group is src[j * ldb].
template <int W>
inline void pack_b_n_group(qvr_int kc, qvr_int kp, const double *src, qvr_int ldb, double *d) {
    qvr_int k = 0;
    for (; k + 2 <= kc; k += 2) {
#pragma GCC unroll 6
        for (int j = 0; j < W; j += 2) {
            const __m128d u = _mm_loadu_pd(src + j * ldb + k);
            const __m128d v = _mm_loadu_pd(src + (j + 1) * ldb + k);
            _mm_storeu_pd(d + k * W + j, _mm_unpacklo_pd(u, v));
            _mm_storeu_pd(d + (k + 1) * W + j, _mm_unpackhi_pd(u, v));
        }
    }
    if (k < kc)
        for (int j = 0; j < W; ++j) d[k * W + j] = src[j * ldb + k];
    for (qvr_int q = kc * W; q < kp * W; ++q) d[q] = 0.0;
}

void pack_b_n(qvr_int kc, qvr_int cols, const double *src, qvr_int ldb, double *dst) {
    if (kc < 1) return;
    const qvr_int kp = round4(kc);
    const qvr_int groups = cols / 12, rest = cols % 12;
    for (qvr_int g = 0; g < groups; ++g)
        pack_b_n_group<12>(kc, kp, src + 12 * g * ldb, ldb, dst + 12 * kp * g);
    if (rest >= 8)
        pack_b_n_group<8>(kc, kp, src + 12 * groups * ldb, ldb, dst + 12 * kp * groups);
    else if (rest >= 4)
        pack_b_n_group<4>(kc, kp, src + 12 * groups * ldb, ldb, dst + 12 * kp * groups);
}

template <int W>
inline void copy_row(const double *s, double *d) {
#pragma GCC unroll 6
    for (int j = 0; j < W; j += 2) _mm_storeu_pd(d + j, _mm_loadu_pd(s + j));
}

void pack_b_t(qvr_int kc, qvr_int cols, const double *src, qvr_int ldb, double *dst) {
    if (kc < 1) return;
    const qvr_int kp = round4(kc);
    const qvr_int groups = cols / 12, rest = cols % 12;
    const int w = rest >= 8 ? 8 : rest >= 4 ? 4 : 0;
    double *last = dst + 12 * kp * groups;
    for (qvr_int k = 0; k < kc; ++k) {
        const double *row = src + k * ldb;
        for (qvr_int g = 0; g < groups; ++g) copy_row<12>(row + 12 * g, dst + 12 * kp * g + 12 * k);
        if (w == 8)
            copy_row<8>(row + 12 * groups, last + 8 * k);
        else if (w == 4)
            copy_row<4>(row + 12 * groups, last + 4 * k);
    }
    for (qvr_int g = 0; g < groups; ++g)
        for (qvr_int q = 12 * kc; q < 12 * kp; ++q) dst[12 * kp * g + q] = 0.0;
    for (qvr_int q = w * kc; q < w * kp; ++q) last[q] = 0.0;
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

using namespace QVR_PATH_NS;

void dgemm_pack_a_n_sse2(const qvr_int *rows, const qvr_int *kc, const double *src,
                         const qvr_int *lda, double *dst, const double *alpha) {
    pack_a_n(*rows, *kc, src, *lda, dst, *alpha);
}
void dgemm_pack_a_n_cnr(const qvr_int *rows, const qvr_int *kc, const double *src,
                        const qvr_int *lda, double *dst, const double *alpha) {
    pack_a_n(*rows, *kc, src, *lda, dst, *alpha);
}
void dgemm_pack_a_t_sse2(const qvr_int *rows, const qvr_int *kc, const double *src,
                         const qvr_int *lda, double *dst, const double *alpha) {
    pack_a_t(*rows, *kc, src, *lda, dst, *alpha);
}
void dgemm_pack_a_t_cnr(const qvr_int *rows, const qvr_int *kc, const double *src,
                        const qvr_int *lda, double *dst, const double *alpha) {
    pack_a_t(*rows, *kc, src, *lda, dst, *alpha);
}
void dgemm_pack_b_n_sse2(const qvr_int *kc, const qvr_int *cols, const double *src,
                         const qvr_int *ldb, double *dst) {
    pack_b_n(*kc, *cols, src, *ldb, dst);
}
void dgemm_pack_b_n_cnr(const qvr_int *kc, const qvr_int *cols, const double *src,
                        const qvr_int *ldb, double *dst) {
    pack_b_n(*kc, *cols, src, *ldb, dst);
}
void dgemm_pack_b_t_sse2(const qvr_int *kc, const qvr_int *cols, const double *src,
                         const qvr_int *ldb, double *dst) {
    pack_b_t(*kc, *cols, src, *ldb, dst);
}
void dgemm_pack_b_t_cnr(const qvr_int *kc, const qvr_int *cols, const double *src,
                        const qvr_int *ldb, double *dst) {
    pack_b_t(*kc, *cols, src, *ldb, dst);
}

}  // namespace qvr
