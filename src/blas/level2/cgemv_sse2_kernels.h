// Twelve-argument single-precision complex GEMV kernels in baseline 128-bit
// vectors of two complex elements (lane pair 0: lanes 0 and 1, lane pair 1:
// lanes 2 and 3). Nothing depends on an address or on lda; the unit form
// (x and y contiguous) and the strided form (two elements of x or y that share
// a vector fetched and stored as 8-byte halves, k * inc apart) add in the same
// order. No multiply is fused with an addition.
//
// Products v * s are split: v * s.re broadcast, plus v with its parts swapped
// times (-s.im, +s.im, -s.im, +s.im).
// - op N: t_j = x_j * alpha; columns in blocks of 4 while 4 remain, then 2,
//   then 1; rows in steps of 4, then at most one of 2 and 1. Inside a block
//   of four the columns are added to y in the order 2, 0, 1, 3.
// - op T and C: per column a direct accumulator D (lanes A.re x.re, A.im x.im)
//   and a crossed one X (lanes A.im x.re, A.re x.im), both starting as the
//   lane products of row 0 in lane pair 0 and zero in lane pair 1. Rows from 1
//   in steps of 4, then 2, then 1: lane pair 0 takes rows 0, 1, 3, 5, ...,
//   lane pair 1 rows 2, 4, 6, ...; the last single row goes to lane pair 0.
//   Then P = D(pair 0) + D(pair 1), Q = X(pair 0) + X(pair 1);
//   T: dot = (P.re - P.im, Q.im + Q.re), C: dot = (P.re + P.im, Q.im - Q.re);
//   y(j) += dot * alpha.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace cgemv_sse2 {

inline __m128 load_lo(const float *p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p));
}
inline void store_lo(float *p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64 *>(p), v); }
// Elements k and k + 1 of a vector with stride inc (p at element k).
template <bool Unit>
inline __m128 load_pair(const float *p, qvr_int inc) {
    if constexpr (Unit) return _mm_loadu_ps(p);
    else return _mm_loadh_pi(load_lo(p), reinterpret_cast<const __m64 *>(p + 2 * inc));
}
template <bool Unit>
inline void store_pair(float *p, qvr_int inc, __m128 v) {
    if constexpr (Unit) {
        _mm_storeu_ps(p, v);
    } else {
        _mm_storel_pi(reinterpret_cast<__m64 *>(p), v);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(p + 2 * inc), v);
    }
}
inline __m128 swap_parts(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }

// One column's term A * t for the rows of v, t as (re broadcast, signed im).
inline __m128 term(__m128 v, __m128 r, __m128 i) { return _mm_add_ps(_mm_mul_ps(v, r), _mm_mul_ps(swap_parts(v), i)); }

template <int W, bool Unit>
inline void n_block(qvr_int m, const float *a, qvr_int lda, const __m128 *r, const __m128 *im, float *y,
                    qvr_int incy) {
    constexpr int order4[4] = {2, 0, 1, 3};
    const float *col[W];
    for (int c = 0; c < W; ++c) col[c] = a + 2 * c * lda;
    auto col_at = [&](int q) { return W == 4 ? order4[q] : q; };
    const qvr_int sy = Unit ? 2 : 2 * incy;
    qvr_int i = 0;
    for (; m - i >= 4; i += 4) {
        float *yp = y + i * sy;
        __m128 y0 = load_pair<Unit>(yp, incy), y1 = load_pair<Unit>(yp + 2 * sy, incy);
#pragma GCC unroll 4
        for (int q = 0; q < W; ++q) {
            const int c = col_at(q);
            y0 = _mm_add_ps(y0, term(_mm_loadu_ps(col[c] + 2 * i), r[c], im[c]));
            y1 = _mm_add_ps(y1, term(_mm_loadu_ps(col[c] + 2 * i + 4), r[c], im[c]));
        }
        store_pair<Unit>(yp, incy, y0);
        store_pair<Unit>(yp + 2 * sy, incy, y1);
    }
    if (m - i >= 2) {
        float *yp = y + i * sy;
        __m128 y0 = load_pair<Unit>(yp, incy);
#pragma GCC unroll 4
        for (int q = 0; q < W; ++q) {
            const int c = col_at(q);
            y0 = _mm_add_ps(y0, term(_mm_loadu_ps(col[c] + 2 * i), r[c], im[c]));
        }
        store_pair<Unit>(yp, incy, y0);
        i += 2;
    }
    if (m - i >= 1) {
        float *yp = y + i * sy;
        __m128 y0 = load_lo(yp);
#pragma GCC unroll 4
        for (int q = 0; q < W; ++q) {
            const int c = col_at(q);
            y0 = _mm_add_ps(y0, term(load_lo(col[c] + 2 * i), r[c], im[c]));
        }
        store_lo(yp, y0);
    }
}

template <bool Unit>
inline void n_all(qvr_int m, qvr_int n, const float *alpha, const float *a, qvr_int lda, const float *x,
                  qvr_int incx, float *y, qvr_int incy) {
    const float ar = alpha[0], ai = alpha[1];
    const qvr_int sx = Unit ? 2 : 2 * incx;
    __m128 r[4], im[4];
    qvr_int j = 0;
    auto scale = [&](int w) {
        for (int c = 0; c < w; ++c) {
            const float *xp = x + (j + c) * sx;
            const float xr = xp[0], xi = xp[1];
            const float pa = xr * ar, pb = xi * ai, pc = xi * ar, pd = xr * ai;
            const float tr = pa - pb, ti = pc + pd;
            r[c] = _mm_set1_ps(tr);
            im[c] = _mm_set_ps(ti, -ti, ti, -ti);
        }
    };
    for (; n - j >= 4; j += 4) {
        scale(4);
        n_block<4, Unit>(m, a + 2 * j * lda, lda, r, im, y, incy);
    }
    if (n - j >= 2) {
        scale(2);
        n_block<2, Unit>(m, a + 2 * j * lda, lda, r, im, y, incy);
        j += 2;
    }
    if (n - j >= 1) {
        scale(1);
        n_block<1, Unit>(m, a + 2 * j * lda, lda, r, im, y, incy);
    }
}

template <int W, bool Unit, bool Conj>
inline void t_block(qvr_int m, const float *a, qvr_int lda, const float *x, qvr_int incx, float *y, qvr_int incy,
                    float ar, float ai) {
    const float *col[W];
    __m128 d[W], xs[W];
    const qvr_int sx = Unit ? 2 : 2 * incx;
    const __m128 x0 = load_lo(x);
#pragma GCC unroll 4
    for (int c = 0; c < W; ++c) {
        col[c] = a + 2 * c * lda;
        const __m128 v = load_lo(col[c]);
        d[c] = _mm_mul_ps(v, x0);
        xs[c] = _mm_mul_ps(swap_parts(v), x0);
    }
    qvr_int i = 1;
    for (; m - i >= 4; i += 4) {
        const __m128 x1 = load_pair<Unit>(x + i * sx, incx), x2 = load_pair<Unit>(x + (i + 2) * sx, incx);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            const __m128 v1 = _mm_loadu_ps(col[c] + 2 * i), v2 = _mm_loadu_ps(col[c] + 2 * i + 4);
            d[c] = _mm_add_ps(d[c], _mm_mul_ps(v1, x1));
            xs[c] = _mm_add_ps(xs[c], _mm_mul_ps(swap_parts(v1), x1));
            d[c] = _mm_add_ps(d[c], _mm_mul_ps(v2, x2));
            xs[c] = _mm_add_ps(xs[c], _mm_mul_ps(swap_parts(v2), x2));
        }
    }
    if (m - i >= 2) {
        const __m128 x1 = load_pair<Unit>(x + i * sx, incx);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            const __m128 v1 = _mm_loadu_ps(col[c] + 2 * i);
            d[c] = _mm_add_ps(d[c], _mm_mul_ps(v1, x1));
            xs[c] = _mm_add_ps(xs[c], _mm_mul_ps(swap_parts(v1), x1));
        }
        i += 2;
    }
    if (m - i >= 1) {
        const __m128 x1 = load_lo(x + i * sx);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            const __m128 v1 = load_lo(col[c] + 2 * i);
            d[c] = _mm_add_ps(d[c], _mm_mul_ps(v1, x1));
            xs[c] = _mm_add_ps(xs[c], _mm_mul_ps(swap_parts(v1), x1));
        }
    }
    const qvr_int sy = Unit ? 2 : 2 * incy;
#pragma GCC unroll 4
    for (int c = 0; c < W; ++c) {
        const __m128 p = _mm_add_ps(d[c], _mm_movehl_ps(d[c], d[c]));
        const __m128 q = _mm_add_ps(xs[c], _mm_movehl_ps(xs[c], xs[c]));
        const float pre = _mm_cvtss_f32(p), pim = _mm_cvtss_f32(_mm_shuffle_ps(p, p, 1));
        const float qre = _mm_cvtss_f32(q), qim = _mm_cvtss_f32(_mm_shuffle_ps(q, q, 1));
        const float dre = Conj ? pre + pim : pre - pim;
        const float dim = Conj ? qim - qre : qim + qre;
        const float pa = dre * ar, pb = dim * ai, pc = dim * ar, pd = dre * ai;
        const float sre = pa - pb, sim = pc + pd;
        float *yp = y + c * sy;
        yp[0] = yp[0] + sre;
        yp[1] = yp[1] + sim;
    }
}

template <bool Unit, bool Conj>
inline void t_all(qvr_int m, qvr_int n, const float *alpha, const float *a, qvr_int lda, const float *x,
                  qvr_int incx, float *y, qvr_int incy) {
    const float ar = alpha[0], ai = alpha[1];
    const qvr_int sy = Unit ? 2 : 2 * incy;
    qvr_int j = 0;
    for (; n - j >= 4; j += 4) t_block<4, Unit, Conj>(m, a + 2 * j * lda, lda, x, incx, y + j * sy, incy, ar, ai);
    if (n - j >= 2) {
        t_block<2, Unit, Conj>(m, a + 2 * j * lda, lda, x, incx, y + j * sy, incy, ar, ai);
        j += 2;
    }
    if (n - j >= 1) t_block<1, Unit, Conj>(m, a + 2 * j * lda, lda, x, incx, y + j * sy, incy, ar, ai);
}

// A kernel: Op 0 N, 1 T, 2 C; Unit for contiguous x and y.
template <int Op, bool Unit>
inline void kernel(const qvr_int *m_, const qvr_int *n_, const float *alpha, const float *a, const qvr_int *lda_,
                   const float *x, const qvr_int *incx_, float *y, const qvr_int *incy_) {
    const qvr_int m = *m_, n = *n_, lda = *lda_;
    if (m < 1 || n < 1) return;
    const qvr_int incx = Unit ? 1 : *incx_, incy = Unit ? 1 : *incy_;
    if constexpr (Op == 0) n_all<Unit>(m, n, alpha, a, lda, x, incx, y, incy);
    else t_all<Unit, Op == 2>(m, n, alpha, a, lda, x, incx, y, incy);
}

}  // namespace cgemv_sse2
}  // namespace QVR_PATH_NS
