// Single-complex GEMV of the server-class AVX-512 path, y := alpha * op(A) * x
// + beta * y, self-contained: its vector kernels, its two work buffers in the
// frame (no allocation).
//
// Forms and orders (complex products u * v as in cgemv_wide_ops.h):
// - Beta pass unless beta is (1, 0): beta zero stores zeros, else y_k * beta
//   (y_k is u). incy = 0 gives y(0) * beta^leny through eight running products
//   (beta_power_lanes8, running product as u).
// - incx = incy = 1, the direct form, on the caller's arrays:
//   "N": column pairs, t = x_j * alpha (x is u); sixteen rows per step,
//   y <- (y + A(i, j) * t0) + A(i, j + 1) * t1 (A is u); the rows after the
//   last step of sixteen one at a time with t as u; an odd last column alone,
//   eight rows per step and a masked tail (A is u).
//   Transposed: per column an accumulator of eight lanes from zero, lane k
//   holding the rows congruent to k modulo 8 in row order (x is u, A or its
//   conjugate v); sixteen rows per step, the tail in masked chunks of eight;
//   folded by fold8; then y_j <- y_j + s_j * alpha (s_j is u).
// - Any other increments, the buffered form, through the shared blocked
//   front (gemv_blocked.h, areas 64-byte aligned): column blocks of 128
//   outside, row blocks of 1000 inside, both vectors copied. "N" as above
//   with t = alpha * x_j (alpha is u) and the pair tails in masked chunks;
//   transposed forms add alpha * s_{j,b} (alpha is u) once per row block, an
//   odd last column splitting its sums into the first and the second vector
//   of each step of sixteen (the tail going to the first), added lane by
//   lane before the fold.
#pragma once
#include <immintrin.h>

#include "blas/level2/cgemv_wide_ops.h"
#include "blas/level2/cgemv_wide_v512.h"
#include "blas/level2/cgemv_wide_driver.h"

namespace QVR_PATH_NS {
namespace cgemv_wide {
namespace server {

using namespace v512;

// "N", one column pair over rows [0, rows) of y.
template <bool MaskedTail>
inline void n_pair(qvr_int rows, const float *a0, const float *a1, cf t0, cf t1, float *y) {
    const __m512 tb0 = bcast(t0), ts0 = swap(tb0), tb1 = bcast(t1), ts1 = swap(tb1);
    qvr_int i = 0;
    for (; i + 16 <= rows; i += 16)
        for (int h = 0; h < 16; h += 8) {
            const qvr_int o = 2 * (i + h);
            __m512 v = _mm512_add_ps(ld(y + o), mul_u_const(ld(a0 + o), tb0, ts0));
            st(y + o, _mm512_add_ps(v, mul_u_const(ld(a1 + o), tb1, ts1)));
        }
    if (MaskedTail) {
        for (; i < rows; i += 8) {
            const __mmask16 k = first(rows - i < 8 ? rows - i : 8);
            const qvr_int o = 2 * i;
            __m512 v = _mm512_add_ps(ldm(y + o, k), mul_u_const(ldm(a0 + o, k), tb0, ts0));
            stm(y + o, k, _mm512_add_ps(v, mul_u_const(ldm(a1 + o, k), tb1, ts1)));
        }
    } else {
        for (; i < rows; ++i) {
            const cf v = cadd(cadd(cload(y + 2 * i), cmul(t0, cload(a0 + 2 * i))), cmul(t1, cload(a1 + 2 * i)));
            cstore(y + 2 * i, v);
        }
    }
}

// "N", a single column: eight rows per step, then one masked step.
inline void n_single(qvr_int rows, const float *a, cf t, float *y) {
    const __m512 tb = bcast(t), ts = swap(tb);
    qvr_int i = 0;
    for (; i + 8 <= rows; i += 8) st(y + 2 * i, _mm512_add_ps(ld(y + 2 * i), mul_u_const(ld(a + 2 * i), tb, ts)));
    if (i < rows) {
        const __mmask16 k = first(rows - i);
        stm(y + 2 * i, k, _mm512_add_ps(ldm(y + 2 * i, k), mul_u_const(ldm(a + 2 * i, k), tb, ts)));
    }
}

// Transposed: the dot products of two columns with x over [0, rows).
template <bool Conj>
inline void t_pair(qvr_int rows, const float *a0, const float *a1, const float *x, cf &s0, cf &s1) {
    __m512 c0 = _mm512_setzero_ps(), c1 = _mm512_setzero_ps();
    qvr_int i = 0;
    for (; i + 16 <= rows; i += 16) {
        const qvr_int o = 2 * i;
        const __m512 xa = ld(x + o), xb = ld(x + o + 16);
        c0 = _mm512_add_ps(_mm512_add_ps(c0, mul_uv(xa, maybe_conj<Conj>(ld(a0 + o)))),
                           mul_uv(xb, maybe_conj<Conj>(ld(a0 + o + 16))));
        c1 = _mm512_add_ps(_mm512_add_ps(c1, mul_uv(xa, maybe_conj<Conj>(ld(a1 + o)))),
                           mul_uv(xb, maybe_conj<Conj>(ld(a1 + o + 16))));
    }
    for (; i < rows; i += 8) {
        const __mmask16 k = first(rows - i < 8 ? rows - i : 8);
        const qvr_int o = 2 * i;
        const __m512 xa = ldm(x + o, k);
        c0 = _mm512_mask_add_ps(c0, k, c0, mul_uv(xa, maybe_conj<Conj>(ldm(a0 + o, k))));
        c1 = _mm512_mask_add_ps(c1, k, c1, mul_uv(xa, maybe_conj<Conj>(ldm(a1 + o, k))));
    }
    s0 = fold8(c0);
    s1 = fold8(c1);
}

// Transposed, a single column; Split: the second vector of each step of
// sixteen goes to a second accumulator, added lane by lane before the fold.
template <bool Conj, bool Split>
inline cf t_single(qvr_int rows, const float *a, const float *x) {
    __m512 p = _mm512_setzero_ps(), q = _mm512_setzero_ps();
    qvr_int i = 0;
    for (; i + 16 <= rows; i += 16) {
        const qvr_int o = 2 * i;
        p = _mm512_add_ps(p, mul_uv(ld(x + o), maybe_conj<Conj>(ld(a + o))));
        const __m512 second = mul_uv(ld(x + o + 16), maybe_conj<Conj>(ld(a + o + 16)));
        if (Split) q = _mm512_add_ps(q, second);
        else p = _mm512_add_ps(p, second);
    }
    for (; i < rows; i += 8) {
        const __mmask16 k = first(rows - i < 8 ? rows - i : 8);
        const qvr_int o = 2 * i;
        p = _mm512_mask_add_ps(p, k, p, mul_uv(ldm(x + o, k), maybe_conj<Conj>(ldm(a + o, k))));
    }
    if (Split) p = _mm512_add_ps(p, q);
    return fold8(p);
}

template <bool Conj>
inline void t_direct(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2) {
        cf s0, s1;
        t_pair<Conj>(m, a + 2 * j * lda, a + 2 * (j + 1) * lda, x, s0, s1);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(s0, alpha)));
        cstore(y + 2 * j + 2, cadd(cload(y + 2 * j + 2), cmul(s1, alpha)));
    }
    if (j < n) {
        const cf s = t_single<Conj, false>(m, a + 2 * j * lda, x);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(s, alpha)));
    }
}

// Blocked form, transposed: the kernel of the shared blocked front, on one
// block of rows by columns with x (rows) and y (columns) contiguous.
template <bool Conj>
inline void t_block(const qvr_int *rows, const qvr_int *cols, const float *palpha, const float *a, const qvr_int *plda,
                    const float *x, float *y) {
    const qvr_int mb = *rows, nb = *cols, lda = *plda;
    const cf alpha = cload(palpha);
    qvr_int j = 0;
    for (; j + 2 <= nb; j += 2) {
        cf s0, s1;
        t_pair<Conj>(mb, a + 2 * j * lda, a + 2 * (j + 1) * lda, x, s0, s1);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(alpha, s0)));
        cstore(y + 2 * j + 2, cadd(cload(y + 2 * j + 2), cmul(alpha, s1)));
    }
    if (j < nb) {
        const cf s = t_single<Conj, true>(mb, a + 2 * j * lda, x);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(alpha, s)));
    }
}

inline void n_direct(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2)
        n_pair<false>(m, a + 2 * j * lda, a + 2 * (j + 1) * lda, cmul(cload(x + 2 * j), alpha),
                      cmul(cload(x + 2 * j + 2), alpha), y);
    if (j < n) n_single(m, a + 2 * j * lda, cmul(cload(x + 2 * j), alpha), y);
}

// Blocked form, "N": the kernel of the shared blocked front.
inline void n_block(const qvr_int *rows, const qvr_int *cols, const float *palpha, const float *a, const qvr_int *plda,
                    const float *x, float *y) {
    const qvr_int mb = *rows, nb = *cols, lda = *plda;
    const cf alpha = cload(palpha);
    qvr_int j = 0;
    for (; j + 2 <= nb; j += 2)
        n_pair<true>(mb, a + 2 * j * lda, a + 2 * (j + 1) * lda, cmul(alpha, cload(x + 2 * j)),
                     cmul(alpha, cload(x + 2 * j + 2)), y);
    if (j < nb) n_single(mb, a + 2 * j * lda, cmul(alpha, cload(x + 2 * j)), y);
}

// cgemv_avx512's own design: beta, not y, is split on a strided y, and the
// beta power uses its own roles.
struct design {
    static constexpr bool beta_is_u = false;
    static constexpr int row_align = 64;
    static void beta_unit(float *y, qvr_int len, cf beta, bool beta_zero) {
        v512::beta_unit<false>(y, len, beta, beta_zero);
    }
    static void beta_power(float *y0, qvr_int len, cf beta) { beta_power_lanes8<false>(y0, len, beta); }
    static void direct_n(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
        n_direct(m, n, alpha, a, lda, x, y);
    }
    template <bool Conj>
    static void direct_t(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
        t_direct<Conj>(m, n, alpha, a, lda, x, y);
    }
    static constexpr gemv_blocked::kernel7<float> block_n = n_block;
    template <bool Conj>
    static constexpr gemv_blocked::kernel7<float> block_t = t_block<Conj>;
};

inline void gemv(const char *trans, const qvr_int *pm, const qvr_int *pn, const float *palpha, const float *a,
                 const qvr_int *plda, const float *x, const qvr_int *pincx, const float *pbeta, float *y,
                 const qvr_int *pincy) {
    drive<design>(trans, pm, pn, palpha, a, plda, x, pincx, pbeta, y, pincy);
}

}  // namespace server
}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
