// The complex double GEMV member of the avx2 path: its kernels are its own,
// on 256-bit vectors of two complex elements, and every complex product is
// fused in the split form of zgemv_wide.h. Our choice of split factors:
//   t = alpha * x_j             x_j split
//   a(i, j) * t                 t split (prepared once per column)
//   a(i, j) * x_i (dot)         x_i split (prepared once for both columns)
//   alpha * d (column sum)      alpha split
//   y * beta (beta pass)        y split
//
// Order of the sums:
// - op(A) = A: every y_i receives a(i, j) * t_j one column at a time in
//   increasing j, whatever the grouping (columns in pairs, rows by four,
//   two or one), so the direct call and the blocked scheme agree.
// - op(A) = A^T or A^H, columns in pairs: one accumulator of two complex
//   sums per column, rows by four as two vectors of two rows, so the sums
//   hold the even and the odd rows of the block; then even + odd, then the
//   rows left over (fewer than four) one at a time, then y_j += alpha * d.
// - An odd last column: two accumulators, the first taking rows 0, 1 and
//   the second rows 2, 3 of every step of four (direct call) or rows 0, 1,
//   4, 5 and 2, 3, 6, 7 of every step of eight (blocked scheme); the two
//   added, then their halves, then the rows left over one at a time.
// - The blocked scheme (either increment not 1) applies alpha once per row
//   block of 1000 rows.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "blas/level2/zgemv_wide.h"

namespace QVR_PATH_NS {
namespace zgemv_wide {
namespace avx2 {

inline __m256d ld2(const double* p) { return _mm256_loadu_pd(p); }
inline void st2(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
inline __m256d swap2(__m256d v) { return _mm256_permute_pd(v, 0x5); }
inline __m128d fold(__m256d v) { return _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1)); }

// A complex factor split once and broadcast to both complex positions.
struct split2 {
    __m256d r, i;
    explicit split2(__m128d u) : r(_mm256_broadcastsd_pd(u)), i(_mm256_broadcastsd_pd(_mm_unpackhi_pd(u, u))) {}
    __m256d times(__m256d v) const { return _mm256_fmaddsub_pd(r, v, _mm256_mul_pd(i, swap2(v))); }
};
// Two complex elements, each split, times two others.
inline __m256d mul_split2(__m256d ur, __m256d ui, __m256d v) {
    return _mm256_fmaddsub_pd(ur, v, _mm256_mul_pd(ui, swap2(v)));
}

// y := y * beta over leny elements from y0; y split.
inline void beta_pass(qvr_int leny, const double* beta_p, __m128d beta, double* y0, qvr_int incy) {
    if (is_zero(beta_p)) {
        const __m128d z = _mm_setzero_pd();
        if (incy == 1) {
            qvr_int k = 0;
            for (; k + 4 <= leny; k += 4) {
                st2(y0 + 2 * k, _mm256_setzero_pd());
                st2(y0 + 2 * k + 4, _mm256_setzero_pd());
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
        const __m256d b = _mm256_broadcast_pd(&beta), bs = swap2(b);
        qvr_int k = 0;
        for (; k + 4 <= leny; k += 4) {
            const __m256d v0 = ld2(y0 + 2 * k), v1 = ld2(y0 + 2 * k + 4);
            st2(y0 + 2 * k, _mm256_fmaddsub_pd(_mm256_movedup_pd(v0), b,
                                               _mm256_mul_pd(_mm256_permute_pd(v0, 0xF), bs)));
            st2(y0 + 2 * k + 4, _mm256_fmaddsub_pd(_mm256_movedup_pd(v1), b,
                                                   _mm256_mul_pd(_mm256_permute_pd(v1, 0xF), bs)));
        }
        for (; k < leny; ++k) st1(y0 + 2 * k, mul_split(ld1(y0 + 2 * k), beta));
    } else if (incy == 0) {
        __m128d v = ld1(y0);
        for (qvr_int k = 0; k < leny; ++k) v = mul_split(v, beta);
        st1(y0, v);
    } else {
        for (qvr_int k = 0; k < leny; ++k) {
            double* p = elem(y0, k, incy);
            st1(p, mul_split(ld1(p), beta));
        }
    }
}

// y(0 .. r-1) += A(0 .. r-1, 0 .. c-1) * (alpha * x), unit strides.
inline void kernel_n(qvr_int r, qvr_int c, __m128d alpha, const double* a, qvr_int lda, const double* x,
                     double* y) {
    qvr_int j = 0;
    for (; j + 2 <= c; j += 2) {
        const __m128d t0 = mul_split(ld1(x + 2 * j), alpha), t1 = mul_split(ld1(x + 2 * j + 2), alpha);
        const split2 p0(t0), p1(t1);
        const split1 q0(t0), q1(t1);
        const double* a0 = a + 2 * j * lda;
        const double* a1 = a0 + 2 * lda;
        qvr_int i = 0;
        for (; i + 4 <= r; i += 4) {
            __m256d v0 = ld2(y + 2 * i), v1 = ld2(y + 2 * i + 4);
            v0 = _mm256_add_pd(_mm256_add_pd(v0, p0.times(ld2(a0 + 2 * i))), p1.times(ld2(a1 + 2 * i)));
            v1 = _mm256_add_pd(_mm256_add_pd(v1, p0.times(ld2(a0 + 2 * i + 4))), p1.times(ld2(a1 + 2 * i + 4)));
            st2(y + 2 * i, v0);
            st2(y + 2 * i + 4, v1);
        }
        for (; i < r; ++i) {
            const __m128d v = _mm_add_pd(ld1(y + 2 * i), q0.times(ld1(a0 + 2 * i)));
            st1(y + 2 * i, _mm_add_pd(v, q1.times(ld1(a1 + 2 * i))));
        }
    }
    if (j < c) {
        const __m128d t = mul_split(ld1(x + 2 * j), alpha);
        const split2 p(t);
        const split1 q(t);
        const double* a0 = a + 2 * j * lda;
        qvr_int i = 0;
        for (; i + 2 <= r; i += 2) st2(y + 2 * i, _mm256_add_pd(ld2(y + 2 * i), p.times(ld2(a0 + 2 * i))));
        if (i < r) st1(y + 2 * i, _mm_add_pd(ld1(y + 2 * i), q.times(ld1(a0 + 2 * i))));
    }
}

// y(0 .. c-1) += alpha * op(A)(0 .. c-1, 0 .. r-1) * x, unit strides;
// Conj conjugates the loaded elements of A. Blocked selects the eight-row
// steps of an odd last column.
template <bool Conj, bool Blocked>
inline void kernel_t(qvr_int r, qvr_int c, __m128d alpha, const double* a, qvr_int lda, const double* x,
                     double* y) {
    const __m256d cm2 = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
    const __m128d cm1 = _mm_setr_pd(0.0, -0.0);
    auto la2 = [&](const double* p) { return Conj ? _mm256_xor_pd(ld2(p), cm2) : ld2(p); };
    auto la1 = [&](const double* p) { return Conj ? _mm_xor_pd(ld1(p), cm1) : ld1(p); };
    const split1 al(alpha);
    qvr_int j = 0;
    for (; j + 2 <= c; j += 2) {
        const double* a0 = a + 2 * j * lda;
        const double* a1 = a0 + 2 * lda;
        __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
        qvr_int i = 0;
        for (; i + 4 <= r; i += 4) {
            const __m256d xa = ld2(x + 2 * i), xb = ld2(x + 2 * i + 4);
            const __m256d xar = _mm256_movedup_pd(xa), xai = _mm256_permute_pd(xa, 0xF);
            const __m256d xbr = _mm256_movedup_pd(xb), xbi = _mm256_permute_pd(xb, 0xF);
            s0 = _mm256_add_pd(s0, mul_split2(xar, xai, la2(a0 + 2 * i)));
            s1 = _mm256_add_pd(s1, mul_split2(xar, xai, la2(a1 + 2 * i)));
            s0 = _mm256_add_pd(s0, mul_split2(xbr, xbi, la2(a0 + 2 * i + 4)));
            s1 = _mm256_add_pd(s1, mul_split2(xbr, xbi, la2(a1 + 2 * i + 4)));
        }
        __m128d d0 = fold(s0), d1 = fold(s1);
        for (; i < r; ++i) {
            const split1 xs(ld1(x + 2 * i));
            d0 = _mm_add_pd(d0, xs.times(la1(a0 + 2 * i)));
            d1 = _mm_add_pd(d1, xs.times(la1(a1 + 2 * i)));
        }
        st1(y + 2 * j, _mm_add_pd(ld1(y + 2 * j), al.times(d0)));
        st1(y + 2 * j + 2, _mm_add_pd(ld1(y + 2 * j + 2), al.times(d1)));
    }
    if (j < c) {
        const double* a0 = a + 2 * j * lda;
        __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
        auto prod = [&](qvr_int i) {
            const __m256d xv = ld2(x + 2 * i);
            return mul_split2(_mm256_movedup_pd(xv), _mm256_permute_pd(xv, 0xF), la2(a0 + 2 * i));
        };
        qvr_int i = 0;
        if (Blocked) {
            for (; i + 8 <= r; i += 8) {
                s0 = _mm256_add_pd(_mm256_add_pd(s0, prod(i)), prod(i + 4));
                s1 = _mm256_add_pd(_mm256_add_pd(s1, prod(i + 2)), prod(i + 6));
            }
        } else {
            for (; i + 4 <= r; i += 4) {
                s0 = _mm256_add_pd(s0, prod(i));
                s1 = _mm256_add_pd(s1, prod(i + 2));
            }
        }
        __m128d d = fold(_mm256_add_pd(s0, s1));
        for (; i < r; ++i) d = _mm_add_pd(d, split1(ld1(x + 2 * i)).times(la1(a0 + 2 * i)));
        st1(y + 2 * j, _mm_add_pd(ld1(y + 2 * j), al.times(d)));
    }
}

template <bool Blocked> struct kernels {
    static void run(qvr::trans_kind op, qvr_int r, qvr_int c, __m128d alpha, const double* a, qvr_int lda,
                    const double* x, double* y) {
        if (op == qvr::trans_none)
            kernel_n(r, c, alpha, a, lda, x, y);
        else if (op == qvr::trans_transpose)
            kernel_t<false, Blocked>(r, c, alpha, a, lda, x, y);
        else
            kernel_t<true, Blocked>(r, c, alpha, a, lda, x, y);
    }
};

inline void gemv(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                 const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                 const qvr_int* incy) {
    call c;
    if (!front(c, trans, m, n, alpha, a, lda, x, incx, beta, y, incy, beta_pass)) return;
    if (c.incx == 1 && c.incy == 1)
        kernels<false>::run(c.op, c.m, c.n, c.alpha, c.a, c.lda, c.x0, c.y0);
    else
        blocked<kernels<true>, 32>(c.op, c.m, c.n, c.alpha_p, c.a, c.lda, c.x, c.incx, c.y, c.incy);
}

}  // namespace avx2
}  // namespace zgemv_wide
}  // namespace QVR_PATH_NS
