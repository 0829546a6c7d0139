// The complex double GEMV members of the two AVX-512 paths (Many selects the
// many-core member), on 512-bit vectors of four complex elements with
// AVX-512 Foundation instructions only. Every complex product is fused in
// the split form of zgemv_wide.h, split factors:
//   t = alpha * x_j               x_j split
//   a(i, j) * t                   a(i, j) split
//   x_i * a(i, j) (dot)           x_i split (a conjugated first for A^H)
//   alpha * S, blocked scheme     S split
//   alpha * S, direct call        alpha split
//   y * beta (beta pass)          y split; with incy = 0 see beta_pass
//
// Order of the sums:
// - op(A) = A: every y_i receives a(i, j) * t_j one column at a time in
//   increasing j, whatever the grouping, so the direct call and the blocked
//   scheme agree bit for bit.
// - op(A) = A^T or A^H, avx512 member: one accumulator per column whose lane
//   k gathers, in row order, the rows whose offset from the block start is
//   k mod 4 (full steps of eight rows, P := (P + rows 0-3) + rows 4-7, then
//   masked steps of four); reduced as (lane 0 + lane 2) + (lane 1 + lane 3).
//   The exception is an odd last column on the direct call: steps of eight
//   rows, the reduction, then the m mod 8 rows left over one at a time.
// - avx512m member: two accumulators per column, the first taking rows 0-3
//   and the second rows 4-7 of every step of eight (sixteen for an odd last
//   column in the blocked scheme, rows 0-3 and 8-11 into the first); the
//   rows left over go in masked steps of four into the first accumulator
//   (blocked scheme) or, on the direct call, one at a time into a sum of
//   their own that is added after the reduction h(first + second).
// - The blocked scheme (either increment not 1) applies alpha once per row
//   block of 1000 rows, the direct call once to the whole sum.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "blas/level2/zgemv_wide.h"

namespace QVR_PATH_NS {
namespace zgemv_wide {
namespace wide512 {

inline __m512d ld4(const double* p) { return _mm512_loadu_pd(p); }
inline void st4(double* p, __m512d v) { _mm512_storeu_pd(p, v); }
// The masked forms with every lane enabled: the compiler's plain forms start
// from an undefined register and warn about it where they are inlined.
constexpr __mmask8 all8 = 0xFF;
inline __m512d swap4(__m512d v) { return _mm512_mask_permute_pd(v, all8, v, 0x55); }
inline __m512d dup_re4(__m512d v) { return _mm512_mask_movedup_pd(v, all8, v); }
inline __m512d dup_im4(__m512d v) { return _mm512_mask_permute_pd(v, all8, v, 0xFF); }
inline __m512d bcast4(__m128d t) {
    const __m512 z = _mm512_setzero_ps();
    return _mm512_castps_pd(_mm512_mask_broadcast_f32x4(z, static_cast<__mmask16>(0xFFFF), _mm_castpd_ps(t)));
}
inline __m512d conj4(__m512d v) {
    return _mm512_castsi512_pd(
        _mm512_xor_epi64(_mm512_castpd_si512(v), _mm512_castpd_si512(bcast4(_mm_setr_pd(0.0, -0.0)))));
}
inline __m128d conj1(__m128d v) { return _mm_xor_pd(v, _mm_setr_pd(0.0, -0.0)); }

// Four complex u, each split, times four v.
inline __m512d mul_split4(__m512d u, __m512d v) {
    return _mm512_fmaddsub_pd(dup_re4(u), v, _mm512_mul_pd(dup_im4(u), swap4(v)));
}
// Four complex u, each split, times one broadcast v (vs = v swapped).
inline __m512d mul_split4b(__m512d u, __m512d v, __m512d vs) {
    return _mm512_fmaddsub_pd(dup_re4(u), v, _mm512_mul_pd(dup_im4(u), vs));
}

// Double lanes of the first `rem` complex elements of a step of four.
inline __mmask8 step_mask(qvr_int rem) {
    return rem >= 4 ? static_cast<__mmask8>(0xFF) : static_cast<__mmask8>((1u << (2 * rem)) - 1u);
}

// (lane 0 + lane 2) + (lane 1 + lane 3).
inline __m128d h(__m512d v) {
    const __m256d s = _mm256_add_pd(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), all8, v, 0),
                                   _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), all8, v, 1));
    return _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
}

// beta to the power 8 per group of eight: four equal lanes from 1 + 0i, each
// multiplied by beta twice per group (lane split), then
// (lane 0 * lane 2) * (lane 1 * lane 3).
inline __m128d beta_groups(qvr_int groups, __m128d beta) {
    __m128d lane = _mm_setr_pd(1.0, 0.0);
    for (qvr_int g = 0; g < groups; ++g) lane = mul_split(mul_split(lane, beta), beta);
    const __m128d q = mul_split(lane, lane);
    return mul_split(q, q);
}

// The beta pass. With incy = 0 the one element is multiplied by beta leny
// times: the avx512 member first by the power of each whole group of eight
// (y split) and then by the leny mod 8 trailing factors (y split); the
// avx512m member first by the trailing factors and then by the power (beta
// and the power split).
template <bool Many>
inline void beta_pass(qvr_int leny, const double* beta_p, __m128d beta, double* y0, qvr_int incy) {
    if (is_zero(beta_p)) {
        const __m128d z = _mm_setzero_pd();
        if (incy == 1) {
            qvr_int k = 0;
            for (; k + 8 <= leny; k += 8) {
                st4(y0 + 2 * k, _mm512_setzero_pd());
                st4(y0 + 2 * k + 8, _mm512_setzero_pd());
            }
            for (; k < leny; ++k) st1(y0 + 2 * k, z);
        } else if (incy == 0) {
            st1(y0, z);
        } else {
            for (qvr_int k = 0; k < leny; ++k) st1(elem(y0, k, incy), z);
        }
        return;
    }
    if (incy == 1) {
        const __m512d b = bcast4(beta), bs = swap4(b);
        qvr_int k = 0;
        for (; k + 8 <= leny; k += 8) {
            st4(y0 + 2 * k, mul_split4b(ld4(y0 + 2 * k), b, bs));
            st4(y0 + 2 * k + 8, mul_split4b(ld4(y0 + 2 * k + 8), b, bs));
        }
        for (; k < leny; ++k) st1(y0 + 2 * k, mul_split(ld1(y0 + 2 * k), beta));
    } else if (incy == 0) {
        __m128d v = ld1(y0);
        const qvr_int groups = leny / 8, rest = leny % 8;
        if (Many) {
            for (qvr_int k = 0; k < rest; ++k) v = mul_split(beta, v);
            if (groups > 0) v = mul_split(beta_groups(groups, beta), v);
        } else {
            if (groups > 0) v = mul_split(v, beta_groups(groups, beta));
            for (qvr_int k = 0; k < rest; ++k) v = mul_split(v, beta);
        }
        st1(y0, v);
    } else {
        for (qvr_int k = 0; k < leny; ++k) {
            double* p = elem(y0, k, incy);
            st1(p, mul_split(ld1(p), beta));
        }
    }
}

// y(0 .. r-1) += A(0 .. r-1, 0 .. c-1) * (alpha * x), unit strides. Blocked
// takes the rows left over by the column pairs in masked steps. An odd last
// column goes by four rows (avx512) or eight (avx512m).
template <bool Blocked, bool Many>
inline void kernel_n(qvr_int r, qvr_int c, __m128d alpha, const double* a, qvr_int lda, const double* x,
                     double* y) {
    qvr_int j = 0;
    for (; j + 2 <= c; j += 2) {
        const __m128d t1 = mul_split(ld1(x + 2 * j), alpha), t2 = mul_split(ld1(x + 2 * j + 2), alpha);
        const __m512d v1 = bcast4(t1), s1 = swap4(v1), v2 = bcast4(t2), s2 = swap4(v2);
        const double* a0 = a + 2 * j * lda;
        const double* a1 = a0 + 2 * lda;
        qvr_int i = 0;
        for (; i + 8 <= r; i += 8) {
            __m512d y0 = ld4(y + 2 * i), y1 = ld4(y + 2 * i + 8);
            y0 = _mm512_add_pd(_mm512_add_pd(y0, mul_split4b(ld4(a0 + 2 * i), v1, s1)),
                               mul_split4b(ld4(a1 + 2 * i), v2, s2));
            y1 = _mm512_add_pd(_mm512_add_pd(y1, mul_split4b(ld4(a0 + 2 * i + 8), v1, s1)),
                               mul_split4b(ld4(a1 + 2 * i + 8), v2, s2));
            st4(y + 2 * i, y0);
            st4(y + 2 * i + 8, y1);
        }
        if (Blocked) {
            for (; i < r; i += 4) {
                const __mmask8 k = step_mask(r - i);
                __m512d v = _mm512_maskz_loadu_pd(k, y + 2 * i);
                v = _mm512_add_pd(v, mul_split4b(_mm512_maskz_loadu_pd(k, a0 + 2 * i), v1, s1));
                v = _mm512_add_pd(v, mul_split4b(_mm512_maskz_loadu_pd(k, a1 + 2 * i), v2, s2));
                _mm512_mask_storeu_pd(y + 2 * i, k, v);
            }
        } else {
            for (; i < r; ++i) {
                const __m128d v = _mm_add_pd(ld1(y + 2 * i), mul_split(ld1(a0 + 2 * i), t1));
                st1(y + 2 * i, _mm_add_pd(v, mul_split(ld1(a1 + 2 * i), t2)));
            }
        }
    }
    if (j < c) {
        const __m128d t = mul_split(ld1(x + 2 * j), alpha);
        const __m512d v = bcast4(t), s = swap4(v);
        const double* a0 = a + 2 * j * lda;
        qvr_int i = 0;
        if (Many) {
            for (; i + 8 <= r; i += 8) {
                st4(y + 2 * i, _mm512_add_pd(ld4(y + 2 * i), mul_split4b(ld4(a0 + 2 * i), v, s)));
                st4(y + 2 * i + 8, _mm512_add_pd(ld4(y + 2 * i + 8), mul_split4b(ld4(a0 + 2 * i + 8), v, s)));
            }
        } else {
            for (; i + 4 <= r; i += 4)
                st4(y + 2 * i, _mm512_add_pd(ld4(y + 2 * i), mul_split4b(ld4(a0 + 2 * i), v, s)));
        }
        for (; i < r; ++i) st1(y + 2 * i, _mm_add_pd(ld1(y + 2 * i), mul_split(ld1(a0 + 2 * i), t)));
    }
}

template <bool Conj> struct acols {
    static __m512d v(const double* p) { return Conj ? conj4(ld4(p)) : ld4(p); }
    static __m512d vm(__mmask8 k, const double* p) {
        const __m512d a = _mm512_maskz_loadu_pd(k, p);
        return Conj ? conj4(a) : a;
    }
    static __m128d e(const double* p) { return Conj ? conj1(ld1(p)) : ld1(p); }
};

// The scaled sum into y_j: S split in the blocked scheme, alpha on the
// direct call.
template <bool Blocked> inline void add_scaled(double* yj, __m128d alpha, __m128d s) {
    st1(yj, _mm_add_pd(ld1(yj), Blocked ? mul_split(s, alpha) : mul_split(alpha, s)));
}

// y(0 .. c-1) += alpha * op(A)(0 .. c-1, 0 .. r-1) * x, unit strides, avx512.
template <bool Conj, bool Blocked>
inline void kernel_t_one(qvr_int r, qvr_int c, __m128d alpha, const double* a, qvr_int lda, const double* x,
                         double* y) {
    using A = acols<Conj>;
    qvr_int j = 0;
    for (; j + 2 <= c; j += 2) {
        const double* a0 = a + 2 * j * lda;
        const double* a1 = a0 + 2 * lda;
        __m512d p = _mm512_setzero_pd(), q = _mm512_setzero_pd();
        qvr_int i = 0;
        for (; i + 8 <= r; i += 8) {
            const __m512d xa = ld4(x + 2 * i), xb = ld4(x + 2 * i + 8);
            p = _mm512_add_pd(_mm512_add_pd(p, mul_split4(xa, A::v(a0 + 2 * i))), mul_split4(xb, A::v(a0 + 2 * i + 8)));
            q = _mm512_add_pd(_mm512_add_pd(q, mul_split4(xa, A::v(a1 + 2 * i))), mul_split4(xb, A::v(a1 + 2 * i + 8)));
        }
        for (; i < r; i += 4) {
            const __mmask8 k = step_mask(r - i);
            const __m512d xm = _mm512_maskz_loadu_pd(k, x + 2 * i);
            p = _mm512_mask_add_pd(p, k, p, mul_split4(xm, A::vm(k, a0 + 2 * i)));
            q = _mm512_mask_add_pd(q, k, q, mul_split4(xm, A::vm(k, a1 + 2 * i)));
        }
        add_scaled<Blocked>(y + 2 * j, alpha, h(p));
        add_scaled<Blocked>(y + 2 * j + 2, alpha, h(q));
    }
    if (j < c) {
        const double* a0 = a + 2 * j * lda;
        auto prod = [&](qvr_int i) { return mul_split4(ld4(x + 2 * i), A::v(a0 + 2 * i)); };
        __m512d s = _mm512_setzero_pd();
        qvr_int i = 0;
        if (Blocked) {
            for (; i + 32 <= r; i += 32)
                for (int g = 0; g < 8; ++g) s = _mm512_add_pd(s, prod(i + 4 * g));
            for (; i < r; i += 4) {
                const __mmask8 k = step_mask(r - i);
                s = _mm512_mask_add_pd(s, k, s, mul_split4(_mm512_maskz_loadu_pd(k, x + 2 * i), A::vm(k, a0 + 2 * i)));
            }
            add_scaled<true>(y + 2 * j, alpha, h(s));
        } else {
            for (; i + 8 <= r; i += 8) s = _mm512_add_pd(_mm512_add_pd(s, prod(i)), prod(i + 4));
            __m128d d = h(s);
            for (; i < r; ++i) d = _mm_add_pd(d, mul_split(ld1(x + 2 * i), A::e(a0 + 2 * i)));
            add_scaled<false>(y + 2 * j, alpha, d);
        }
    }
}

// The same for avx512m: two accumulators per column.
template <bool Conj, bool Blocked>
inline void kernel_t_many(qvr_int r, qvr_int c, __m128d alpha, const double* a, qvr_int lda, const double* x,
                          double* y) {
    using A = acols<Conj>;
    qvr_int j = 0;
    for (; j + 2 <= c; j += 2) {
        const double* a0 = a + 2 * j * lda;
        const double* a1 = a0 + 2 * lda;
        __m512d p0 = _mm512_setzero_pd(), p1 = p0, q0 = p0, q1 = p0;
        qvr_int i = 0;
        for (; i + 8 <= r; i += 8) {
            const __m512d xa = ld4(x + 2 * i), xb = ld4(x + 2 * i + 8);
            p0 = _mm512_add_pd(p0, mul_split4(xa, A::v(a0 + 2 * i)));
            p1 = _mm512_add_pd(p1, mul_split4(xb, A::v(a0 + 2 * i + 8)));
            q0 = _mm512_add_pd(q0, mul_split4(xa, A::v(a1 + 2 * i)));
            q1 = _mm512_add_pd(q1, mul_split4(xb, A::v(a1 + 2 * i + 8)));
        }
        if (Blocked) {
            for (; i < r; i += 4) {
                const __mmask8 k = step_mask(r - i);
                const __m512d xm = _mm512_maskz_loadu_pd(k, x + 2 * i);
                p0 = _mm512_mask_add_pd(p0, k, p0, mul_split4(xm, A::vm(k, a0 + 2 * i)));
                q0 = _mm512_mask_add_pd(q0, k, q0, mul_split4(xm, A::vm(k, a1 + 2 * i)));
            }
            add_scaled<true>(y + 2 * j, alpha, h(_mm512_add_pd(p0, p1)));
            add_scaled<true>(y + 2 * j + 2, alpha, h(_mm512_add_pd(q0, q1)));
        } else {
            __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
            for (; i < r; ++i) {
                const __m128d xi = ld1(x + 2 * i);
                s0 = _mm_add_pd(s0, mul_split(xi, A::e(a0 + 2 * i)));
                s1 = _mm_add_pd(s1, mul_split(xi, A::e(a1 + 2 * i)));
            }
            add_scaled<false>(y + 2 * j, alpha, _mm_add_pd(h(_mm512_add_pd(p0, p1)), s0));
            add_scaled<false>(y + 2 * j + 2, alpha, _mm_add_pd(h(_mm512_add_pd(q0, q1)), s1));
        }
    }
    if (j < c) {
        const double* a0 = a + 2 * j * lda;
        auto prod = [&](qvr_int i) { return mul_split4(ld4(x + 2 * i), A::v(a0 + 2 * i)); };
        __m512d r0 = _mm512_setzero_pd(), r1 = r0;
        qvr_int i = 0;
        if (Blocked) {
            for (; i + 16 <= r; i += 16) {
                r0 = _mm512_add_pd(r0, prod(i));
                r1 = _mm512_add_pd(r1, prod(i + 4));
                r0 = _mm512_add_pd(r0, prod(i + 8));
                r1 = _mm512_add_pd(r1, prod(i + 12));
            }
            for (; i < r; i += 4) {
                const __mmask8 k = step_mask(r - i);
                r0 = _mm512_mask_add_pd(r0, k, r0, mul_split4(_mm512_maskz_loadu_pd(k, x + 2 * i), A::vm(k, a0 + 2 * i)));
            }
            add_scaled<true>(y + 2 * j, alpha, h(_mm512_add_pd(r0, r1)));
        } else {
            for (; i + 8 <= r; i += 8) {
                r0 = _mm512_add_pd(r0, prod(i));
                r1 = _mm512_add_pd(r1, prod(i + 4));
            }
            __m128d s = _mm_setzero_pd();
            for (; i < r; ++i) s = _mm_add_pd(s, mul_split(ld1(x + 2 * i), A::e(a0 + 2 * i)));
            add_scaled<false>(y + 2 * j, alpha, _mm_add_pd(h(_mm512_add_pd(r0, r1)), s));
        }
    }
}

template <bool Many, bool Blocked> struct kernels {
    static void run(qvr::trans_kind op, qvr_int r, qvr_int c, __m128d alpha, const double* a, qvr_int lda,
                    const double* x, double* y) {
        if (op == qvr::trans_none)
            kernel_n<Blocked, Many>(r, c, alpha, a, lda, x, y);
        else if (Many)
            op == qvr::trans_transpose ? kernel_t_many<false, Blocked>(r, c, alpha, a, lda, x, y)
                                       : kernel_t_many<true, Blocked>(r, c, alpha, a, lda, x, y);
        else
            op == qvr::trans_transpose ? kernel_t_one<false, Blocked>(r, c, alpha, a, lda, x, y)
                                       : kernel_t_one<true, Blocked>(r, c, alpha, a, lda, x, y);
    }
};

template <bool Many>
inline void gemv(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                 const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                 const qvr_int* incy) {
    call c;
    if (!front(c, trans, m, n, alpha, a, lda, x, incx, beta, y, incy, beta_pass<Many>)) return;
    if (c.incx == 1 && c.incy == 1)
        kernels<Many, false>::run(c.op, c.m, c.n, c.alpha, c.a, c.lda, c.x0, c.y0);
    else
        blocked<kernels<Many, true>, 64>(c.op, c.m, c.n, c.alpha_p, c.a, c.lda, c.x, c.incx, c.y, c.incy);
}

}  // namespace wide512
}  // namespace zgemv_wide
}  // namespace QVR_PATH_NS
