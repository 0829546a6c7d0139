// Row steps and partial sums of the many-core AVX-512 single-complex GEMV
// (512-bit vectors of eight complex elements, Foundation instructions only),
// for the shared design of cgemv_wide_front.h.
// - Beta pass, incy = 1: sixteen elements per step, then masked chunks of
//   eight. incy = 0: beta_power_lanes8 with beta as u.
// - "N", column pair: sixteen rows per step; the remaining rows one at a time
//   (contiguous form) or in masked chunks of eight (blocked form). Single
//   column: sixteen rows per step, then masked chunks of eight.
// - Dot products, every column and form: accumulators P and Q of eight lanes
//   from zero; row 16s + k goes to lane k of P, row 16s + 8 + k to lane k of Q;
//   the remaining rows in masked chunks of eight into P (lane = position in
//   the chunk); then P + Q lane by lane, folded by fold8.
#pragma once
#include <immintrin.h>

#include "blas/level2/cgemv_wide_ops.h"
#include "blas/level2/cgemv_wide_v512.h"

namespace QVR_PATH_NS {
namespace cgemv_wide {

struct manycore_kernels {
    static constexpr int row_align = 64;

    static void beta_unit(float *y, qvr_int len, cf beta, bool beta_zero) {
        v512::beta_unit<true>(y, len, beta, beta_zero);
    }
    static void beta_power(float *y0, qvr_int len, cf beta) { beta_power_lanes8<true>(y0, len, beta); }

    template <bool Contiguous>
    static void n_pair(qvr_int rows, const float *a0, const float *a1, cf t0, cf t1, float *y) {
        using namespace v512;
        const __m512 r0 = _mm512_set1_ps(t0.re), i0 = _mm512_set1_ps(t0.im);
        const __m512 r1 = _mm512_set1_ps(t1.re), i1 = _mm512_set1_ps(t1.im);
        qvr_int i = 0;
        for (; i + 16 <= rows; i += 16)
            for (int h = 0; h < 16; h += 8) {
                const qvr_int o = 2 * (i + h);
                __m512 v = _mm512_add_ps(ld(y + o), mul_const_v(r0, i0, ld(a0 + o)));
                st(y + o, _mm512_add_ps(v, mul_const_v(r1, i1, ld(a1 + o))));
            }
        if (Contiguous) {
            for (; i < rows; ++i)
                cstore(y + 2 * i,
                       cadd(cadd(cload(y + 2 * i), cmul(t0, cload(a0 + 2 * i))), cmul(t1, cload(a1 + 2 * i))));
        } else {
            for (; i < rows; i += 8) {
                const __mmask16 k = first(rows - i < 8 ? rows - i : 8);
                const qvr_int o = 2 * i;
                __m512 v = _mm512_add_ps(ldm(y + o, k), mul_const_v(r0, i0, ldm(a0 + o, k)));
                stm(y + o, k, _mm512_add_ps(v, mul_const_v(r1, i1, ldm(a1 + o, k))));
            }
        }
    }

    static void n_single(qvr_int rows, const float *a, cf t, float *y) {
        using namespace v512;
        const __m512 r = _mm512_set1_ps(t.re), im = _mm512_set1_ps(t.im);
        qvr_int i = 0;
        for (; i + 16 <= rows; i += 16)
            for (int h = 0; h < 16; h += 8) {
                const qvr_int o = 2 * (i + h);
                st(y + o, _mm512_add_ps(ld(y + o), mul_const_v(r, im, ld(a + o))));
            }
        for (; i < rows; i += 8) {
            const __mmask16 k = first(rows - i < 8 ? rows - i : 8);
            const qvr_int o = 2 * i;
            stm(y + o, k, _mm512_add_ps(ldm(y + o, k), mul_const_v(r, im, ldm(a + o, k))));
        }
    }

    template <bool Conj>
    static void t_pair(qvr_int rows, const float *a0, const float *a1, const float *x, cf &d0, cf &d1) {
        using namespace v512;
        __m512 p0 = _mm512_setzero_ps(), q0 = p0, p1 = p0, q1 = p0;
        qvr_int i = 0;
        for (; i + 16 <= rows; i += 16) {
            const qvr_int o = 2 * i;
            const __m512 xa = ld(x + o), xb = ld(x + o + 16);
            p0 = _mm512_add_ps(p0, mul_uv(xa, maybe_conj<Conj>(ld(a0 + o))));
            q0 = _mm512_add_ps(q0, mul_uv(xb, maybe_conj<Conj>(ld(a0 + o + 16))));
            p1 = _mm512_add_ps(p1, mul_uv(xa, maybe_conj<Conj>(ld(a1 + o))));
            q1 = _mm512_add_ps(q1, mul_uv(xb, maybe_conj<Conj>(ld(a1 + o + 16))));
        }
        for (; i < rows; i += 8) {
            const __mmask16 k = first(rows - i < 8 ? rows - i : 8);
            const qvr_int o = 2 * i;
            const __m512 xa = ldm(x + o, k);
            p0 = _mm512_mask_add_ps(p0, k, p0, mul_uv(xa, maybe_conj<Conj>(ldm(a0 + o, k))));
            p1 = _mm512_mask_add_ps(p1, k, p1, mul_uv(xa, maybe_conj<Conj>(ldm(a1 + o, k))));
        }
        d0 = fold8(_mm512_add_ps(p0, q0));
        d1 = fold8(_mm512_add_ps(p1, q1));
    }

    template <bool Conj, bool Blocked>
    static cf t_single(qvr_int rows, const float *a, const float *x) {
        using namespace v512;
        __m512 p = _mm512_setzero_ps(), q = p;
        qvr_int i = 0;
        for (; i + 16 <= rows; i += 16) {
            const qvr_int o = 2 * i;
            p = _mm512_add_ps(p, mul_uv(ld(x + o), maybe_conj<Conj>(ld(a + o))));
            q = _mm512_add_ps(q, mul_uv(ld(x + o + 16), maybe_conj<Conj>(ld(a + o + 16))));
        }
        for (; i < rows; i += 8) {
            const __mmask16 k = first(rows - i < 8 ? rows - i : 8);
            const qvr_int o = 2 * i;
            p = _mm512_mask_add_ps(p, k, p, mul_uv(ldm(x + o, k), maybe_conj<Conj>(ldm(a + o, k))));
        }
        return fold8(_mm512_add_ps(p, q));
    }
};

}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
