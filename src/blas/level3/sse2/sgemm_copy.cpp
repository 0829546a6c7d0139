// Packing and C routines of the baseline SGEMM driver. The packers and the
// zeroing routine serve reproducible mode too (they do no arithmetic that an
// address could change); see cnr/sgemm_copy.cpp.
//
// Packed A: panels of 8 rows, panel t at dst[8 * kp * t], step q at
// [8q .. 8q + 7] holding alpha * op(A)(i0 + 8t + r, k0 + q); steps kc .. kp - 1
// are +0. Packed B: panels of 4 columns, panel t at dst[4 * kp * t], step q
// at [4q .. 4q + 3] holding op(B)(k0 + q, j0 + 4t + c) unscaled.
#include <cstring>
#include <immintrin.h>

#include "blas/level3/sgemm_baseline.h"
#include "blas/level3/sgemm_scale.h"

namespace QVR_PATH_NS {
namespace {

inline qvr_int round4(qvr_int x) { return (x + 3) & ~qvr_int(3); }

// Zero steps kc .. kp - 1 of `panels` panels of `width` floats per step.
inline void zero_steps(float *dst, qvr_int panels, qvr_int width, qvr_int kc, qvr_int kp) {
    if (kp == kc) return;
    for (qvr_int t = 0; t < panels; ++t)
        std::memset(dst + t * width * kp + width * kc, 0, static_cast<size_t>(width * (kp - kc)) * sizeof(float));
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void sgemm_pack_a_n_sse2(const qvr_int *rowsp, const qvr_int *kcp, const float *src,
                         const qvr_int *ldap, float *dst, const float *alphap) {
    const qvr_int panels = *rowsp / 8, kc = *kcp, lda = *ldap;
    if (panels <= 0 || kc <= 0) return;
    const qvr_int kp = QVR_PATH_NS::round4(kc);
    const __m128 al = _mm_set1_ps(*alphap);
    for (qvr_int q = 0; q < kc; ++q) {
        const float *col = src + q * lda;
        float *d = dst + 8 * q;
        for (qvr_int t = 0; t < panels; ++t) {
            _mm_storeu_ps(d, _mm_mul_ps(_mm_loadu_ps(col), al));
            _mm_storeu_ps(d + 4, _mm_mul_ps(_mm_loadu_ps(col + 4), al));
            col += 8;
            d += 8 * kp;
        }
    }
    QVR_PATH_NS::zero_steps(dst, panels, 8, kc, kp);
}

void sgemm_pack_a_t_sse2(const qvr_int *rowsp, const qvr_int *kcp, const float *src,
                         const qvr_int *ldap, float *dst, const float *alphap) {
    const qvr_int panels = *rowsp / 8, kc = *kcp, lda = *ldap;
    if (panels <= 0 || kc <= 0) return;
    const qvr_int kp = QVR_PATH_NS::round4(kc);
    const float alpha = *alphap;
    const __m128 al = _mm_set1_ps(alpha);
    const qvr_int kc4 = kc / 4 * 4;
    for (qvr_int t = 0; t < panels; ++t) {
        const float *s = src + 8 * t * lda;  // stored column i0 + 8t holds op(A) row i0 + 8t
        float *d = dst + 8 * kp * t;
        qvr_int q = 0;
        for (; q < kc4; q += 4) {
            // Two 4x4 transposes: rows 0-3 and rows 4-7 of the panel.
            for (int h = 0; h < 2; ++h) {
                const float *sh = s + 4 * h * lda + q;
                __m128 r0 = _mm_mul_ps(_mm_loadu_ps(sh), al);
                __m128 r1 = _mm_mul_ps(_mm_loadu_ps(sh + lda), al);
                __m128 r2 = _mm_mul_ps(_mm_loadu_ps(sh + 2 * lda), al);
                __m128 r3 = _mm_mul_ps(_mm_loadu_ps(sh + 3 * lda), al);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                float *dh = d + 8 * q + 4 * h;
                _mm_storeu_ps(dh, r0);
                _mm_storeu_ps(dh + 8, r1);
                _mm_storeu_ps(dh + 16, r2);
                _mm_storeu_ps(dh + 24, r3);
            }
        }
        for (; q < kc; ++q)
            for (int r = 0; r < 8; ++r) d[8 * q + r] = s[q + r * lda] * alpha;
    }
    QVR_PATH_NS::zero_steps(dst, panels, 8, kc, kp);
}

void sgemm_pack_b_n_sse2(const qvr_int *kcp, const qvr_int *colsp, const float *src,
                         const qvr_int *ldbp, float *dst) {
    const qvr_int kc = *kcp, panels = *colsp / 4, ldb = *ldbp;
    if (panels <= 0 || kc <= 0) return;
    const qvr_int kp = QVR_PATH_NS::round4(kc);
    const qvr_int kc4 = kc / 4 * 4;
    for (qvr_int t = 0; t < panels; ++t) {
        const float *s = src + 4 * t * ldb;
        float *d = dst + 4 * kp * t;
        qvr_int q = 0;
        for (; q < kc4; q += 4) {
            __m128 r0 = _mm_loadu_ps(s + q);
            __m128 r1 = _mm_loadu_ps(s + ldb + q);
            __m128 r2 = _mm_loadu_ps(s + 2 * ldb + q);
            __m128 r3 = _mm_loadu_ps(s + 3 * ldb + q);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(d + 4 * q, r0);
            _mm_storeu_ps(d + 4 * q + 4, r1);
            _mm_storeu_ps(d + 4 * q + 8, r2);
            _mm_storeu_ps(d + 4 * q + 12, r3);
        }
        // Copied as bit patterns: the tail goes through integer moves.
        for (; q < kc; ++q)
            for (int c = 0; c < 4; ++c) std::memcpy(d + 4 * q + c, s + q + c * ldb, sizeof(float));
    }
    QVR_PATH_NS::zero_steps(dst, panels, 4, kc, kp);
}

void sgemm_pack_b_t_sse2(const qvr_int *kcp, const qvr_int *colsp, const float *src,
                         const qvr_int *ldbp, float *dst) {
    const qvr_int kc = *kcp, panels = *colsp / 4, ldb = *ldbp;
    if (panels <= 0 || kc <= 0) return;
    const qvr_int kp = QVR_PATH_NS::round4(kc);
    for (qvr_int q = 0; q < kc; ++q) {
        const float *row = src + q * ldb;
        float *d = dst + 4 * q;
        for (qvr_int t = 0; t < panels; ++t) {
            _mm_storeu_ps(d, _mm_loadu_ps(row + 4 * t));
            d += 4 * kp;
        }
    }
    QVR_PATH_NS::zero_steps(dst, panels, 4, kc, kp);
}

void sgemm_zero_c_sse2(const qvr_int *mp, const qvr_int *np, float *c, const qvr_int *ldcp) {
    const qvr_int m = *mp, n = *np, ldc = *ldcp;
    if (m <= 0) return;
    for (qvr_int j = 0; j < n; ++j) std::memset(c + j * ldc, 0, static_cast<size_t>(m) * sizeof(float));
}

void sgemm_mul_c_sse2(const qvr_int *m, const qvr_int *n, const float *beta, float *c,
                      const qvr_int *ldc) {
    QVR_PATH_NS::sgemm_scale::mul_c<true>(m, n, beta, c, ldc);
}

}  // namespace qvr
