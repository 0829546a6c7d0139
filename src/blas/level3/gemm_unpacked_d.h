// C := alpha * op(A) * op(B) + beta * C straight from the caller's arrays,
// one column of C at a time, for the baseline path and reproducible mode.
//
// Untransposed A (NN, NT): after the beta step on the column, K is taken in
// steps of 8 indices, then one step each of 4, 2 and 1 as the remainder needs;
// each step forms t_p = alpha * op(B)(p, j) once and then sweeps the rows,
// C(i, j) = C(i, j) + A(i, p) * t_p for the step's p in increasing order. So
// every element receives its products one at a time in increasing p.
//
// Transposed A (TN, TT): each element takes a dot product d of column i of A
// with column j of op(B) and is stored as beta * C + alpha * d (alpha * d
// without reading C when beta is zero). TN takes four rows at a time, each
// with one two-lane sum over pairs of indices; the last m mod 4 rows and TT
// take one row with four two-lane sums over 8 indices per step. Partial sums
// are combined as (s0 + s2) + (s1 + s3), then lane 0 + lane 1, then the
// indices left over are added one at a time: index p of a step lands in
// lane p mod 8 and the lanes meet as ((L0 + L4) + (L2 + L6)) + ((L1 + L5) +
// (L3 + L7)).
//
// With Peel (the baseline member) each vector loop first takes one element
// alone so that it runs on a 16-byte boundary of the C column (column forms),
// of the B column (TN) or of the A column (TT); in the dot forms this moves
// the first product into lane 0 and so can change the last bits with the
// addresses. Without Peel nothing depends on an address.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace gemm_unpacked_detail {

inline bool misaligned16(const double *p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) != 0; }
inline bool element_aligned(const double *p) { return (reinterpret_cast<std::uintptr_t>(p) & 7) == 0; }

inline double hsum(__m128d v) { return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v))); }

// Beta step on one column.
inline void beta_column(qvr_int m, double beta, double *c) {
    if (beta == 1.0) return;
    if (beta == 0.0) {
        for (qvr_int i = 0; i < m; ++i) c[i] = 0.0;
    } else {
        for (qvr_int i = 0; i < m; ++i) c[i] = c[i] * beta;
    }
}

// One K step of S indices on column c: C(i) += A(i, p) * t[p], p ascending.
template <int S, bool Peel>
inline void column_step(qvr_int m, const double *a, qvr_int lda, const double *t, double *c) {
    qvr_int i = 0;
    if (Peel && m >= 2 && element_aligned(c) && misaligned16(c)) {
        double s = c[0];
        for (int p = 0; p < S; ++p) s = s + a[p * lda] * t[p];
        c[0] = s;
        i = 1;
    }
    __m128d tv[S];
#pragma GCC unroll 8
    for (int p = 0; p < S; ++p) tv[p] = _mm_set1_pd(t[p]);
    for (; i + 2 <= m; i += 2) {
        __m128d s = _mm_loadu_pd(c + i);
#pragma GCC unroll 8
        for (int p = 0; p < S; ++p) s = _mm_add_pd(s, _mm_mul_pd(_mm_loadu_pd(a + p * lda + i), tv[p]));
        _mm_storeu_pd(c + i, s);
    }
    if (i < m) {
        double s = c[i];
        for (int p = 0; p < S; ++p) s = s + a[p * lda + i] * t[p];
        c[i] = s;
    }
}

// Column forms: op(B)(p, j) = bj[p * bstride].
template <bool Peel>
inline void column_form(qvr_int m, qvr_int k, double alpha, const double *a, qvr_int lda,
                        const double *bj, qvr_int bstride, double beta, double *c) {
    beta_column(m, beta, c);
    double t[8];
    qvr_int p = 0;
    for (; p + 8 <= k; p += 8) {
        for (int q = 0; q < 8; ++q) t[q] = alpha * bj[(p + q) * bstride];
        column_step<8, Peel>(m, a + p * lda, lda, t, c);
    }
    if (k - p >= 4) {
        for (int q = 0; q < 4; ++q) t[q] = alpha * bj[(p + q) * bstride];
        column_step<4, Peel>(m, a + p * lda, lda, t, c);
        p += 4;
    }
    if (k - p >= 2) {
        for (int q = 0; q < 2; ++q) t[q] = alpha * bj[(p + q) * bstride];
        column_step<2, Peel>(m, a + p * lda, lda, t, c);
        p += 2;
    }
    if (k - p >= 1) {
        t[0] = alpha * bj[p * bstride];
        column_step<1, Peel>(m, a + p * lda, lda, t, c);
    }
}

inline void store_dot(double *c, double d, double alpha, double beta) {
    *c = (beta == 0.0) ? alpha * d : beta * *c + alpha * d;
}

inline __m128d load_strided(const double *b, qvr_int stride) {
    return _mm_loadh_pd(_mm_load_sd(b), b + stride);
}

// One row against a column of op(B) with element stride bs; 8 indices per
// step in four two-lane sums. `peel` indices go first into lane 0.
inline double dot_one_row(qvr_int k, const double *ai, const double *bj, qvr_int bs, int peel) {
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    qvr_int p = 0;
    if (peel && k >= 1) {
        s0 = _mm_set_sd(ai[0] * bj[0]);
        p = 1;
    }
    if (bs == 1) {
        for (; p + 8 <= k; p += 8) {
            s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(ai + p), _mm_loadu_pd(bj + p)));
            s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(ai + p + 2), _mm_loadu_pd(bj + p + 2)));
            s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(ai + p + 4), _mm_loadu_pd(bj + p + 4)));
            s3 = _mm_add_pd(s3, _mm_mul_pd(_mm_loadu_pd(ai + p + 6), _mm_loadu_pd(bj + p + 6)));
        }
    } else {
        for (; p + 8 <= k; p += 8) {
            const double *b = bj + p * bs;
            s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(ai + p), load_strided(b, bs)));
            s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(ai + p + 2), load_strided(b + 2 * bs, bs)));
            s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(ai + p + 4), load_strided(b + 4 * bs, bs)));
            s3 = _mm_add_pd(s3, _mm_mul_pd(_mm_loadu_pd(ai + p + 6), load_strided(b + 6 * bs, bs)));
        }
    }
    double d = hsum(_mm_add_pd(_mm_add_pd(s0, s2), _mm_add_pd(s1, s3)));
    for (; p < k; ++p) d = d + ai[p] * bj[p * bs];
    return d;
}

// TN: op(B) column j contiguous.
template <bool Peel>
inline void dot_form_tn(qvr_int m, qvr_int k, double alpha, const double *a, qvr_int lda,
                        const double *bj, double beta, double *c) {
    int peel = 0;
    if (Peel && element_aligned(bj) && misaligned16(bj)) peel = 1;
    qvr_int i = 0;
    for (; i + 4 <= m; i += 4) {
        const double *a0 = a + i * lda, *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
        __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        qvr_int p = 0;
        if (peel && k >= 1) {
            s0 = _mm_set_sd(a0[0] * bj[0]);
            s1 = _mm_set_sd(a1[0] * bj[0]);
            s2 = _mm_set_sd(a2[0] * bj[0]);
            s3 = _mm_set_sd(a3[0] * bj[0]);
            p = 1;
        }
        for (; p + 2 <= k; p += 2) {
            const __m128d bv = _mm_loadu_pd(bj + p);
            s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(a0 + p), bv));
            s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(a1 + p), bv));
            s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(a2 + p), bv));
            s3 = _mm_add_pd(s3, _mm_mul_pd(_mm_loadu_pd(a3 + p), bv));
        }
        double d0 = hsum(s0), d1 = hsum(s1), d2 = hsum(s2), d3 = hsum(s3);
        for (; p < k; ++p) {
            d0 = d0 + a0[p] * bj[p];
            d1 = d1 + a1[p] * bj[p];
            d2 = d2 + a2[p] * bj[p];
            d3 = d3 + a3[p] * bj[p];
        }
        store_dot(c + i, d0, alpha, beta);
        store_dot(c + i + 1, d1, alpha, beta);
        store_dot(c + i + 2, d2, alpha, beta);
        store_dot(c + i + 3, d3, alpha, beta);
    }
    for (; i < m; ++i) store_dot(c + i, dot_one_row(k, a + i * lda, bj, 1, peel), alpha, beta);
}

// TT: op(B) column j is row j of B, stride ldb.
template <bool Peel>
inline void dot_form_tt(qvr_int m, qvr_int k, double alpha, const double *a, qvr_int lda,
                        const double *bj, qvr_int ldb, double beta, double *c) {
    for (qvr_int i = 0; i < m; ++i) {
        const double *ai = a + i * lda;
        const int peel = (Peel && element_aligned(ai) && misaligned16(ai)) ? 1 : 0;
        store_dot(c + i, dot_one_row(k, ai, bj, ldb, peel), alpha, beta);
    }
}

inline bool not_transposed(const char *t) { return *t == 'N' || *t == 'n'; }

}  // namespace gemm_unpacked_detail

template <bool Peel>
inline void gemm_unpacked_d(const char *transa, const char *transb, const qvr_int *m_,
                            const qvr_int *n_, const qvr_int *k_, const double *alpha_,
                            const double *a, const qvr_int *lda_, const double *b,
                            const qvr_int *ldb_, const double *beta_, double *c,
                            const qvr_int *ldc_) {
    using namespace gemm_unpacked_detail;
    const qvr_int m = *m_, n = *n_, k = *k_ < 0 ? 0 : *k_, lda = *lda_, ldb = *ldb_, ldc = *ldc_;
    if (m < 1 || n < 1) return;
    const double alpha = *alpha_, beta = *beta_;
    const bool an = not_transposed(transa), bn = not_transposed(transb);
    for (qvr_int j = 0; j < n; ++j) {
        double *cj = c + j * ldc;
        // Column j of op(B): B(0, j) down the column, or B(j, 0) along the row.
        const double *bj = bn ? b + j * ldb : b + j;
        const qvr_int bs = bn ? 1 : ldb;
        if (an)
            column_form<Peel>(m, k, alpha, a, lda, bj, bs, beta, cj);
        else if (bn)
            dot_form_tn<Peel>(m, k, alpha, a, lda, bj, beta, cj);
        else
            dot_form_tt<Peel>(m, k, alpha, a, lda, bj, ldb, beta, cj);
    }
}

}  // namespace QVR_PATH_NS
