// Single-precision GEMV of the baseline path and of reproducible mode,
// y := alpha * op(A) * x + beta * y, included by the two path directories.
// Every product is rounded before it is added (no fused multiply-add); the
// grouping of each sum is fixed as below.
//
// Without transposition the columns go in passes (8, then 4, 2, 1 columns
// with unit strides; 4 then 1 otherwise) and every y(i) is one chain
// y(i) + t0*A(i,c) + t1*A(i,c+1) + ... with t = alpha*x(c) rounded first. With
// y's stride 0 every row adds into y[0], eight rows per step in two 4-lane
// accumulators. With transposition s(j) starts as x(0)*A(0,j) and the other
// rows go to 4 lanes (four-column passes), or to 8 lanes (a pair's first
// column and a single column), combined as (l0 + l2) + (l1 + l3) after adding
// the two halves, then y(j) := y(j) + alpha*s(j).
//
// Peel (the baseline member) first takes p rows one at a time, p the number
// of floats up to the next 16-byte boundary of a reference address, so that
// the vector steps see aligned data; that moves rows among the lanes, so its
// results can depend on where the data lie. The reproducible-mode member
// never peels.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace sgemv_detail {

// Floats from r up to its next 16-byte boundary; -1 when r is not even on a
// 4-byte boundary.
inline qvr_int peel_of(const void *r) {
    const uintptr_t ad = reinterpret_cast<uintptr_t>(r);
    if (ad & 3) return -1;
    return static_cast<qvr_int>(((16 - (ad & 15)) & 15) / 4);
}

// (l0 + l2) + (l1 + l3)
inline float hsum(__m128 v) {
    const __m128 h = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, 1)));
}

inline void beta_pass(float *y, qvr_int leny, qvr_int incy, qvr_int ky, float beta) {
    if (beta == 1.0f) return;
    if (incy == 1) {
        if (beta == 0.0f) {
            std::memset(y, 0, static_cast<size_t>(leny) * sizeof(float));
            return;
        }
        const __m128 bv = _mm_set1_ps(beta);
        qvr_int i = 0;
        for (; i + 8 <= leny; i += 8) {
            _mm_storeu_ps(y + i, _mm_mul_ps(_mm_loadu_ps(y + i), bv));
            _mm_storeu_ps(y + i + 4, _mm_mul_ps(_mm_loadu_ps(y + i + 4), bv));
        }
        for (; i < leny; ++i) y[i] = y[i] * beta;
        return;
    }
    if (incy == 0) {
        if (beta == 0.0f) {
            y[0] = 0.0f;
            return;
        }
        // y[0] times beta leny times; with eight or more the powers are
        // formed in four lanes, two multiplications per eight elements.
        if (leny >= 8) {
            const __m128 bv = _mm_set1_ps(beta);
            __m128 v = _mm_setr_ps(y[0], 1.0f, 1.0f, 1.0f);
            for (qvr_int s = 0; s < leny / 8; ++s) {
                v = _mm_mul_ps(v, bv);
                v = _mm_mul_ps(v, bv);
            }
            float l[4];
            _mm_storeu_ps(l, v);
            float r = (l[0] * l[2]) * (l[1] * l[3]);
            for (qvr_int s = 0; s < leny % 8; ++s) r = r * beta;
            y[0] = r;
        } else {
            float r = y[0];
            for (qvr_int s = 0; s < leny; ++s) r = r * beta;
            y[0] = r;
        }
        return;
    }
    float *p = y + ky;
    if (beta == 0.0f)
        for (qvr_int i = 0; i < leny; ++i) p[i * incy] = 0.0f;
    else
        for (qvr_int i = 0; i < leny; ++i) p[i * incy] = p[i * incy] * beta;
}

// ---------------------------------------------------------------------------
// No transposition, unit strides: passes of W columns; rows of y one chain.

template <int W>
inline float row_chain(float yi, const float *ai, qvr_int lda, const float *t) {
    for (int c = 0; c < W; ++c) yi = yi + t[c] * ai[c * lda];
    return yi;
}

// The form of a peeled row in the eight-column pass.
inline float row_split8(float yi, const float *ai, qvr_int lda, const float *t) {
    float u = yi;
    for (int c = 0; c < 4; ++c) u = u + t[c] * ai[c * lda];
    float v = t[4] * ai[4 * lda];
    for (int c = 5; c < 8; ++c) v = v + t[c] * ai[c * lda];
    return u + v;
}

template <bool Peel, int W>
inline void n_unit_pass(qvr_int m, const float *a, qvr_int lda, const float *t, float *y) {
    constexpr qvr_int step = W == 8 ? 4 : 8;
    qvr_int i = 0;
    if (Peel) {
        const qvr_int p = peel_of(y);
        if (p < 0 || m < p + step) {
            for (; i < m; ++i) y[i] = row_chain<W>(y[i], a + i, lda, t);
            return;
        }
        for (; i < p; ++i) y[i] = W == 8 ? row_split8(y[i], a + i, lda, t) : row_chain<W>(y[i], a + i, lda, t);
    }
    __m128 tv[W];
    for (int c = 0; c < W; ++c) tv[c] = _mm_set1_ps(t[c]);
    for (; i + step <= m; i += step) {
        for (qvr_int h = 0; h < step; h += 4) {
            __m128 v = _mm_loadu_ps(y + i + h);
            for (int c = 0; c < W; ++c) v = _mm_add_ps(v, _mm_mul_ps(tv[c], _mm_loadu_ps(a + i + h + c * lda)));
            _mm_storeu_ps(y + i + h, v);
        }
    }
    for (; i < m; ++i) y[i] = row_chain<W>(y[i], a + i, lda, t);
}

template <bool Peel>
void n_unit(qvr_int m, qvr_int n, float alpha, const float *a, qvr_int lda, const float *x, float *y) {
    float t[8];
    qvr_int j = 0;
    for (; j + 8 <= n; j += 8) {
        for (int c = 0; c < 8; ++c) t[c] = alpha * x[j + c];
        n_unit_pass<Peel, 8>(m, a + j * lda, lda, t, y);
    }
    if ((n / 4) % 2 == 1) {
        for (int c = 0; c < 4; ++c) t[c] = alpha * x[j + c];
        n_unit_pass<Peel, 4>(m, a + j * lda, lda, t, y);
        j += 4;
    }
    if (n % 4 >= 2) {
        for (int c = 0; c < 2; ++c) t[c] = alpha * x[j + c];
        n_unit_pass<Peel, 2>(m, a + j * lda, lda, t, y);
        j += 2;
    }
    if (n % 2 == 1) {
        t[0] = alpha * x[j];
        n_unit_pass<Peel, 1>(m, a + j * lda, lda, t, y);
    }
}

// ---------------------------------------------------------------------------
// No transposition, other strides, y's stride not 0: one chain per row.

inline void n_strided(qvr_int m, qvr_int n, float alpha, const float *a, qvr_int lda, const float *x,
                      qvr_int incx, float *y, qvr_int incy) {
    float t[4];
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) {
        for (int c = 0; c < 4; ++c) t[c] = alpha * x[(j + c) * incx];
        const float *aj = a + j * lda;
        for (qvr_int i = 0; i < m; ++i) y[i * incy] = row_chain<4>(y[i * incy], aj + i, lda, t);
    }
    for (; j < n; ++j) {
        t[0] = alpha * x[j * incx];
        const float *aj = a + j * lda;
        for (qvr_int i = 0; i < m; ++i) y[i * incy] = y[i * incy] + t[0] * aj[i];
    }
}

// No transposition, y's stride 0: every row adds into y[0].
template <bool Peel, int W>
inline float n_y0_pass(qvr_int m, const float *aj, qvr_int lda, const float *t, float y0) {
    qvr_int i = 0;
    qvr_int p = 0;
    if (Peel) {
        p = peel_of(aj + (W - 1) * lda);
        if (p < 0 || m < p + 8) {
            for (; i < m; ++i) y0 = row_chain<W>(y0, aj + i, lda, t);
            return y0;
        }
    } else if (m < 8) {
        for (; i < m; ++i) y0 = row_chain<W>(y0, aj + i, lda, t);
        return y0;
    }
    for (; i < p; ++i) y0 = row_chain<W>(y0, aj + i, lda, t);
    __m128 tv[W];
    for (int c = 0; c < W; ++c) tv[c] = _mm_set1_ps(t[c]);
    __m128 acc0 = _mm_set_ss(y0), acc1 = _mm_setzero_ps();
    for (; i + 8 <= m; i += 8) {
        for (int c = 0; c < W; ++c) {
            acc0 = _mm_add_ps(acc0, _mm_mul_ps(tv[c], _mm_loadu_ps(aj + i + c * lda)));
            acc1 = _mm_add_ps(acc1, _mm_mul_ps(tv[c], _mm_loadu_ps(aj + i + 4 + c * lda)));
        }
    }
    y0 = hsum(_mm_add_ps(acc0, acc1));
    for (; i < m; ++i) y0 = row_chain<W>(y0, aj + i, lda, t);
    return y0;
}

template <bool Peel>
void n_y0(qvr_int m, qvr_int n, float alpha, const float *a, qvr_int lda, const float *x, qvr_int incx,
          float *y) {
    float t[4];
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) {
        for (int c = 0; c < 4; ++c) t[c] = alpha * x[(j + c) * incx];
        y[0] = n_y0_pass<Peel, 4>(m, a + j * lda, lda, t, y[0]);
    }
    for (; j < n; ++j) {
        t[0] = alpha * x[j * incx];
        y[0] = n_y0_pass<Peel, 1>(m, a + j * lda, lda, t, y[0]);
    }
}

// ---------------------------------------------------------------------------
// Transposition.

// Four columns c .. c+3 sharing each x element: s(j) from x(0)*A(0,j), rows
// from 1 on four lanes. x(i) = x[i * incx]; the y values at y[j * incy].
template <bool Peel>
inline void t_four(qvr_int m, const float *ac, qvr_int lda, const float *x, qvr_int incx, float alpha,
                   float *yc, qvr_int incy) {
    const float *a0 = ac, *a1 = ac + lda, *a2 = ac + 2 * lda, *a3 = ac + 3 * lda;
    const float x0 = x[0];
    float s0 = x0 * a0[0], s1 = x0 * a1[0], s2 = x0 * a2[0], s3 = x0 * a3[0];
    qvr_int i = 1;
    bool lanes = m - 1 >= 4;
    qvr_int p = 0;
    if (Peel) {
        p = peel_of(a3 + 1);
        lanes = p >= 0 && m - 1 >= p + 4;
    }
    if (lanes) {
        for (; i < 1 + p; ++i) {
            const float xi = x[i * incx];
            s0 = s0 + xi * a0[i];
            s1 = s1 + xi * a1[i];
            s2 = s2 + xi * a2[i];
            s3 = s3 + xi * a3[i];
        }
        __m128 v0 = _mm_set_ss(s0), v1 = _mm_set_ss(s1), v2 = _mm_set_ss(s2), v3 = _mm_set_ss(s3);
        for (; i + 4 <= m; i += 4) {
            const __m128 xv = incx == 1 ? _mm_loadu_ps(x + i)
                                        : _mm_setr_ps(x[i * incx], x[(i + 1) * incx], x[(i + 2) * incx],
                                                      x[(i + 3) * incx]);
            v0 = _mm_add_ps(v0, _mm_mul_ps(xv, _mm_loadu_ps(a0 + i)));
            v1 = _mm_add_ps(v1, _mm_mul_ps(xv, _mm_loadu_ps(a1 + i)));
            v2 = _mm_add_ps(v2, _mm_mul_ps(xv, _mm_loadu_ps(a2 + i)));
            v3 = _mm_add_ps(v3, _mm_mul_ps(xv, _mm_loadu_ps(a3 + i)));
        }
        s0 = hsum(v0);
        s1 = hsum(v1);
        s2 = hsum(v2);
        s3 = hsum(v3);
    }
    for (; i < m; ++i) {
        const float xi = x[i * incx];
        s0 = s0 + xi * a0[i];
        s1 = s1 + xi * a1[i];
        s2 = s2 + xi * a2[i];
        s3 = s3 + xi * a3[i];
    }
    yc[0] = yc[0] + alpha * s0;
    yc[incy] = yc[incy] + alpha * s1;
    yc[2 * incy] = yc[2 * incy] + alpha * s2;
    yc[3 * incy] = yc[3 * incy] + alpha * s3;
}

// Unit strides: a pair of columns (Pair) or a single column, eight rows per
// step. The pair's first column and a single column keep two accumulators
// (rows 1+8k+l and 5+8k+l) added lane by lane at the end; the pair's second
// column adds both halves into one accumulator.
template <bool Peel, bool Pair>
inline void t_unit_narrow(qvr_int m, const float *ac, qvr_int lda, const float *x, float alpha, float *yc) {
    const float *a0 = ac, *a1 = ac + lda;
    float s0 = x[0] * a0[0], s1 = Pair ? x[0] * a1[0] : 0.0f;
    qvr_int i = 1;
    bool lanes = m - 1 >= 8;
    qvr_int p = 0;
    if (Peel) {
        p = peel_of(x + 1);
        lanes = p >= 0 && m - 1 >= p + 8;
    }
    if (lanes) {
        for (; i < 1 + p; ++i) {
            s0 = s0 + x[i] * a0[i];
            if (Pair) s1 = s1 + x[i] * a1[i];
        }
        __m128 u0 = _mm_set_ss(s0), u1 = _mm_setzero_ps(), w = _mm_set_ss(s1);
        for (; i + 8 <= m; i += 8) {
            const __m128 xl = _mm_loadu_ps(x + i), xh = _mm_loadu_ps(x + i + 4);
            u0 = _mm_add_ps(u0, _mm_mul_ps(xl, _mm_loadu_ps(a0 + i)));
            u1 = _mm_add_ps(u1, _mm_mul_ps(xh, _mm_loadu_ps(a0 + i + 4)));
            if (Pair) {
                w = _mm_add_ps(w, _mm_mul_ps(xl, _mm_loadu_ps(a1 + i)));
                w = _mm_add_ps(w, _mm_mul_ps(xh, _mm_loadu_ps(a1 + i + 4)));
            }
        }
        s0 = hsum(_mm_add_ps(u0, u1));
        if (Pair) s1 = hsum(w);
    }
    for (; i < m; ++i) {
        s0 = s0 + x[i] * a0[i];
        if (Pair) s1 = s1 + x[i] * a1[i];
    }
    yc[0] = yc[0] + alpha * s0;
    if (Pair) yc[1] = yc[1] + alpha * s1;
}

template <bool Peel>
void t_unit(qvr_int m, qvr_int n, float alpha, const float *a, qvr_int lda, const float *x, float *y) {
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) t_four<Peel>(m, a + j * lda, lda, x, 1, alpha, y + j, 1);
    if (n % 4 >= 2) {
        t_unit_narrow<Peel, true>(m, a + j * lda, lda, x, alpha, y + j);
        j += 2;
    }
    if (n % 2 == 1) t_unit_narrow<Peel, false>(m, a + j * lda, lda, x, alpha, y + j);
}

// Other strides: four-column passes as above, then single columns in scalar
// code with eight accumulators; the rows after the last full eight are added
// from the last to the first.
template <bool Peel>
void t_strided(qvr_int m, qvr_int n, float alpha, const float *a, qvr_int lda, const float *x, qvr_int incx,
               float *y, qvr_int incy) {
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) t_four<Peel>(m, a + j * lda, lda, x, incx, alpha, y + j * incy, incy);
    for (; j < n; ++j) {
        const float *aj = a + j * lda;
        float acc[8] = {x[0] * aj[0], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        const qvr_int steps = (m - 1) / 8;
        qvr_int i = 1;
        for (qvr_int s = 0; s < steps; ++s, i += 8)
            for (int q = 0; q < 8; ++q) acc[q] = acc[q] + x[(i + q) * incx] * aj[i + q];
        float s = acc[0];
        for (int q = 1; q < 8; ++q) s = s + acc[q];
        for (qvr_int r = m - 1; r >= i; --r) s = s + x[r * incx] * aj[r];
        y[j * incy] = y[j * incy] + alpha * s;
    }
}

template <bool Peel>
void gemv(const char *trans, const qvr_int *mp, const qvr_int *np, const float *alphap, const float *a,
          const qvr_int *ldap, const float *x, const qvr_int *incxp, const float *betap, float *y,
          const qvr_int *incyp) {
    const qvr_int m = *mp, n = *np;
    if (m <= 0 || n <= 0) return;
    const float alpha = *alphap, beta = *betap;
    if (alpha == 0.0f && beta == 1.0f) return;
    const bool nt = trans[0] == 'N' || trans[0] == 'n';
    const qvr_int lenx = nt ? n : m, leny = nt ? m : n;
    const qvr_int incx = *incxp, incy = *incyp, lda = *ldap;
    const qvr_int kx = incx < 0 ? (1 - lenx) * incx : 0;
    const qvr_int ky = incy < 0 ? (1 - leny) * incy : 0;
    beta_pass(y, leny, incy, ky, beta);
    if (alpha == 0.0f) return;
    if (nt) {
        if (incx == 1 && incy == 1)
            n_unit<Peel>(m, n, alpha, a, lda, x, y);
        else if (incy != 0)
            n_strided(m, n, alpha, a, lda, x + kx, incx, y + ky, incy);
        else
            n_y0<Peel>(m, n, alpha, a, lda, x + kx, incx, y);
    } else {
        if (incx == 1 && incy == 1)
            t_unit<Peel>(m, n, alpha, a, lda, x, y);
        else
            t_strided<Peel>(m, n, alpha, a, lda, x + kx, incx, y + ky, incy);
    }
}

}  // namespace sgemv_detail
}  // namespace QVR_PATH_NS
