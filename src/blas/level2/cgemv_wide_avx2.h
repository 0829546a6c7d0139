// Row steps and partial sums of the AVX2 single-complex GEMV (256-bit vectors
// of four complex elements), for the shared design of cgemv_wide_front.h.
// - Beta pass, incy = 1: eight elements per step, then one at a time.
//   incy = 0, leny >= 8: four running products from (y(1), 1, 1, 1), two
//   factors of beta each per eight elements, combined as (2 * 0) and (3 * 1),
//   then the second times the first; then the leny mod 8 factors left one at
//   a time (all of them when leny < 8). beta is u in every step.
// - "N", column pair: eight rows per step, one step of four if four remain,
//   then one at a time. Single column: four rows per step, then one at a time.
// - Dot products: one accumulator of four lanes from zero; a step of eight
//   rows adds rows 8s..8s+3, then 8s+4..8s+7 (lane = row mod 4); folded as
//   (l0 + l2) + (l1 + l3); the rows left (fewer than eight) added one at a
//   time to the folded sum. The single last column of the blocked form takes
//   steps of 32 rows instead, then, with four rows or more left, a new
//   accumulator (folded sum, 0, 0, 0) in steps of four rows, folded again,
//   then the rows left one at a time.
#pragma once
#include <immintrin.h>

#include "blas/level2/cgemv_wide_ops.h"

namespace QVR_PATH_NS {
namespace cgemv_wide {

struct avx2_kernels {
    static constexpr int row_align = 32;

    static __m256 ld(const float *p) { return _mm256_loadu_ps(p); }
    static void st(float *p, __m256 v) { _mm256_storeu_ps(p, v); }
    static __m256 swap(__m256 v) { return _mm256_permute_ps(v, 0xB1); }
    template <bool Conj> static __m256 maybe_conj(__m256 v) {
        if (!Conj) return v;
        const __m256 odd = _mm256_castsi256_ps(_mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull)));
        return _mm256_xor_ps(v, odd);
    }
    // u * v, u the same in every lane (ur, ui its parts broadcast).
    static __m256 mul_const_v(__m256 ur, __m256 ui, __m256 v) {
        return _mm256_fmaddsub_ps(ur, v, _mm256_mul_ps(ui, swap(v)));
    }
    // u * v, both varying.
    static __m256 mul_uv(__m256 u, __m256 v) {
        return _mm256_fmaddsub_ps(_mm256_moveldup_ps(u), v, _mm256_mul_ps(_mm256_movehdup_ps(u), swap(v)));
    }
    static cf fold4(__m256 acc) {
        alignas(32) float l[8];
        _mm256_store_ps(l, acc);
        return cadd(cadd(cload(l), cload(l + 4)), cadd(cload(l + 2), cload(l + 6)));
    }

    static void beta_unit(float *y, qvr_int len, cf beta, bool beta_zero) {
        const __m256 br = _mm256_set1_ps(beta.re), bi = _mm256_set1_ps(beta.im);
        qvr_int k = 0;
        for (; k + 8 <= len; k += 8) {
            if (beta_zero) {
                st(y + 2 * k, _mm256_setzero_ps());
                st(y + 2 * k + 8, _mm256_setzero_ps());
            } else {
                st(y + 2 * k, mul_const_v(br, bi, ld(y + 2 * k)));
                st(y + 2 * k + 8, mul_const_v(br, bi, ld(y + 2 * k + 8)));
            }
        }
        for (; k < len; ++k) cstore(y + 2 * k, beta_zero ? cf{0.0f, 0.0f} : cmul(beta, cload(y + 2 * k)));
    }

    static void beta_power(float *y0, qvr_int len, cf beta) {
        cf r = cload(y0);
        if (len >= 8) {
            cf p[4] = {r, {1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};
            for (qvr_int g = 0; g < len / 8; ++g)
                for (cf &v : p) v = cmul(beta, cmul(beta, v));
            r = cmul(cmul(p[3], p[1]), cmul(p[2], p[0]));
        }
        for (qvr_int k = 0; k < len % 8; ++k) r = cmul(beta, r);
        cstore(y0, r);
    }

    template <bool Contiguous>
    static void n_pair(qvr_int rows, const float *a0, const float *a1, cf t0, cf t1, float *y) {
        const __m256 r0 = _mm256_set1_ps(t0.re), i0 = _mm256_set1_ps(t0.im);
        const __m256 r1 = _mm256_set1_ps(t1.re), i1 = _mm256_set1_ps(t1.im);
        auto four = [&](qvr_int i) {
            const qvr_int o = 2 * i;
            const __m256 v = _mm256_add_ps(ld(y + o), mul_const_v(r0, i0, ld(a0 + o)));
            st(y + o, _mm256_add_ps(v, mul_const_v(r1, i1, ld(a1 + o))));
        };
        qvr_int i = 0;
        for (; i + 8 <= rows; i += 8) {
            four(i);
            four(i + 4);
        }
        if (i + 4 <= rows) {
            four(i);
            i += 4;
        }
        for (; i < rows; ++i)
            cstore(y + 2 * i, cadd(cadd(cload(y + 2 * i), cmul(t0, cload(a0 + 2 * i))), cmul(t1, cload(a1 + 2 * i))));
    }

    static void n_single(qvr_int rows, const float *a, cf t, float *y) {
        const __m256 r = _mm256_set1_ps(t.re), im = _mm256_set1_ps(t.im);
        qvr_int i = 0;
        for (; i + 4 <= rows; i += 4) st(y + 2 * i, _mm256_add_ps(ld(y + 2 * i), mul_const_v(r, im, ld(a + 2 * i))));
        for (; i < rows; ++i) cstore(y + 2 * i, cadd(cload(y + 2 * i), cmul(t, cload(a + 2 * i))));
    }

    template <bool Conj>
    static void t_pair(qvr_int rows, const float *a0, const float *a1, const float *x, cf &d0, cf &d1) {
        __m256 c0 = _mm256_setzero_ps(), c1 = c0;
        qvr_int i = 0;
        for (; i + 8 <= rows; i += 8) {
            const qvr_int o = 2 * i;
            const __m256 xa = ld(x + o), xb = ld(x + o + 8);
            c0 = _mm256_add_ps(_mm256_add_ps(c0, mul_uv(xa, maybe_conj<Conj>(ld(a0 + o)))),
                               mul_uv(xb, maybe_conj<Conj>(ld(a0 + o + 8))));
            c1 = _mm256_add_ps(_mm256_add_ps(c1, mul_uv(xa, maybe_conj<Conj>(ld(a1 + o)))),
                               mul_uv(xb, maybe_conj<Conj>(ld(a1 + o + 8))));
        }
        d0 = fold4(c0);
        d1 = fold4(c1);
        for (; i < rows; ++i) {
            const cf xi = cload(x + 2 * i);
            d0 = cadd(d0, cmul(xi, conj_if(cload(a0 + 2 * i), Conj)));
            d1 = cadd(d1, cmul(xi, conj_if(cload(a1 + 2 * i), Conj)));
        }
    }

    template <bool Conj, bool Blocked>
    static cf t_single(qvr_int rows, const float *a, const float *x) {
        __m256 c = _mm256_setzero_ps();
        auto add4 = [&](__m256 acc, qvr_int i) {
            return _mm256_add_ps(acc, mul_uv(ld(x + 2 * i), maybe_conj<Conj>(ld(a + 2 * i))));
        };
        qvr_int i = 0;
        cf d;
        if (!Blocked) {
            for (; i + 8 <= rows; i += 8) c = add4(add4(c, i), i + 4);
            d = fold4(c);
        } else {
            for (; i + 32 <= rows; i += 32)
                for (int h = 0; h < 32; h += 4) c = add4(c, i + h);
            d = fold4(c);
            if (i + 4 <= rows) {
                c = _mm256_setr_ps(d.re, d.im, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
                for (; i + 4 <= rows; i += 4) c = add4(c, i);
                d = fold4(c);
            }
        }
        for (; i < rows; ++i) d = cadd(d, cmul(cload(x + 2 * i), conj_if(cload(a + 2 * i), Conj)));
        return d;
    }
};

}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
