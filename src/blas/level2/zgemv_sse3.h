// The 128-bit SSE3 bodies of the double-complex GEMV kernels of the avx and
// sse42 paths (and of the aligned and transposed forms of the ssse3 path):
// two-lane double vectors, one complex element a vector, no fused
// multiply-add, every product and sum rounded in the order below. a (.) b is
// the lane-wise product, swap(v) = (v.im, v.re).
//
// n: columns in blocks of four, then one of two (two or three left), then a
// single one. Alpha is folded into x first: t = alpha * x_j, then
// c = (t.re, t.re) and s = (t.im, 0 - t.im). Row i sums the block's columns
// in column order into R = sum a_j (.) c_j and S = sum a_j (.) s_j, and
// swap(S) turns them into the complex product. How y_i joins is part of the
// result:
//   four columns, rows in steps of 8 and 4:   R + (swap(S) + y_i)
//   four columns, the 2- and 1-row steps:     ((a_3 (.) c_3 + y_i) + R') + swap(S)
//                                             (R' the first three columns)
//   two columns:                              (R + y_i) + swap(S)
//   one column:                               (a (.) c + y_i) + swap(a (.) s)
// so a row's result depends on where it falls in the row steps of a block
// of four: rows below 8 * floor(m / 8), plus 4 more when m mod 8 >= 4, take
// the first form.
//
// t and c: per column two pairs P = sum a_i (.) x_i = (S1, S3) and
// Q = sum a_i (.) swap(x_i) = (S2, S4), each started with row 0's product and
// extended one row at a time in increasing row order; then d = (S1 - S3,
// S2 + S4) (t) or (S1 + S3, S2 - S4) (c), and y_j = alpha * d + y_j. The
// blocking of columns and rows does not change these sums.
//
// Compiled in path units: everything here lives in the path's namespace.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace zgemv_sse3 {

// 16-byte accesses of A and y: any address, or known 16-byte boundaries.
struct any_address {
    static __m128d ld(const double *p) { return _mm_loadu_pd(p); }
    static void st(double *p, __m128d v) { _mm_storeu_pd(p, v); }
};
struct aligned16 {
    static __m128d ld(const double *p) { return _mm_load_pd(p); }
    static void st(double *p, __m128d v) { _mm_store_pd(p, v); }
};

inline __m128d swap(__m128d v) { return _mm_shuffle_pd(v, v, 1); }

// alpha * v for the element at p (read as two 8-byte halves):
// (v.re a.re - v.im a.im, v.re a.im + v.im a.re).
inline __m128d times_alpha(const double *p, __m128d al, __m128d al_sw) {
    return _mm_addsub_pd(_mm_mul_pd(_mm_loaddup_pd(p), al), _mm_mul_pd(_mm_loaddup_pd(p + 1), al_sw));
}
inline __m128d times_alpha(__m128d v, __m128d al, __m128d al_sw) {
    return _mm_addsub_pd(_mm_mul_pd(_mm_movedup_pd(v), al), _mm_mul_pd(_mm_unpackhi_pd(v, v), al_sw));
}

// (t.im, 0 - t.im).
inline __m128d s_pair(__m128d t) {
    const __m128d hi = _mm_unpackhi_pd(t, t);
    return _mm_unpacklo_pd(hi, _mm_sub_pd(_mm_setzero_pd(), hi));
}

inline void prefetch(const double *p) { _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0); }

template <class L>
inline void n_four(qvr_int m, const double *a, qvr_int lda, const __m128d *c, const __m128d *s, double *y) {
    const double *a0 = a, *a1 = a + 2 * lda, *a2 = a1 + 2 * lda, *a3 = a2 + 2 * lda;
    const qvr_int eight = (m / 8) * 8;
    const qvr_int big = eight + ((m % 8) >= 4 ? 4 : 0);
    qvr_int i = 0;
    for (; i < big; ++i) {
        if (i < eight && (i & 7) == 0) {
            prefetch(a0 + 2 * i + 24);
            prefetch(a1 + 2 * i + 24);
            prefetch(a2 + 2 * i + 24);
            prefetch(a3 + 2 * i + 24);
        }
        if (i < eight && (i & 7) == 4) prefetch(a3 + 2 * i + 32);
        const __m128d v0 = L::ld(a0 + 2 * i), v1 = L::ld(a1 + 2 * i), v2 = L::ld(a2 + 2 * i),
                      v3 = L::ld(a3 + 2 * i);
        __m128d r = _mm_mul_pd(v0, c[0]);
        r = _mm_add_pd(r, _mm_mul_pd(v1, c[1]));
        r = _mm_add_pd(r, _mm_mul_pd(v2, c[2]));
        r = _mm_add_pd(r, _mm_mul_pd(v3, c[3]));
        __m128d q = _mm_mul_pd(v0, s[0]);
        q = _mm_add_pd(q, _mm_mul_pd(v1, s[1]));
        q = _mm_add_pd(q, _mm_mul_pd(v2, s[2]));
        q = _mm_add_pd(q, _mm_mul_pd(v3, s[3]));
        L::st(y + 2 * i, _mm_add_pd(r, _mm_add_pd(swap(q), L::ld(y + 2 * i))));
    }
    for (; i < m; ++i) {
        const __m128d v0 = L::ld(a0 + 2 * i), v1 = L::ld(a1 + 2 * i), v2 = L::ld(a2 + 2 * i),
                      v3 = L::ld(a3 + 2 * i);
        __m128d r = _mm_mul_pd(v0, c[0]);
        r = _mm_add_pd(r, _mm_mul_pd(v1, c[1]));
        r = _mm_add_pd(r, _mm_mul_pd(v2, c[2]));
        __m128d q = _mm_mul_pd(v0, s[0]);
        q = _mm_add_pd(q, _mm_mul_pd(v1, s[1]));
        q = _mm_add_pd(q, _mm_mul_pd(v2, s[2]));
        q = _mm_add_pd(q, _mm_mul_pd(v3, s[3]));
        const __m128d u = _mm_add_pd(_mm_mul_pd(v3, c[3]), L::ld(y + 2 * i));
        L::st(y + 2 * i, _mm_add_pd(_mm_add_pd(u, r), swap(q)));
    }
}

template <class L>
inline void n_two(qvr_int m, const double *a, qvr_int lda, const __m128d *c, const __m128d *s, double *y) {
    const double *a0 = a, *a1 = a + 2 * lda;
    for (qvr_int i = 0; i < m; ++i) {
        const __m128d v0 = L::ld(a0 + 2 * i), v1 = L::ld(a1 + 2 * i);
        const __m128d r = _mm_add_pd(_mm_mul_pd(v0, c[0]), _mm_mul_pd(v1, c[1]));
        const __m128d q = _mm_add_pd(_mm_mul_pd(v0, s[0]), _mm_mul_pd(v1, s[1]));
        L::st(y + 2 * i, _mm_add_pd(_mm_add_pd(r, L::ld(y + 2 * i)), swap(q)));
    }
}

template <class L>
inline void n_one(qvr_int m, const double *a, __m128d c, __m128d s, double *y) {
    for (qvr_int i = 0; i < m; ++i) {
        const __m128d v = L::ld(a + 2 * i);
        const __m128d u = _mm_add_pd(_mm_mul_pd(v, c), L::ld(y + 2 * i));
        L::st(y + 2 * i, _mm_add_pd(u, swap(_mm_mul_pd(v, s))));
    }
}

template <class L>
inline void kernel_n(qvr_int m, qvr_int n, const double *alpha, const double *a, qvr_int lda, const double *x,
                     double *y) {
    const __m128d al = _mm_loadu_pd(alpha), al_sw = swap(al);
    __m128d c[4], s[4];
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) {
        #pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128d t = times_alpha(x + 2 * (j + k), al, al_sw);
            c[k] = _mm_movedup_pd(t);
            s[k] = s_pair(t);
        }
        n_four<L>(m, a + 2 * j * lda, lda, c, s, y);
    }
    if (n - j >= 2) {
        #pragma GCC unroll 4
        for (int k = 0; k < 2; ++k) {
            const __m128d t = times_alpha(x + 2 * (j + k), al, al_sw);
            c[k] = _mm_movedup_pd(t);
            s[k] = s_pair(t);
        }
        n_two<L>(m, a + 2 * j * lda, lda, c, s, y);
        j += 2;
    }
    if (j < n) {
        const __m128d t = times_alpha(x + 2 * j, al, al_sw);
        n_one<L>(m, a + 2 * j * lda, _mm_movedup_pd(t), s_pair(t), y);
    }
}

// d from the pairs P = (S1, S3) and Q = (S2, S4).
template <bool Conj>
inline __m128d combine(__m128d p, __m128d q) {
    if (Conj) return _mm_unpacklo_pd(_mm_hadd_pd(p, p), _mm_hsub_pd(q, q));
    return _mm_unpacklo_pd(_mm_hsub_pd(p, p), _mm_hadd_pd(q, q));
}

// W columns (4, 2 or 1) of the t and c kernels. A and x are read whole with
// the accesses of L (x may be read as halves by the caller's choice of L).
template <int W, bool Conj, class L, class LX>
inline void t_block(qvr_int m, const double *a, qvr_int lda, const double *x, __m128d al, __m128d al_sw,
                    double *y) {
    const double *col[W];
    #pragma GCC unroll 4
    for (int k = 0; k < W; ++k) col[k] = a + 2 * k * lda;
    __m128d p[W], q[W];
    {
        const __m128d xv = LX::ld(x), xs = swap(xv);
        #pragma GCC unroll 4
        for (int k = 0; k < W; ++k) {
            const __m128d v = L::ld(col[k]);
            p[k] = _mm_mul_pd(v, xv);
            q[k] = _mm_mul_pd(v, xs);
        }
    }
    for (qvr_int i = 1; i < m; ++i) {
        if (W == 4 && ((i - 1) & 3) == 0 && i + 4 <= m)
            #pragma GCC unroll 4
            for (int k = 0; k < W; ++k) prefetch(col[k] + 2 * i + 24);
        const __m128d xv = LX::ld(x + 2 * i), xs = swap(xv);
        #pragma GCC unroll 4
        for (int k = 0; k < W; ++k) {
            const __m128d v = L::ld(col[k] + 2 * i);
            p[k] = _mm_add_pd(p[k], _mm_mul_pd(v, xv));
            q[k] = _mm_add_pd(q[k], _mm_mul_pd(v, xs));
        }
    }
    #pragma GCC unroll 4
    for (int k = 0; k < W; ++k) {
        const __m128d d = times_alpha(combine<Conj>(p[k], q[k]), al, al_sw);
        _mm_storeu_pd(y + 2 * k, _mm_add_pd(d, _mm_loadu_pd(y + 2 * k)));
    }
}

template <bool Conj, class L, class LX>
inline void kernel_t(qvr_int m, qvr_int n, const double *alpha, const double *a, qvr_int lda, const double *x,
                     double *y) {
    const __m128d al = _mm_loadu_pd(alpha), al_sw = swap(al);
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) t_block<4, Conj, L, LX>(m, a + 2 * j * lda, lda, x, al, al_sw, y + 2 * j);
    if (n - j >= 2) {
        t_block<2, Conj, L, LX>(m, a + 2 * j * lda, lda, x, al, al_sw, y + 2 * j);
        j += 2;
    }
    if (j < n) t_block<1, Conj, L, LX>(m, a + 2 * j * lda, lda, x, al, al_sw, y + 2 * j);
}

}  // namespace zgemv_sse3
}  // namespace QVR_PATH_NS
