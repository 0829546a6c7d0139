// Inner kernel of the baseline and reproducible-mode DGEMM drivers:
// C block += packed A * packed B, SSE2 only.
//
// Register block: two rows by w columns (w = 12, 8 or 4), one two-double
// accumulator per column. Every B value of the current column sliver is first
// expanded into a duplicated pair in `work`, so that one aligned load gives
// the multiplier of both rows of a row pair. The order of the floating-point
// operations is fixed, because reproducible mode depends on it: per element
// s = +0, then s = s + B(p, j) * A(i, p) for p ascending, each product and sum
// rounded, and finally C = s + C.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/gemm_baseline.h"

namespace QVR_PATH_NS {
namespace {

// Expands k steps of a sliver of width W of packed B into duplicated pairs.
// Each 64 bytes of B read are preceded by a non-temporal prefetch 128 bytes
// ahead: the panel is read once per call.
template <int W>
inline void duplicate_sliver(const double *b, double *work, qvr_int k) {
    const qvr_int groups = k / 4;
    for (qvr_int g = 0; g < groups; ++g) {
        const double *src = b + g * 4 * W;
        double *dst = work + g * 4 * W * 2;
#pragma GCC unroll 8
        for (int chunk = 0; chunk < W / 2; ++chunk) {
            const double *s = src + chunk * 8;
            double *d = dst + chunk * 16;
            _mm_prefetch(reinterpret_cast<const char *>(s) + 128, _MM_HINT_NTA);
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const __m128d v = _mm_loadu_pd(s + 2 * q);
                _mm_store_pd(d + 4 * q, _mm_unpacklo_pd(v, v));
                _mm_store_pd(d + 4 * q + 2, _mm_unpackhi_pd(v, v));
            }
        }
    }
}

// All row pairs of one sliver. With Fixed128 the K loop always runs 32
// groups of four steps and tests nothing.
template <int W, bool Fixed128>
inline void sliver_tiles(qvr_int m, qvr_int k, const double *a, const double *work, double *c,
                         qvr_int ldc) {
    const bool stride_even = ((ldc * 8) & 15) == 0;
    for (qvr_int r = 0; r + 2 <= m; r += 2) {
        const double *ap = a + r * k;
        double *ct = c + r;
        __m128d acc[W];
#pragma GCC unroll 12
        for (int j = 0; j < W; ++j) acc[j] = _mm_setzero_pd();
#pragma GCC unroll 12
        for (int j = 0; j < W; ++j)
            _mm_prefetch(reinterpret_cast<const char *>(ct + j * ldc), _MM_HINT_T0);

        const double *wp = work;
        const double *apg = ap;
        for (int g = 0; g < 32; ++g) {
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const __m128d av = _mm_load_pd(apg + 2 * q);
#pragma GCC unroll 12
                for (int j = 0; j < W; ++j) {
                    const __m128d prod = _mm_mul_pd(av, _mm_load_pd(wp + 2 * (q * W + j)));
                    if (q == 0 && j == 0)
                        _mm_prefetch(reinterpret_cast<const char *>(apg + 16), _MM_HINT_T0);
                    acc[j] = _mm_add_pd(acc[j], prod);
                }
                // Keep the depth steps in order: the twelve sums of one step
                // are independent, and issuing them together keeps both adders
                // busy where a chain of one column's steps would wait.
                __asm__ volatile("" ::: "memory");
            }
            wp += 4 * W * 2;
            apg += 8;
            if (!Fixed128 && k <= 4 * (g + 1)) break;
        }

        if (stride_even && (reinterpret_cast<std::uintptr_t>(ct) & 15) == 0) {
#pragma GCC unroll 12
            for (int j = 0; j < W; ++j) {
                double *cj = ct + j * ldc;
                _mm_store_pd(cj, _mm_add_pd(acc[j], _mm_load_pd(cj)));
            }
        } else {
#pragma GCC unroll 12
            for (int j = 0; j < W; ++j) {
                double *cj = ct + j * ldc;
                const __m128d cv = _mm_loadh_pd(_mm_load_sd(cj), cj + 1);
                const __m128d s = _mm_add_pd(acc[j], cv);
                _mm_storel_pd(cj, s);
                _mm_storeh_pd(cj + 1, s);
            }
        }
    }
}

template <int W, bool Fixed128>
inline void one_sliver(qvr_int m, qvr_int k, const double *a, const double *b, double *c,
                       qvr_int ldc, double *work) {
    duplicate_sliver<W>(b, work, k);
    sliver_tiles<W, Fixed128>(m, k, a, work, c, ldc);
}

template <bool Fixed128>
void inner(const qvr_int *m_, const qvr_int *n_, const qvr_int *k_, const double *a,
           const double *b, double *c, const qvr_int *ldc_, double *work) {
    const qvr_int m = *m_, k = *k_, ldc = *ldc_;
    qvr_int left = *n_;
    while (left >= 12) {
        one_sliver<12, Fixed128>(m, k, a, b, c, ldc, work);
        b += 12 * k;
        c += 12 * ldc;
        left -= 12;
    }
    while (left >= 8) {
        one_sliver<8, Fixed128>(m, k, a, b, c, ldc, work);
        b += 8 * k;
        c += 8 * ldc;
        left -= 8;
    }
    while (left >= 4) {
        one_sliver<4, Fixed128>(m, k, a, b, c, ldc, work);
        b += 4 * k;
        c += 4 * ldc;
        left -= 4;
    }
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void dgemm_inner_sse2(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                      const double *b, const qvr_int *, double *c, const qvr_int *ldc,
                      double *work, const double *) {
    QVR_PATH_NS::inner<false>(m, n, k, a, b, c, ldc, work);
}

void dgemm_inner_k128_sse2(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                           const double *b, const qvr_int *, double *c, const qvr_int *ldc,
                           double *work, const double *) {
    QVR_PATH_NS::inner<true>(m, n, k, a, b, c, ldc, work);
}

// Reproducible mode runs the very same kernel: its arithmetic never depends
// on an address.
void dgemm_inner_cnr(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                     const double *b, const qvr_int *reserved, double *c, const qvr_int *ldc,
                     double *work, const double *beta_pair) {
    dgemm_inner_sse2(m, n, k, a, b, reserved, c, ldc, work, beta_pair);
}

void dgemm_inner_k128_cnr(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                          const double *b, const qvr_int *reserved, double *c, const qvr_int *ldc,
                          double *work, const double *beta_pair) {
    dgemm_inner_k128_sse2(m, n, k, a, b, reserved, c, ldc, work, beta_pair);
}

}  // namespace qvr
