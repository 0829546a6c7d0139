// Body of the unpacked double-precision GEMM kernels of the two AVX-512 paths
// (dgemm_unpacked_avx512, dgemm_unpacked_avx512m): C := alpha * op(A) * op(B)
// + beta * C from the caller's arrays, no workspace, 512-bit vectors of eight
// doubles in AVX-512 Foundation instructions only (so that the many-core path
// runs them too), masked lanes for every partial vector. Only the server
// path's TT column pairs, which run in 128-bit lanes, use its wider set.
//
// The kernels are the last resort of the blocked drivers as well as the road
// for narrow shapes, and their results are fixed to the bit. The order of
// every sum below is therefore part of the result, not a schedule detail;
// where the two paths differ, the plan record or a separate body says so.
//
// fma(x, y, z) rounds once; every other operation rounds on its own.
//
// Column updates (op(A) not transposed: NN, NT). Columns of C go in pairs
// (j, j + 1), then the last odd column alone. Per group: the beta step (beta
// 0 stores +0 without reading C, beta 1 leaves C, any other beta multiplies),
// then the inner dimension in blocks, increasing l: k div 8 eight-step
// blocks, one four-step block when k mod 8 >= 4, one pair of steps when k mod
// 4 >= 2, one single step at k - 1 when k is odd. A block first forms its
// scalars b_t = alpha * op(B)(l0 + t, c), rounded, then updates every row.
// With a_t = A(i, l0 + t), P_t = a_t * b_t rounded, F(x, t) = fma(a_t, b_t, x):
//
//   eight-step, rows in full steps   (F(F(C,6),4) + F(P7,5)) + (F(P2,0) + F(P3,1))
//   eight-step, masked leftover      F(...F(F(C,0),1)...,7)
//   eight-step, single rows, pair    (F(F(C,5),7) + F(P4,6)) + (F(P2,0) + F(P3,1))
//   eight-step, single rows, odd     (F(F(C,1),3) + F(P0,2)) + (F(P4,7) + F(P5,6))
//   four-step, single rows, pair     F(F(C,2),0) + F(P3,1)
//   every other case                 the plain chain in increasing t
//
// Which rows are "full", "masked" and "single" is the plan's: rows in full
// steps of `eight_rows` / `four_rows`, and of the r rows left over, masked
// when r >= `*_masked_from`, single rows otherwise. Single rows run here as
// one masked vector with the single-row order: lane by lane the same
// operations, so the same bits, for a fraction of the work.
//
// Dot products (op(A) transposed: TN, TT). Each C(i, j) gets one sum s from
// +0 and U(s): beta 0 stores s * alpha (C not read), any other beta
// fma(beta, C, alpha * s) with alpha * s rounded first. The way s is formed
// differs per path (see tn_server, tn_manycore, tt_server, tt_manycore).
//
// Masked loads give +0 in their idle lanes and touch no memory there; masked
// accumulator updates leave idle lanes as they were (mask3 forms), so an
// accumulator's -0 is never turned into +0 by an idle lane.
#pragma once
#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace QVR_PATH_NS {
namespace dgemm_unpacked_wide_detail {

using V = __m512d;
using M = __mmask8;

// Row treatment of the column-update blocks.
struct server_plan {
    static constexpr qvr_int eight_rows = 8;        // eight-step blocks, pair and odd column
    static constexpr qvr_int eight_masked_from = 5;  // 5 to 7 left: masked; 1 to 4: single rows
    static constexpr qvr_int four_rows = 8;         // four-step block of a pair
    static constexpr qvr_int four_masked_from = 3;   // 3 to 7 left: masked; 1 or 2: single rows
    static constexpr bool manycore = false;
};

struct manycore_plan {
    static constexpr qvr_int eight_rows = 16;
    static constexpr qvr_int eight_masked_from = 4;  // 4 to 15 left: masked; 1 to 3: single rows
    static constexpr qvr_int four_rows = 16;
    static constexpr qvr_int four_masked_from = 3;   // 3 to 15 left: masked; 1 or 2: single rows
    static constexpr bool manycore = true;
};

inline M first_lanes(qvr_int r) { return static_cast<M>((1u << (r < 8 ? r : 8)) - 1u); }
inline V vload(const double *p) { return _mm512_loadu_pd(p); }
inline V vload(const double *p, M k) { return _mm512_maskz_loadu_pd(k, p); }
inline void vstore(double *p, V v) { _mm512_storeu_pd(p, v); }
inline void vstore(double *p, V v, M k) { _mm512_mask_storeu_pd(p, k, v); }
inline V fma(V x, V y, V z) { return _mm512_fmadd_pd(x, y, z); }
// Lanes outside k keep z.
inline V fma(V x, V y, V z, M k) { return _mm512_mask3_fmadd_pd(x, y, z, k); }
inline V mul(V x, V y) { return _mm512_mul_pd(x, y); }
inline V add(V x, V y) { return _mm512_add_pd(x, y); }
inline V zero() { return _mm512_setzero_pd(); }
// s in lane 0, +0 in the others.
inline V lane0(double s) { return _mm512_maskz_mov_pd(1, _mm512_set1_pd(s)); }

// Lane reductions. Server: ((v0 + v4) + (v2 + v6)) + ((v1 + v5) + (v3 + v7)).
// Many-core: ((v1 + v5) + (v2 + v6)) + ((v0 + v4) + (v3 + v7)).
// Lane i of the first four: v_i + v_(i+4).
inline V fold_halves(V v) {
    return add(v, _mm512_permutexvar_pd(_mm512_setr_epi64(4, 5, 6, 7, 0, 1, 2, 3), v));
}
inline double reduce_server(V v) {
    const V w = fold_halves(v);
    const V x = add(w, _mm512_permutex_pd(w, _MM_SHUFFLE(1, 0, 3, 2)));  // lanes 0, 1: w0 + w2, w1 + w3
    return _mm512_cvtsd_f64(x) + _mm512_cvtsd_f64(_mm512_permute_pd(x, 1));
}
inline double reduce_manycore(V v) {
    const V w = fold_halves(v);
    const V x = add(w, _mm512_permutex_pd(w, _MM_SHUFFLE(0, 1, 2, 3)));  // lanes 0, 1: w0 + w3, w1 + w2
    return _mm512_cvtsd_f64(_mm512_permute_pd(x, 1)) + _mm512_cvtsd_f64(x);
}

// ---------------------------------------------------------------------------
// Column updates

enum form : int { chain, tree8, single8_pair, single8_odd, single4_pair };

// One block of S steps on a vector of rows: x[t] the rows of column l0 + t of
// A, b[t] the broadcast scalar b_t of the column, c the rows of C.
template <int S, int F>
inline V update(const V *x, const V *b, V c) {
    if constexpr (F == tree8) {
        const V u = fma(x[4], b[4], fma(x[6], b[6], c));
        const V v = fma(x[5], b[5], mul(x[7], b[7]));
        const V w = fma(x[0], b[0], mul(x[2], b[2]));
        const V z = fma(x[1], b[1], mul(x[3], b[3]));
        return add(add(u, v), add(w, z));
    } else if constexpr (F == single8_pair) {
        const V u = fma(x[7], b[7], fma(x[5], b[5], c));
        const V v = fma(x[6], b[6], mul(x[4], b[4]));
        const V w = fma(x[0], b[0], mul(x[2], b[2]));
        const V z = fma(x[1], b[1], mul(x[3], b[3]));
        return add(add(u, v), add(w, z));
    } else if constexpr (F == single8_odd) {
        const V u = fma(x[3], b[3], fma(x[1], b[1], c));
        const V v = fma(x[2], b[2], mul(x[0], b[0]));
        const V w = fma(x[7], b[7], mul(x[4], b[4]));
        const V z = fma(x[6], b[6], mul(x[5], b[5]));
        return add(add(u, v), add(w, z));
    } else if constexpr (F == single4_pair) {
        return add(fma(x[0], b[0], fma(x[2], b[2], c)), fma(x[1], b[1], mul(x[3], b[3])));
    } else {
#pragma GCC unroll 8
        for (int t = 0; t < S; ++t) c = fma(x[t], b[t], c);
        return c;
    }
}

// Columns of C in hand: one or two.
template <int NC>
struct columns {
    double *c[NC];
};

// Every row of the NC columns for one block of S steps. `a` is A at column
// l0; full steps of `step` rows get form Full, the r rows left over form
// Masked (8 at a time) when r >= masked_from, else form Single.
template <int S, int NC, int Full, int Masked, int Single>
inline void block_rows(qvr_int m, qvr_int step, qvr_int masked_from, const double *a, qvr_int lda,
                       const V (&bm)[NC][S], const columns<NC> &cm) {
    // Local copies, so that the scalars stay in registers over the row loop.
    V b[NC][S];
    columns<NC> cc;
#pragma GCC unroll 2
    for (int q = 0; q < NC; ++q) {
        cc.c[q] = cm.c[q];
#pragma GCC unroll 8
        for (int t = 0; t < S; ++t) b[q][t] = bm[q][t];
    }
    const qvr_int full = m - m % step;
    qvr_int i = 0;
    for (; i < full; i += 8) {
        V x[S];
#pragma GCC unroll 8
        for (int t = 0; t < S; ++t) x[t] = vload(a + i + t * lda);
#pragma GCC unroll 2
        for (int q = 0; q < NC; ++q) vstore(cc.c[q] + i, update<S, Full>(x, b[q], vload(cc.c[q] + i)));
    }
    const qvr_int r = m - full;
    if (r == 0) return;
    if (r >= masked_from) {
        for (; i < m; i += 8) {
            const M k = first_lanes(m - i);
            V x[S];
#pragma GCC unroll 8
            for (int t = 0; t < S; ++t) x[t] = vload(a + i + t * lda, k);
#pragma GCC unroll 2
            for (int q = 0; q < NC; ++q)
                vstore(cc.c[q] + i, update<S, Masked>(x, b[q], vload(cc.c[q] + i, k)), k);
        }
    } else {
        const M k = first_lanes(r);
        V x[S];
#pragma GCC unroll 8
        for (int t = 0; t < S; ++t) x[t] = vload(a + i + t * lda, k);
#pragma GCC unroll 2
        for (int q = 0; q < NC; ++q) vstore(cc.c[q] + i, update<S, Single>(x, b[q], vload(cc.c[q] + i, k)), k);
    }
}

// The beta step on rows 0 to m - 1 of one column.
inline void beta_column(qvr_int m, double beta, double *c) {
    if (beta == 1.0) return;
    qvr_int i = 0;
    if (beta == 0.0) {
        for (; i + 8 <= m; i += 8) vstore(c + i, zero());
        if (i < m) vstore(c + i, zero(), first_lanes(m - i));
        return;
    }
    const V bv = _mm512_set1_pd(beta);
    for (; i + 8 <= m; i += 8) vstore(c + i, mul(vload(c + i), bv));
    if (i < m) {
        const M k = first_lanes(m - i);
        vstore(c + i, mul(vload(c + i, k), bv), k);
    }
}

// One group of NC columns. op(B)(l, q) of column q of the group is
// b[l * bl + q * bq].
template <class P, int NC>
inline void column_group(qvr_int m, qvr_int k, double alpha, const double *a, qvr_int lda, const double *b,
                         qvr_int bl, qvr_int bq, double beta, const columns<NC> &cc) {
    for (int q = 0; q < NC; ++q) beta_column(m, beta, cc.c[q]);
    auto scalars = [&](qvr_int l0, auto &bv) {
        constexpr int S = sizeof(bv[0]) / sizeof(V);
        for (int q = 0; q < NC; ++q)
            for (int t = 0; t < S; ++t) bv[q][t] = _mm512_set1_pd(alpha * b[(l0 + t) * bl + q * bq]);
    };
    const qvr_int k8 = k & ~qvr_int(7), k4 = k & ~qvr_int(3);
    for (qvr_int l0 = 0; l0 < k8; l0 += 8) {
        V bv[NC][8];
        scalars(l0, bv);
        block_rows<8, NC, tree8, chain, NC == 2 ? single8_pair : single8_odd>(m, P::eight_rows, P::eight_masked_from,
                                                                               a + l0 * lda, lda, bv, cc);
    }
    if (k4 != k8) {
        V bv[NC][4];
        scalars(k8, bv);
        if constexpr (NC == 2)
            block_rows<4, NC, chain, chain, single4_pair>(m, P::four_rows, P::four_masked_from, a + k8 * lda, lda,
                                                          bv, cc);
        else
            block_rows<4, NC, chain, chain, chain>(m, 8, 1, a + k8 * lda, lda, bv, cc);
    }
    if (k - k4 >= 2) {
        V bv[NC][2];
        scalars(k4, bv);
        block_rows<2, NC, chain, chain, chain>(m, 8, 1, a + k4 * lda, lda, bv, cc);
    }
    if ((k - k4) & 1) {
        V bv[NC][1];
        scalars(k - 1, bv);
        block_rows<1, NC, chain, chain, chain>(m, 8, 1, a + (k - 1) * lda, lda, bv, cc);
    }
}

template <class P>
inline void column_update(qvr_int m, qvr_int n, qvr_int k, double alpha, const double *a, qvr_int lda,
                          const double *b, qvr_int ldb, bool b_trans, double beta, double *c, qvr_int ldc) {
    // NN: op(B)(l, j) = b[l + j * ldb]; NT: b[j + l * ldb].
    const qvr_int bl = b_trans ? ldb : 1, bq = b_trans ? 1 : ldb;
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2)
        column_group<P, 2>(m, k, alpha, a, lda, b + j * bq, bl, bq, beta, columns<2>{{c + j * ldc, c + (j + 1) * ldc}});
    if (j < n) column_group<P, 1>(m, k, alpha, a, lda, b + j * bq, bl, bq, beta, columns<1>{{c + j * ldc}});
}

// ---------------------------------------------------------------------------
// Dot products

inline void store_dot(double *c, double s, double alpha, double beta) {
    *c = (beta == 0.0) ? s * alpha : std::fma(beta, *c, alpha * s);
}

// acc += x * y over l = l0 .. k - 1, eight lanes at a time (lane u takes
// l0 + 8q + u in step q), idle lanes of the last step left as they are.
inline V tail_into(V acc, const double *x, const double *y, qvr_int l0, qvr_int k) {
    for (qvr_int l = l0; l < k; l += 8) {
        const M mk = first_lanes(k - l);
        acc = fma(vload(x + l, mk), vload(y + l, mk), acc, mk);
    }
    return acc;
}

// TN, server path. Column pairs: rows one at a time, 32 values of l per step.
// The first column of the pair sums in two accumulators (lo takes l0 + u and
// l0 + 16 + u, hi l0 + 8 + u and l0 + 24 + u), the second in one (l0 + u,
// + 8, + 16, + 24 in that order); lo + hi then takes the tail eight at a
// time. The last odd column: blocks of four rows, one accumulator each over
// 8 values per step, its reduction restarted in lane 0 of a fresh vector for
// the tail; the rows after the last block: four accumulators a_c (lane u
// takes l0 + 8c + u) over 32 per step, (a0 + a1) + (a2 + a3), then the tail.
// Rows i .. i + R - 1 of a column pair (R at once only to share the loads of
// B: each row keeps its own sums and order).
template <int R>
inline void tn_server_pair_rows(qvr_int k, const double *a, qvr_int lda, const double *b0, const double *b1,
                                double alpha, double beta, double *c0, double *c1) {
    const qvr_int k32 = k & ~qvr_int(31);
    V lo[R], hi[R], s0[R], s1[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) lo[r] = hi[r] = s1[r] = zero();
    for (qvr_int l = 0; l < k32; l += 32) {
        const V y0 = vload(b0 + l), y1 = vload(b0 + l + 8), y2 = vload(b0 + l + 16), y3 = vload(b0 + l + 24);
        const V z0 = vload(b1 + l), z1 = vload(b1 + l + 8), z2 = vload(b1 + l + 16), z3 = vload(b1 + l + 24);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const double *ar = a + r * lda + l;
            const V x0 = vload(ar), x1 = vload(ar + 8), x2 = vload(ar + 16), x3 = vload(ar + 24);
            lo[r] = fma(x0, y0, lo[r]);
            hi[r] = fma(x1, y1, hi[r]);
            lo[r] = fma(x2, y2, lo[r]);
            hi[r] = fma(x3, y3, hi[r]);
            s1[r] = fma(x0, z0, s1[r]);
            s1[r] = fma(x1, z1, s1[r]);
            s1[r] = fma(x2, z2, s1[r]);
            s1[r] = fma(x3, z3, s1[r]);
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) s0[r] = add(lo[r], hi[r]);
    for (qvr_int l = k32; l < k; l += 8) {
        const M mk = first_lanes(k - l);
        const V y = vload(b0 + l, mk), z = vload(b1 + l, mk);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const V x = vload(a + r * lda + l, mk);
            s0[r] = fma(x, y, s0[r], mk);
            s1[r] = fma(x, z, s1[r], mk);
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        store_dot(c0 + r, reduce_server(s0[r]), alpha, beta);
        store_dot(c1 + r, reduce_server(s1[r]), alpha, beta);
    }
}

// TN, server path. Column pairs: 32 values of l per step. The first column
// of the pair sums in two accumulators (lo takes l0 + u and l0 + 16 + u, hi
// l0 + 8 + u and l0 + 24 + u), the second in one (l0 + u, + 8, + 16, + 24 in
// that order); lo + hi then takes the tail eight at a time. The last odd
// column: blocks of four rows, one accumulator each over 8 values per step,
// its reduction restarted in lane 0 of a fresh vector for the tail; the rows
// after the last block: four accumulators a_c (lane u takes l0 + 8c + u) over
// 32 per step, (a0 + a1) + (a2 + a3), then the tail.
inline void tn_server(qvr_int m, qvr_int n, qvr_int k, double alpha, const double *a, qvr_int lda, const double *b,
                      qvr_int ldb, double beta, double *c, qvr_int ldc) {
    const qvr_int k32 = k & ~qvr_int(31), k8 = k & ~qvr_int(7), m4 = m & ~qvr_int(3);
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2) {
        const double *b0 = b + j * ldb, *b1 = b0 + ldb;
        double *c0 = c + j * ldc, *c1 = c0 + ldc;
        qvr_int i = 0;
        for (; i < m4; i += 4) tn_server_pair_rows<4>(k, a + i * lda, lda, b0, b1, alpha, beta, c0 + i, c1 + i);
        for (; i < m; ++i) tn_server_pair_rows<1>(k, a + i * lda, lda, b0, b1, alpha, beta, c0 + i, c1 + i);
    }
    if (j == n) return;
    const double *bj = b + j * ldb;
    double *cj = c + j * ldc;
    qvr_int i = 0;
    for (; i < m4; i += 4) {
        const double *a0 = a + i * lda, *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
        V s0 = zero(), s1 = zero(), s2 = zero(), s3 = zero();
        for (qvr_int l = 0; l < k8; l += 8) {
            const V y = vload(bj + l);
            s0 = fma(vload(a0 + l), y, s0);
            s1 = fma(vload(a1 + l), y, s1);
            s2 = fma(vload(a2 + l), y, s2);
            s3 = fma(vload(a3 + l), y, s3);
        }
        const V sv[4] = {s0, s1, s2, s3};
        const double *ar[4] = {a0, a1, a2, a3};
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            double s = reduce_server(sv[r]);
            if (k > k8) s = reduce_server(tail_into(lane0(s), ar[r], bj, k8, k));
            store_dot(cj + i + r, s, alpha, beta);
        }
    }
    for (; i < m; ++i) {
        const double *ai = a + i * lda;
        V q0 = zero(), q1 = zero(), q2 = zero(), q3 = zero();
        for (qvr_int l = 0; l < k32; l += 32) {
            q0 = fma(vload(ai + l), vload(bj + l), q0);
            q1 = fma(vload(ai + l + 8), vload(bj + l + 8), q1);
            q2 = fma(vload(ai + l + 16), vload(bj + l + 16), q2);
            q3 = fma(vload(ai + l + 24), vload(bj + l + 24), q3);
        }
        const V s = tail_into(add(add(q0, q1), add(q2, q3)), ai, bj, k32, k);
        store_dot(cj + i, reduce_server(s), alpha, beta);
    }
}

// TN, many-core path. Every sum: lo takes l0 + u and hi l0 + 8 + u over 16
// values of l per step; the tail goes into lo eight at a time; s = R(lo + hi).
// In the blocks of four rows of the last odd column the tail instead starts a
// fresh vector whose lane 0 holds R(lo + hi).
template <int R>
inline void tn_manycore_pair_rows(qvr_int k, const double *a, qvr_int lda, const double *b0, const double *b1,
                                  double alpha, double beta, double *c0, double *c1) {
    const qvr_int k16 = k & ~qvr_int(15);
    V lo0[R], hi0[R], lo1[R], hi1[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) lo0[r] = hi0[r] = lo1[r] = hi1[r] = zero();
    for (qvr_int l = 0; l < k16; l += 16) {
        const V y0 = vload(b0 + l), y1 = vload(b0 + l + 8), z0 = vload(b1 + l), z1 = vload(b1 + l + 8);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const V x0 = vload(a + r * lda + l), x1 = vload(a + r * lda + l + 8);
            lo0[r] = fma(x0, y0, lo0[r]);
            hi0[r] = fma(x1, y1, hi0[r]);
            lo1[r] = fma(x0, z0, lo1[r]);
            hi1[r] = fma(x1, z1, hi1[r]);
        }
    }
    for (qvr_int l = k16; l < k; l += 8) {
        const M mk = first_lanes(k - l);
        const V y = vload(b0 + l, mk), z = vload(b1 + l, mk);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const V x = vload(a + r * lda + l, mk);
            lo0[r] = fma(x, y, lo0[r], mk);
            lo1[r] = fma(x, z, lo1[r], mk);
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        store_dot(c0 + r, reduce_manycore(add(lo0[r], hi0[r])), alpha, beta);
        store_dot(c1 + r, reduce_manycore(add(lo1[r], hi1[r])), alpha, beta);
    }
}

// TN, many-core path. Every sum: lo takes l0 + u and hi l0 + 8 + u over 16
// values of l per step; the tail goes into lo eight at a time; s = R(lo + hi).
// In the blocks of four rows of the last odd column the tail instead starts a
// fresh vector whose lane 0 holds R(lo + hi).
inline void tn_manycore(qvr_int m, qvr_int n, qvr_int k, double alpha, const double *a, qvr_int lda,
                        const double *b, qvr_int ldb, double beta, double *c, qvr_int ldc) {
    const qvr_int k16 = k & ~qvr_int(15), m4 = m & ~qvr_int(3);
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2) {
        const double *b0 = b + j * ldb, *b1 = b0 + ldb;
        double *c0 = c + j * ldc, *c1 = c0 + ldc;
        qvr_int i = 0;
        for (; i < m4; i += 4) tn_manycore_pair_rows<4>(k, a + i * lda, lda, b0, b1, alpha, beta, c0 + i, c1 + i);
        for (; i < m; ++i) tn_manycore_pair_rows<1>(k, a + i * lda, lda, b0, b1, alpha, beta, c0 + i, c1 + i);
    }
    if (j == n) return;
    const double *bj = b + j * ldb;
    double *cj = c + j * ldc;
    qvr_int i = 0;
    for (; i < m4; i += 4) {
        const double *ar[4] = {a + i * lda, a + (i + 1) * lda, a + (i + 2) * lda, a + (i + 3) * lda};
        V lo[4] = {zero(), zero(), zero(), zero()}, hi[4] = {zero(), zero(), zero(), zero()};
        for (qvr_int l = 0; l < k16; l += 16) {
            const V y0 = vload(bj + l), y1 = vload(bj + l + 8);
#pragma GCC unroll 4
            for (int r = 0; r < 4; ++r) {
                lo[r] = fma(vload(ar[r] + l), y0, lo[r]);
                hi[r] = fma(vload(ar[r] + l + 8), y1, hi[r]);
            }
        }
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            double s = reduce_manycore(add(lo[r], hi[r]));
            if (k > k16) s = reduce_manycore(tail_into(lane0(s), ar[r], bj, k16, k));
            store_dot(cj + i + r, s, alpha, beta);
        }
    }
    for (; i < m; ++i) {
        const double *ai = a + i * lda;
        V lo = zero(), hi = zero();
        for (qvr_int l = 0; l < k16; l += 16) {
            lo = fma(vload(ai + l), vload(bj + l), lo);
            hi = fma(vload(ai + l + 8), vload(bj + l + 8), hi);
        }
        lo = tail_into(lo, ai, bj, k16, k);
        store_dot(cj + i, reduce_manycore(add(lo, hi)), alpha, beta);
    }
}

// Group sums of TT over a_u = A(4g + u, i), b_u = op(B)(4g + u, j):
//   sum_2_first = fma(a0,b0, fma(a1,b1, fma(a3,b3, a2*b2)))   (server pairs)
//   sum_1_first = fma(a3,b3, fma(a2,b2, fma(a0,b0, a1*b1)))   (one group at a time)
//   sum_3_first = fma(a0,b0, fma(a1,b1, fma(a2,b2, a3*b3)))   (groups side by side)
template <class W, class Fma, class Mul>
inline W sum_2_first(const W *x, const W *y, Fma f, Mul mu) {
    return f(x[0], y[0], f(x[1], y[1], f(x[3], y[3], mu(x[2], y[2]))));
}
template <class W, class Fma, class Mul>
inline W sum_1_first(const W *x, const W *y, Fma f, Mul mu) {
    return f(x[3], y[3], f(x[2], y[2], f(x[0], y[0], mu(x[1], y[1]))));
}
template <class W, class Fma, class Mul>
inline W sum_3_first(const W *x, const W *y, Fma f, Mul mu) {
    return f(x[0], y[0], f(x[1], y[1], f(x[2], y[2], mu(x[3], y[3]))));
}

inline double sfma(double x, double y, double z) { return std::fma(x, y, z); }
inline double smul(double x, double y) { return x * y; }
inline __m128d pfma(__m128d x, __m128d y, __m128d z) { return _mm_fmadd_pd(x, y, z); }
inline __m128d pmul(__m128d x, __m128d y) { return _mm_mul_pd(x, y); }
inline V vfma(V x, V y, V z) { return fma(x, y, z); }
inline V vmul(V x, V y) { return mul(x, y); }

// One group of four at l of a (contiguous) against op(B) at stride ldb,
// summed one group at a time.
inline double group_sum_1_first(const double *ai, const double *bj, qvr_int ldb, qvr_int l) {
    const double x[4] = {ai[l], ai[l + 1], ai[l + 2], ai[l + 3]};
    const double y[4] = {bj[l * ldb], bj[(l + 1) * ldb], bj[(l + 2) * ldb], bj[(l + 3) * ldb]};
    return sum_1_first(x, y, sfma, smul);
}

// Rows i .. i + R - 1 of a column pair, both columns side by side in the
// lanes of a 128-bit vector (R rows at once only to share the loads of B).
template <int R>
inline void tt_server_pair_rows(qvr_int k, const double *a, qvr_int lda, const double *bj, qvr_int ldb, double alpha,
                                double beta, double *c0, double *c1) {
    const qvr_int k4 = k & ~qvr_int(3);
    __m128d s[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) s[r] = _mm_setzero_pd();
    for (qvr_int l = 0; l < k4; l += 4) {
        __m128d y[4];
#pragma GCC unroll 4
        for (int u = 0; u < 4; ++u) y[u] = _mm_loadu_pd(bj + (l + u) * ldb);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            __m128d x[4];
#pragma GCC unroll 4
            for (int u = 0; u < 4; ++u) x[u] = _mm_set1_pd(a[r * lda + l + u]);
            s[r] = _mm_add_pd(s[r], sum_2_first(x, y, pfma, pmul));
        }
    }
    for (qvr_int l = k4; l < k; ++l) {
        const __m128d y = _mm_loadu_pd(bj + l * ldb);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) s[r] = _mm_fmadd_pd(_mm_set1_pd(a[r * lda + l]), y, s[r]);
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        store_dot(c0 + r, _mm_cvtsd_f64(s[r]), alpha, beta);
        store_dot(c1 + r, _mm_cvtsd_f64(_mm_unpackhi_pd(s[r], s[r])), alpha, beta);
    }
}

// TT, server path. Column pairs: per row s := s + S_g over the groups of four
// (sum_2_first), both columns side by side in the lanes of a 128-bit vector,
// then the l past the last group one fused multiply-add each. The last odd
// column: partial sums p_(g mod 4) over the first multiple of eight groups
// (sum_1_first, two groups side by side), x0 = p0 + p2, x1 = p1 + p3, then the
// remaining groups two at a time into x0 and x1 (sum_3_first), a last group
// alone as ss = +0 + S'_g; s = (x0 + x1) + ss, then the l past the groups.
inline void tt_server(qvr_int m, qvr_int n, qvr_int k, double alpha, const double *a, qvr_int lda, const double *b,
                      qvr_int ldb, double beta, double *c, qvr_int ldc) {
    const qvr_int k4 = k & ~qvr_int(3), groups = k4 / 4, g8 = groups & ~qvr_int(7);
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2) {
        const double *bj = b + j;  // B(j, l) and B(j + 1, l) side by side
        double *c0 = c + j * ldc, *c1 = c0 + ldc;
        qvr_int i = 0;
        for (; i + 4 <= m; i += 4) tt_server_pair_rows<4>(k, a + i * lda, lda, bj, ldb, alpha, beta, c0 + i, c1 + i);
        for (; i < m; ++i) tt_server_pair_rows<1>(k, a + i * lda, lda, bj, ldb, alpha, beta, c0 + i, c1 + i);
    }
    if (j == n) return;
    const double *bj = b + j;
    double *cj = c + j * ldc;
    // Groups g and g + 1 side by side: lane 0 group g, lane 1 group g + 1.
    auto two_groups = [&](const double *ai, qvr_int g, __m128d *x, __m128d *y) {
#pragma GCC unroll 4
        for (int u = 0; u < 4; ++u) {
            const qvr_int l = 4 * g + u;
            x[u] = _mm_setr_pd(ai[l], ai[l + 4]);
            y[u] = _mm_setr_pd(bj[l * ldb], bj[(l + 4) * ldb]);
        }
    };
    for (qvr_int i = 0; i < m; ++i) {
        const double *ai = a + i * lda;
        __m128d p01 = _mm_setzero_pd(), p23 = _mm_setzero_pd();
        for (qvr_int g = 0; g < g8; g += 4) {
            __m128d x[4], y[4];
            two_groups(ai, g, x, y);
            p01 = _mm_add_pd(p01, sum_1_first(x, y, pfma, pmul));
            two_groups(ai, g + 2, x, y);
            p23 = _mm_add_pd(p23, sum_1_first(x, y, pfma, pmul));
        }
        __m128d xx = _mm_add_pd(p01, p23);  // (p0 + p2, p1 + p3)
        qvr_int g = g8;
        for (; g + 2 <= groups; g += 2) {
            __m128d x[4], y[4];
            two_groups(ai, g, x, y);
            xx = _mm_add_pd(xx, sum_3_first(x, y, pfma, pmul));
        }
        const double ss = g < groups ? 0.0 + group_sum_1_first(ai, bj, ldb, 4 * g) : 0.0;
        double s = (_mm_cvtsd_f64(xx) + _mm_cvtsd_f64(_mm_unpackhi_pd(xx, xx))) + ss;
        for (qvr_int l = k4; l < k; ++l) s = std::fma(ai[l], bj[l * ldb], s);
        store_dot(cj + i, s, alpha, beta);
    }
}

// The products A(l, i) * op(B)(l, j) for l = k4 .. k - 1 (fewer than four) in
// the first lanes of a vector, +0 in the others; op(B) at stride ldb.
inline V tt_tail(const double *ai, const double *bj, qvr_int ldb, qvr_int k4, qvr_int k) {
    const M mk = first_lanes(k - k4);
    const __m512i idx = _mm512_setr_epi64(0, ldb, 2 * ldb, 3 * ldb, 4 * ldb, 5 * ldb, 6 * ldb, 7 * ldb);
    const V y = _mm512_mask_i64gather_pd(zero(), mk, idx, bj + k4 * ldb, 8);
    return mul(vload(ai + k4, mk), y);
}

// Rows i .. i + R - 1 of a column pair; b0 at B(j, 0), B(j + 1, l) next to
// B(j, l). regroup[t] takes lane u from element 4u + t of two vectors;
// gather[t] is the offset of op(B)(l0 + 4u + t, j) from op(B)(l0, j).
template <int R>
inline void tt_manycore_pair_rows(qvr_int k, const double *a, qvr_int lda, const double *b0, qvr_int ldb,
                                  const __m512i (&regroup)[4], const __m512i (&gather)[4], double alpha, double beta,
                                  double *c0, double *c1) {
    const qvr_int k4 = k & ~qvr_int(3), groups = k4 / 4, g8 = groups & ~qvr_int(7);
    const double *b1 = b0 + 1;
    V acc0[R], acc1[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) acc0[r] = acc1[r] = zero();
    for (qvr_int l = 0; l < 4 * g8; l += 32) {
        V y0[4], y1[4];
#pragma GCC unroll 4
        for (int t = 0; t < 4; ++t) {
            y0[t] = _mm512_i64gather_pd(gather[t], b0 + l * ldb, 8);
            y1[t] = _mm512_i64gather_pd(gather[t], b1 + l * ldb, 8);
        }
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const double *ar = a + r * lda + l;
            const V v0 = vload(ar), v1 = vload(ar + 8), v2 = vload(ar + 16), v3 = vload(ar + 24);
            V x[4];
#pragma GCC unroll 4
            for (int t = 0; t < 4; ++t)
                x[t] = _mm512_mask_blend_pd(0xF0, _mm512_permutex2var_pd(v0, regroup[t], v1),
                                            _mm512_permutex2var_pd(v2, regroup[t], v3));
            acc0[r] = add(acc0[r], sum_3_first(x, y0, vfma, vmul));
            acc1[r] = add(acc1[r], sum_3_first(x, y1, vfma, vmul));
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        const double *ar = a + r * lda;
        double ss0 = 0.0, ss1 = 0.0;
        for (qvr_int g = g8; g < groups; ++g) {
            ss0 = ss0 + group_sum_1_first(ar, b0, ldb, 4 * g);
            ss1 = ss1 + group_sum_1_first(ar, b1, ldb, 4 * g);
        }
        double s0 = reduce_manycore(acc0[r]) + ss0, s1 = reduce_manycore(acc1[r]) + ss1;
        if (k > k4) {
            s0 = reduce_manycore(tt_tail(ar, b0, ldb, k4, k)) + s0;
            s1 = reduce_manycore(tt_tail(ar, b1, ldb, k4, k)) + s1;
        }
        store_dot(c0 + r, s0, alpha, beta);
        store_dot(c1 + r, s1, alpha, beta);
    }
}

// TT, many-core path. Column pairs: per row and column an eight-lane
// accumulator takes group g in lane g mod 8 (sum_3_first) over the first
// multiple of eight groups; the other groups one at a time into ss
// (sum_1_first); s = R(acc) + ss; then the l past the groups as one vector
// of rounded products, s = R(tail) + s. The last odd column: four partial
// sums P_(g mod 4) over the first multiple of four groups (sum_3_first),
// s = ((P0 + P2) + (P1 + P3)) + ss, ss and the tail as for a pair.
inline void tt_manycore(qvr_int m, qvr_int n, qvr_int k, double alpha, const double *a, qvr_int lda,
                        const double *b, qvr_int ldb, double beta, double *c, qvr_int ldc) {
    const qvr_int k4 = k & ~qvr_int(3), groups = k4 / 4, g4 = groups & ~qvr_int(3);
    // Lane u of regroup t: element 4u + t of 16 values held in two vectors.
    __m512i regroup[4], gather[4];
#pragma GCC unroll 4
    for (int t = 0; t < 4; ++t) {
        regroup[t] = _mm512_setr_epi64(t, 4 + t, 8 + t, 12 + t, t, 4 + t, 8 + t, 12 + t);
        gather[t] = _mm512_setr_epi64(t * ldb, (4 + t) * ldb, (8 + t) * ldb, (12 + t) * ldb, (16 + t) * ldb,
                                      (20 + t) * ldb, (24 + t) * ldb, (28 + t) * ldb);
    }
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2) {
        const double *b0 = b + j;
        double *c0 = c + j * ldc, *c1 = c0 + ldc;
        qvr_int i = 0;
        for (; i + 4 <= m; i += 4)
            tt_manycore_pair_rows<4>(k, a + i * lda, lda, b0, ldb, regroup, gather, alpha, beta, c0 + i, c1 + i);
        for (; i < m; ++i)
            tt_manycore_pair_rows<1>(k, a + i * lda, lda, b0, ldb, regroup, gather, alpha, beta, c0 + i, c1 + i);
    }
    if (j == n) return;
    const double *bj = b + j;
    double *cj = c + j * ldc;
    for (qvr_int i = 0; i < m; ++i) {
        const double *ai = a + i * lda;
        // Lanes 0 to 3 hold P0 to P3; lanes 4 to 7 stay +0.
        V p = zero();
        for (qvr_int l = 0; l < 4 * g4; l += 16) {
            const V v0 = vload(ai + l), v1 = vload(ai + l + 8);
            V x[4], y[4];
#pragma GCC unroll 4
            for (int t = 0; t < 4; ++t) {
                x[t] = _mm512_maskz_permutex2var_pd(0x0F, v0, regroup[t], v1);
                y[t] = _mm512_mask_i64gather_pd(zero(), 0x0F, gather[t], bj + l * ldb, 8);
            }
            p = add(p, sum_3_first(x, y, vfma, vmul));
        }
        alignas(64) double pl[8];
        _mm512_store_pd(pl, p);
        double ss = 0.0;
        for (qvr_int g = g4; g < groups; ++g) ss = ss + group_sum_1_first(ai, bj, ldb, 4 * g);
        double s = ((pl[0] + pl[2]) + (pl[1] + pl[3])) + ss;
        if (k > k4) s = reduce_manycore(tt_tail(ai, bj, ldb, k4, k)) + s;
        store_dot(cj + i, s, alpha, beta);
    }
}

// ---------------------------------------------------------------------------

template <class P>
inline void unpacked(const char *transa, const char *transb, const qvr_int *m_, const qvr_int *n_, const qvr_int *k_,
                     const double *alpha_, const double *a, const qvr_int *lda_, const double *b, const qvr_int *ldb_,
                     const double *beta_, double *c, const qvr_int *ldc_) {
    const qvr_int m = *m_, n = *n_;
    if (m < 1 || n < 1) return;
    const qvr_int k = *k_ < 0 ? 0 : *k_, lda = *lda_, ldb = *ldb_, ldc = *ldc_;
    const double alpha = *alpha_, beta = *beta_;
    const bool a_trans = qvr::trans_code(transa) != qvr::trans_none;
    const bool b_trans = qvr::trans_code(transb) != qvr::trans_none;
    if (!a_trans)
        column_update<P>(m, n, k, alpha, a, lda, b, ldb, b_trans, beta, c, ldc);
    else if constexpr (P::manycore) {
        if (!b_trans)
            tn_manycore(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
        else
            tt_manycore(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    } else {
        if (!b_trans)
            tn_server(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
        else
            tt_server(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    }
}

}  // namespace dgemm_unpacked_wide_detail
}  // namespace QVR_PATH_NS
