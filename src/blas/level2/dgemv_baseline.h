// Double-precision GEMV of the baseline path and of reproducible mode,
// y := alpha * op(A) * x + beta * y, self-contained two-lane loops with
// separate multiplications and additions.
//
// Order of the sums:
// - op(A) = A: t_c = x_c * alpha per column; every y_i receives the products
//   a(i, c) * t_c one column at a time in increasing c. Unit strides take
//   the columns in groups of 8, then 4, then pairs and singles; other strides
//   in groups of 4, then singles. With incy = 0 every row falls on y[0]: per
//   group the rows go in blocks of 8 into four two-lane sums (the first
//   starting from {y, 0}), combined as (s0 + s1) + (s2 + s3), then lane 0 +
//   lane 1, then the rows left over one at a time.
// - op(A) = A^T: per column s = a(0, j) * x_0, then rows 1, 3, 5, ... in lane
//   0 and rows 2, 4, 6, ... in lane 1 of a sum starting at {s, 0}, the lanes
//   added and a last odd row added alone. Columns after the groups of four
//   spread 8 rows per step over four two-lane sums s0..s3 (rows 1-2 in s0,
//   3-4 in s1, ...), combined as (s0 + s2) + (s1 + s3), then lane 0 + lane 1,
//   then the rows left over one at a time. Then y_j = s * alpha + y_j.
//
// With Peel (baseline member) the vector loops are moved to a 16-byte
// boundary by taking one leading element apart (every element apart when the
// data are not even 8-byte aligned); in the transposed form this regroups the
// sums, so results may depend on the address of A. Without Peel nothing
// depends on an address.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace dgemv_detail {

inline std::uintptr_t addr(const double *p) { return reinterpret_cast<std::uintptr_t>(p); }
inline double lane_sum(__m128d v) { return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v))); }
inline __m128d pair_at(const double *p, qvr_int inc) {
    return inc == 1 ? _mm_loadu_pd(p) : _mm_loadh_pd(_mm_load_sd(p), p + inc);
}

// Beta pass over leny elements of y (ybase: element 0 of the logical order).
inline void beta_pass(qvr_int leny, double beta, double *ybase, qvr_int incy) {
    if (leny < 1 || beta == 1.0) return;
    if (incy == 0) {
        if (beta == 0.0) {
            ybase[0] = 0.0;
        } else {
            for (qvr_int k = 0; k < leny; ++k) ybase[0] = ybase[0] * beta;
        }
        return;
    }
    if (beta == 0.0) {
        for (qvr_int k = 0; k < leny; ++k) ybase[k * incy] = 0.0;
    } else {
        for (qvr_int k = 0; k < leny; ++k) ybase[k * incy] = ybase[k * incy] * beta;
    }
}

// Unit strides, op(A) = A: rows [i0, m) of a group of G columns, y += a * t.
template <int G>
inline void n_rows_unit(qvr_int i0, qvr_int m, const double *a, qvr_int lda, const double *t,
                        double *y) {
    __m128d tv[G];
#pragma GCC unroll 8
    for (int c = 0; c < G; ++c) tv[c] = _mm_set1_pd(t[c]);
    qvr_int i = i0;
    for (; i + 2 <= m; i += 2) {
        __m128d s = _mm_loadu_pd(y + i);
#pragma GCC unroll 8
        for (int c = 0; c < G; ++c) s = _mm_add_pd(s, _mm_mul_pd(_mm_loadu_pd(a + c * lda + i), tv[c]));
        _mm_storeu_pd(y + i, s);
    }
    for (; i < m; ++i) {
        double s = y[i];
        for (int c = 0; c < G; ++c) s = s + a[c * lda + i] * t[c];
        y[i] = s;
    }
}

template <bool Peel, int G>
inline void n_group_unit(qvr_int m, const double *a, qvr_int lda, const double *t, double *y) {
    qvr_int i0 = 0;
    if (Peel) {
        if (addr(y) & 7) i0 = m;  // element by element
        else if ((addr(y) & 15) && m >= 1) i0 = 1;
        for (qvr_int i = 0; i < i0; ++i) {
            double s = y[i];
            for (int c = 0; c < G; ++c) s = s + a[c * lda + i] * t[c];
            y[i] = s;
        }
    }
    n_rows_unit<G>(i0, m, a, lda, t, y);
}

template <bool Peel>
inline void n_unit(qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda,
                   const double *x, double *y) {
    const qvr_int q = n & ~qvr_int(3);
    double t[8];
    qvr_int j = 0;
    for (; j + 8 <= q; j += 8) {
        for (int c = 0; c < 8; ++c) t[c] = x[j + c] * alpha;
        n_group_unit<Peel, 8>(m, a + j * lda, lda, t, y);
    }
    if (j < q) {
        for (int c = 0; c < 4; ++c) t[c] = x[j + c] * alpha;
        n_group_unit<Peel, 4>(m, a + j * lda, lda, t, y);
        j += 4;
    }
    if (j + 2 <= n) {
        for (int c = 0; c < 2; ++c) t[c] = x[j + c] * alpha;
        n_group_unit<Peel, 2>(m, a + j * lda, lda, t, y);
        j += 2;
    }
    if (j < n) {
        t[0] = x[j] * alpha;
        n_group_unit<Peel, 1>(m, a + j * lda, lda, t, y);
    }
}

// op(A) = A, y strided (incy != 0, possibly 1 with a strided x).
template <bool Peel, int G>
inline void n_group_strided(qvr_int m, const double *a, qvr_int lda, const double *t, double *y,
                            qvr_int incy) {
    if (incy == 1) {
        n_group_unit<Peel, G>(m, a, lda, t, y);
        return;
    }
    for (qvr_int i = 0; i < m; ++i) {
        double s = y[i * incy];
        for (int c = 0; c < G; ++c) s = s + a[c * lda + i] * t[c];
        y[i * incy] = s;
    }
}

// op(A) = A, incy = 0: every row adds into the one element y[0].
template <int G>
inline void n_group_onto_one(qvr_int m, const double *a, qvr_int lda, const double *t, double *y) {
    __m128d tv[G];
    for (int c = 0; c < G; ++c) tv[c] = _mm_set1_pd(t[c]);
    __m128d s0 = _mm_set_sd(*y), s1 = _mm_setzero_pd(), s2 = s1, s3 = s1;
    qvr_int i = 0;
    for (; i + 8 <= m; i += 8) {
        for (int c = 0; c < G; ++c) {
            const double *ac = a + c * lda + i;
            s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(ac), tv[c]));
            s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(ac + 2), tv[c]));
            s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(ac + 4), tv[c]));
            s3 = _mm_add_pd(s3, _mm_mul_pd(_mm_loadu_pd(ac + 6), tv[c]));
        }
    }
    double s = lane_sum(_mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3)));
    for (; i < m; ++i)
        for (int c = 0; c < G; ++c) s = s + a[c * lda + i] * t[c];
    *y = s;
}

template <bool Peel>
inline void n_strided(qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda,
                      const double *x, qvr_int incx, double *y, qvr_int incy) {
    const qvr_int q = n & ~qvr_int(3);
    double t[4];
    qvr_int j = 0;
    for (; j < q; j += 4) {
        for (int c = 0; c < 4; ++c) t[c] = x[(j + c) * incx] * alpha;
        if (incy == 0)
            n_group_onto_one<4>(m, a + j * lda, lda, t, y);
        else
            n_group_strided<Peel, 4>(m, a + j * lda, lda, t, y, incy);
    }
    for (; j < n; ++j) {
        t[0] = x[j * incx] * alpha;
        if (incy == 0)
            n_group_onto_one<1>(m, a + j * lda, lda, t, y);
        else
            n_group_strided<Peel, 1>(m, a + j * lda, lda, t, y, incy);
    }
}

// Transposed: dot product of column j (aj) with x, in the order described
// above. `Wide` spreads 8 rows per step over four sums (columns after the
// groups of four). `start` is the first row of the paired loop: 1, or 2
// when the baseline member takes row 1 apart to align the column.
template <bool Wide>
inline double t_dot(qvr_int m, const double *aj, const double *x, qvr_int incx, qvr_int start) {
    double s = aj[0] * x[0];
    for (qvr_int i = 1; i < start && i < m; ++i) s = s + aj[i] * x[i * incx];
    qvr_int i = start;
    __m128d s0 = _mm_set_sd(s);
    if (Wide) {
        __m128d s1 = _mm_setzero_pd(), s2 = s1, s3 = s1;
        for (; i + 8 <= m; i += 8) {
            s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(aj + i), pair_at(x + i * incx, incx)));
            s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(aj + i + 2), pair_at(x + (i + 2) * incx, incx)));
            s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(aj + i + 4), pair_at(x + (i + 4) * incx, incx)));
            s3 = _mm_add_pd(s3, _mm_mul_pd(_mm_loadu_pd(aj + i + 6), pair_at(x + (i + 6) * incx, incx)));
        }
        s0 = _mm_add_pd(_mm_add_pd(s0, s2), _mm_add_pd(s1, s3));
        s = lane_sum(s0);
        for (; i < m; ++i) s = s + aj[i] * x[i * incx];
        return s;
    } else {
        for (; i + 2 <= m; i += 2)
            s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(aj + i), pair_at(x + i * incx, incx)));
    }
    s = lane_sum(s0);
    if (i < m) s = s + aj[i] * x[i * incx];
    return s;
}

template <bool Peel, bool Wide>
inline double t_column(qvr_int m, const double *aj, const double *x, qvr_int incx) {
    if (Peel && m > 1) {
        if (addr(aj) & 7) {
            double s = aj[0] * x[0];
            for (qvr_int i = 1; i < m; ++i) s = s + aj[i] * x[i * incx];
            return s;
        }
        if (addr(aj + 1) & 15) return t_dot<Wide>(m, aj, x, incx, 2);
    }
    return t_dot<Wide>(m, aj, x, incx, 1);
}

// Four columns of a group side by side, each with its own two-lane sum (the
// same order as t_dot without Wide, four independent chains at once).
inline void t_four(qvr_int m, const double *a, qvr_int lda, const double *x, qvr_int incx,
                   qvr_int start, double *s) {
    const double *a0 = a, *a1 = a + lda, *a2 = a1 + lda, *a3 = a2 + lda;
    const double x0 = x[0];
    double h0 = a0[0] * x0, h1 = a1[0] * x0, h2 = a2[0] * x0, h3 = a3[0] * x0;
    if (start == 2) {
        const double x1 = x[incx];
        h0 = h0 + a0[1] * x1;
        h1 = h1 + a1[1] * x1;
        h2 = h2 + a2[1] * x1;
        h3 = h3 + a3[1] * x1;
    }
    __m128d p0 = _mm_set_sd(h0), p1 = _mm_set_sd(h1), p2 = _mm_set_sd(h2), p3 = _mm_set_sd(h3);
    qvr_int i = start;
    for (; i + 2 <= m; i += 2) {
        const __m128d xv = pair_at(x + i * incx, incx);
        p0 = _mm_add_pd(p0, _mm_mul_pd(_mm_loadu_pd(a0 + i), xv));
        p1 = _mm_add_pd(p1, _mm_mul_pd(_mm_loadu_pd(a1 + i), xv));
        p2 = _mm_add_pd(p2, _mm_mul_pd(_mm_loadu_pd(a2 + i), xv));
        p3 = _mm_add_pd(p3, _mm_mul_pd(_mm_loadu_pd(a3 + i), xv));
    }
    s[0] = lane_sum(p0);
    s[1] = lane_sum(p1);
    s[2] = lane_sum(p2);
    s[3] = lane_sum(p3);
    if (i < m) {
        const double xl = x[i * incx];
        s[0] = s[0] + a0[i] * xl;
        s[1] = s[1] + a1[i] * xl;
        s[2] = s[2] + a2[i] * xl;
        s[3] = s[3] + a3[i] * xl;
    }
}

template <bool Peel>
inline void t_all(qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda,
                  const double *x, qvr_int incx, double *y, qvr_int incy) {
    if (m < 1) return;
    const qvr_int q = n & ~qvr_int(3);
    qvr_int j = 0;
    for (; j < q; j += 4) {
        double s[4];
        const double *aj = a + j * lda;
        // The baseline member peels a column whose row 1 is off a 16-byte
        // boundary; with an even lda the four columns agree.
        bool together = true;
        qvr_int start = 1;
        if (Peel && m > 1) {
            start = (addr(aj + 1) & 15) ? 2 : 1;
            for (int c = 0; c < 4; ++c)
                if ((addr(aj + c * lda) & 7) || ((addr(aj + c * lda + 1) & 15) ? 2 : 1) != start)
                    together = false;
        }
        if (together) {
            t_four(m, aj, lda, x, incx, start, s);
        } else {
            for (int c = 0; c < 4; ++c) s[c] = t_column<Peel, false>(m, aj + c * lda, x, incx);
        }
        for (int c = 0; c < 4; ++c) y[(j + c) * incy] = s[c] * alpha + y[(j + c) * incy];
    }
    for (; j < n; ++j) {
        const double s = t_column<Peel, true>(m, a + j * lda, x, incx);
        y[j * incy] = s * alpha + y[j * incy];
    }
}

}  // namespace dgemv_detail

template <bool Peel>
inline void dgemv_baseline(const char *trans, const qvr_int *m_, const qvr_int *n_,
                           const double *alpha_, const double *a, const qvr_int *lda_,
                           const double *x, const qvr_int *incx_, const double *beta_, double *y,
                           const qvr_int *incy_) {
    using namespace dgemv_detail;
    const bool tn = *trans == 'N' || *trans == 'n';
    const qvr_int m = *m_, n = *n_;
    if (m == 0 || n == 0) return;
    const double alpha = *alpha_, beta = *beta_;
    if (alpha == 0.0 && beta == 1.0) return;
    const qvr_int lda = *lda_, incx = *incx_, incy = *incy_;
    const qvr_int lenx = tn ? n : m, leny = tn ? m : n;
    // Element 0 of a vector with a negative increment is its last stored one.
    const double *xb = (incx < 0 && lenx > 0) ? x - (lenx - 1) * incx : x;
    double *yb = (incy < 0 && leny > 0) ? y - (leny - 1) * incy : y;
    beta_pass(leny, beta, yb, incy);
    if (alpha == 0.0) return;
    if (m < 1 || n < 1) return;
    if (tn) {
        if (incx == 1 && incy == 1)
            n_unit<Peel>(m, n, alpha, a, lda, xb, yb);
        else
            n_strided<Peel>(m, n, alpha, a, lda, xb, incx, yb, incy);
    } else {
        t_all<Peel>(m, n, alpha, a, lda, xb, incx, yb, incy);
    }
}

}  // namespace QVR_PATH_NS
