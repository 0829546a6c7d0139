// Bodies of the narrow and fixed-shape real GEMM kernels (gemm_narrow.h), one
// template per algorithm, compiled per path in the path's namespace.
//
// Every kernel here fixes the value of each element of C, not only how fast it
// comes: an element's sequence of rounded operations depends only on its own
// row of op(A), its column of B, the scalars and the old C element, never on
// m, the block that holds the row, the alignment or the path. The loops below
// only decide how many elements run side by side.
//
// Two-column kernel (nn): the inner dimension is walked outermost in passes of
// four indices, then one of two (bit 1 of k), then one of one (bit 0); each
// pass sweeps all rows in blocks of 32, 16, 8, 4, 2 and 1 rows. The first pass
// starts each element from beta * C (or +0 for beta zero, C not read); later
// passes load it back. Each index adds fma(A(i, l), alpha * B(l, j), c).
//
// Transposed-A kernel (tn): dot products of contiguous columns in vectors of L
// lanes (8 double, 16 single); lane p sums the indices congruent to p mod L in
// increasing order, one fma each, from +0; the last k mod L indices are taken
// by a masked fma that leaves the other lanes exactly as they were (a -0 in a
// lane stays -0). The lanes are then reduced by a fixed tree (traits below).
//
// Fixed 6 by 6 kernel: see fixed_small below for the two associations.
#pragma once
#include <cstdint>
#include <immintrin.h>
#include <type_traits>
#include "blas/simd/vec.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l3narrow {

// The block and step helpers are inlined into their loops, so that the
// broadcasts and accumulators stay in registers across blocks.
#define QVR_NARROW_INLINE inline __attribute__((always_inline))

#if defined(__AVX512F__)
// The compiler's own intrinsic headers build some results (the 256- and
// 128-bit views of a 512-bit register among them) from a deliberately
// undefined register and warn about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// ---------------------------------------------------------------------------
// Two-column kernel, double precision.

// Keeps v in a register from here on: the compiler would otherwise fold the
// load of an A vector into both columns' multiply-adds and read A twice, which
// makes the loads, not the multiply-adds, the limit. (Nothing to do where the
// AVX-512 types are emulated in software.)
template <class Vt> QVR_NARROW_INLINE void in_register(Vt& v) {
#if !defined(SIMDE_ENABLE_NATIVE_ALIASES)
    __asm__("" : "+v"(v));
#endif
}

// How a block's elements start in a pass.
enum class nn_start { load, beta, zero };

// One block of NV vectors of V (NV * V::L rows) for one pass of P indices
// starting at a (row i of column l0), both columns of C.
template <class V, int NV, int P, nn_start St>
QVR_NARROW_INLINE void nn_block(const double* a, qvr_int lda, const double (&bs)[2][4], double beta, double* c0,
                                double* c1) {
    using Vt = typename V::V;
    double* cs[2] = {c0, c1};
    Vt acc[2][NV];
    #pragma GCC unroll 16
    for (int j = 0; j < 2; ++j)
        #pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            if constexpr (St == nn_start::zero) {
                acc[j][v] = V::set1(0.0);
            } else if constexpr (St == nn_start::beta) {
                acc[j][v] = V::mul(V::set1(beta), V::load(cs[j] + v * V::L));
            } else {
                acc[j][v] = V::load(cs[j] + v * V::L);
            }
        }
    #pragma GCC unroll 16
    for (int p = 0; p < P; ++p) {
        Vt av[NV];
        #pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            av[v] = V::load(a + p * lda + v * V::L);
            in_register(av[v]);
        }
        #pragma GCC unroll 16
        for (int j = 0; j < 2; ++j) {
            const Vt bv = V::set1(bs[j][p]);
            #pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) acc[j][v] = V::fmadd(av[v], bv, acc[j][v]);
        }
    }
    #pragma GCC unroll 16
    for (int j = 0; j < 2; ++j)
        #pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) V::store(cs[j] + v * V::L, acc[j][v]);
}

// One pass: all rows, in blocks chosen by the bits of m.
template <int P, nn_start St>
QVR_NARROW_INLINE void nn_pass(qvr_int m, const double* a, qvr_int lda, const double (&bs)[2][4], double beta,
                               double* c0, double* c1) {
    using simd::d1;
    using simd::d2;
    using simd::d4;
    using simd::d8;
    const qvr_int m32 = m & ~qvr_int(31);
    qvr_int i = 0;
    for (; i < m32; i += 32) nn_block<d8, 4, P, St>(a + i, lda, bs, beta, c0 + i, c1 + i);
    if (m & 16) { nn_block<d8, 2, P, St>(a + i, lda, bs, beta, c0 + i, c1 + i); i += 16; }
    if (m & 8) { nn_block<d8, 1, P, St>(a + i, lda, bs, beta, c0 + i, c1 + i); i += 8; }
    if (m & 4) { nn_block<d4, 1, P, St>(a + i, lda, bs, beta, c0 + i, c1 + i); i += 4; }
    if (m & 2) { nn_block<d2, 1, P, St>(a + i, lda, bs, beta, c0 + i, c1 + i); i += 2; }
    if (m & 1) nn_block<d1, 1, P, St>(a + i, lda, bs, beta, c0 + i, c1 + i);
}

template <int P, bool Beta0>
QVR_NARROW_INLINE void nn_pass_at(bool first, qvr_int m, const double* a, qvr_int lda, const double (&bs)[2][4],
                                  double beta, double* c0, double* c1) {
    if (!first)
        nn_pass<P, nn_start::load>(m, a, lda, bs, beta, c0, c1);
    else if constexpr (Beta0)
        nn_pass<P, nn_start::zero>(m, a, lda, bs, beta, c0, c1);
    else
        nn_pass<P, nn_start::beta>(m, a, lda, bs, beta, c0, c1);
}

// Body: Beta0 starts every chain at +0 and never reads beta or C's old values.
template <bool Beta0>
inline void narrow_nn_body(const qvr_int* m_, const qvr_int* k_, const double* alpha_, const double* a,
                           const qvr_int* lda_, const double* b, const qvr_int* ldb_, const double* beta_, double* c,
                           const qvr_int* ldc_) {
    const qvr_int m = *m_, k = *k_, lda = *lda_, ldb = *ldb_, ldc = *ldc_;
    const double alpha = *alpha_;
    const double beta = Beta0 ? 0.0 : *beta_;
    double* c0 = c;
    double* c1 = c + ldc;
    const double* b1 = b + ldb;
    const qvr_int k4 = k & ~qvr_int(3);
    double bs[2][4] = {};
    auto scale_b = [&](qvr_int l, int count) {
        for (int p = 0; p < count; ++p) {
            bs[0][p] = alpha * b[l + p];
            bs[1][p] = alpha * b1[l + p];
        }
    };
    qvr_int l = 0;
    for (; l < k4; l += 4) {
        scale_b(l, 4);
        nn_pass_at<4, Beta0>(l == 0, m, a + l * lda, lda, bs, beta, c0, c1);
    }
    if (k & 2) {
        scale_b(l, 2);
        nn_pass_at<2, Beta0>(l == 0, m, a + l * lda, lda, bs, beta, c0, c1);
        l += 2;
    }
    if (k & 1) {
        scale_b(l, 1);
        nn_pass_at<1, Beta0>(l == 0, m, a + l * lda, lda, bs, beta, c0, c1);
    }
}

// Selector: beta equal to zero (either sign) takes the beta-zero body; any
// other value, NaN included, the general one. n is not read.
template <class Body, class Body0>
inline void narrow_nn_select(Body body, Body0 body0, const qvr_int* m, const qvr_int* k, const double* alpha,
                             const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,
                             const double* beta, double* c, const qvr_int* ldc) {
    if (*beta == 0.0)
        body0(m, k, alpha, a, lda, b, ldb, beta, c, ldc);
    else
        body(m, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

// ---------------------------------------------------------------------------
// Transposed-A dot-product kernel, double and single precision.

// The lane vector and reduction tree of each precision.
template <class S> struct tn_traits;

template <> struct tn_traits<double> {
    using V = simd::d8;
    static __m256d hi(__m512d x) { return _mm512_extractf64x4_pd(x, 1); }
    // ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)) for four accumulators
    // at once, results in lanes 0..3 (rows i..i+3).
    static __m256d reduce4(__m512d x0, __m512d x1, __m512d x2, __m512d x3) {
        const __m256d t0 = _mm256_add_pd(_mm512_castpd512_pd256(x0), hi(x0));
        const __m256d t1 = _mm256_add_pd(_mm512_castpd512_pd256(x1), hi(x1));
        const __m256d t2 = _mm256_add_pd(_mm512_castpd512_pd256(x2), hi(x2));
        const __m256d t3 = _mm256_add_pd(_mm512_castpd512_pd256(x3), hi(x3));
        // (t0 + t1) and (t2 + t3) of each, interleaved by 128-bit half.
        const __m256d h01 = _mm256_hadd_pd(t0, t1);  // x0:01 x1:01 x0:23 x1:23
        const __m256d h23 = _mm256_hadd_pd(t2, t3);  // x2:01 x3:01 x2:23 x3:23
        return _mm256_add_pd(_mm256_permute2f128_pd(h01, h23, 0x20), _mm256_permute2f128_pd(h01, h23, 0x31));
    }
    static double reduce1(__m512d x) {
        const __m256d t = _mm256_add_pd(_mm512_castpd512_pd256(x), hi(x));
        const __m256d h = _mm256_hadd_pd(t, t);  // (t0 + t1) twice, (t2 + t3) twice
        return _mm_cvtsd_f64(_mm_add_sd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1)));
    }
    static void update4(double* c, __m256d s, double alpha, double beta, bool beta0) {
        const __m256d av = _mm256_set1_pd(alpha);
        if (beta0)
            _mm256_storeu_pd(c, _mm256_fmadd_pd(av, s, _mm256_setzero_pd()));
        else
            _mm256_storeu_pd(c, _mm256_fmadd_pd(av, s, _mm256_mul_pd(_mm256_set1_pd(beta), _mm256_loadu_pd(c))));
    }
};

template <> struct tn_traits<float> {
    using V = simd::f16;
    // Lanes 4q .. 4q+3 of x.
    template <int Q> static __m128 quarter(__m512 x) {
        if constexpr (Q == 0) return _mm512_castps512_ps128(x);
        else return _mm512_extractf32x4_ps(x, Q);
    }
    // Quarter sums ((L[q] + L[q+4]) + L[q+8]) + L[q+12] of one accumulator.
    static __m128 quarters(__m512 x) {
        __m128 t = _mm_add_ps(quarter<0>(x), quarter<1>(x));
        t = _mm_add_ps(t, quarter<2>(x));
        return _mm_add_ps(t, quarter<3>(x));
    }
    // (t0 + t1) + (t2 + t3) of four accumulators at once, lanes 0..3.
    static __m128 reduce4(__m512 x0, __m512 x1, __m512 x2, __m512 x3) {
        const __m128 h01 = _mm_hadd_ps(quarters(x0), quarters(x1));  // x0:01 x0:23 x1:01 x1:23
        const __m128 h23 = _mm_hadd_ps(quarters(x2), quarters(x3));
        return _mm_hadd_ps(h01, h23);
    }
    static float reduce1(__m512 x) {
        const __m128 t = quarters(x);
        const __m128 h = _mm_hadd_ps(t, t);  // t0 + t1, t2 + t3
        return _mm_cvtss_f32(_mm_add_ss(h, _mm_movehdup_ps(h)));
    }
    static void update4(float* c, __m128 s, float alpha, float beta, bool beta0) {
        const __m128 av = _mm_set1_ps(alpha);
        if (beta0)
            _mm_storeu_ps(c, _mm_fmadd_ps(av, s, _mm_setzero_ps()));
        else
            _mm_storeu_ps(c, _mm_fmadd_ps(av, s, _mm_mul_ps(_mm_set1_ps(beta), _mm_loadu_ps(c))));
    }
};

// One scalar update: fma(alpha, s, beta * c) or fma(alpha, s, +0).
template <class S> QVR_NARROW_INLINE S tn_update1(S s, S alpha, S beta, const S* c, bool beta0) {
    if constexpr (std::is_same_v<S, double>) {
        const __m128d t = beta0 ? _mm_setzero_pd() : _mm_mul_sd(_mm_set_sd(beta), _mm_load_sd(c));
        return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(alpha), _mm_set_sd(s), t));
    } else {
        const __m128 t = beta0 ? _mm_setzero_ps() : _mm_mul_ss(_mm_set_ss(beta), _mm_load_ss(c));
        return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(alpha), _mm_set_ss(s), t));
    }
}

// Masked chunk: only the lanes of m are loaded and updated.
QVR_NARROW_INLINE __m512d tn_mask_fma(__m512d a, __m512d b, __m512d c, __mmask8 m) {
    return _mm512_mask3_fmadd_pd(a, b, c, m);
}
QVR_NARROW_INLINE __m512 tn_mask_fma(__m512 a, __m512 b, __m512 c, __mmask16 m) {
    return _mm512_mask3_fmadd_ps(a, b, c, m);
}

// A block of R consecutive rows (columns of A) by J columns of the group.
template <class S, int R, int J, bool Beta0>
QVR_NARROW_INLINE void tn_block(qvr_int k, const S* a, qvr_int lda, const S* b, qvr_int ldb, S alpha, S beta, S* c,
                                qvr_int ldc) {
    using Tr = tn_traits<S>;
    using V = typename Tr::V;
    using Vt = typename V::V;
    constexpr int L = V::L;
    Vt acc[R][J];
    #pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
        #pragma GCC unroll 16
        for (int j = 0; j < J; ++j) acc[r][j] = V::zero();
    auto chunk = [&](qvr_int p) {
        Vt bv[J];
        #pragma GCC unroll 16
        for (int j = 0; j < J; ++j) bv[j] = V::load(b + j * ldb + p);
        #pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const Vt av = V::load(a + r * lda + p);
            #pragma GCC unroll 16
            for (int j = 0; j < J; ++j) acc[r][j] = V::fmadd(av, bv[j], acc[r][j]);
        }
    };
    // Full chunks in increasing order: steps of four, then two and one by the
    // bits of k (the same sequence of chunks either way).
    const qvr_int kfull = k & ~qvr_int(L - 1);
    const qvr_int k4 = k & ~qvr_int(4 * L - 1);
    qvr_int p = 0;
    for (; p < k4; p += 4 * L) {
        chunk(p);
        chunk(p + L);
        chunk(p + 2 * L);
        chunk(p + 3 * L);
    }
    for (; p < kfull; p += L) chunk(p);
    if (const qvr_int t = k - kfull; t > 0) {
        const typename V::M mk = V::mask(t);
        Vt bv[J];
        #pragma GCC unroll 16
        for (int j = 0; j < J; ++j) bv[j] = V::mload(b + j * ldb + p, mk);
        #pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const Vt av = V::mload(a + r * lda + p, mk);
            #pragma GCC unroll 16
            for (int j = 0; j < J; ++j) acc[r][j] = tn_mask_fma(av, bv[j], acc[r][j], mk);
        }
    }
    #pragma GCC unroll 16
    for (int j = 0; j < J; ++j) {
        S* cj = c + j * ldc;
        if constexpr (R == 4) {
            Tr::update4(cj, Tr::reduce4(acc[0][j], acc[1][j], acc[2][j], acc[3][j]), alpha, beta, Beta0);
        } else {
            #pragma GCC unroll 16
            for (int r = 0; r < R; ++r) cj[r] = tn_update1<S>(Tr::reduce1(acc[r][j]), alpha, beta, cj + r, Beta0);
        }
    }
}

template <class S, int J, bool Beta0>
inline void tn_body_cols(qvr_int m, qvr_int k, const S* a, qvr_int lda, const S* b, qvr_int ldb, S alpha, S beta,
                         S* c, qvr_int ldc) {
    const qvr_int m4 = m & ~qvr_int(3);
    qvr_int i = 0;
    for (; i < m4; i += 4) tn_block<S, 4, J, Beta0>(k, a + i * lda, lda, b, ldb, alpha, beta, c + i, ldc);
    if (m & 2) {
        tn_block<S, 2, J, Beta0>(k, a + i * lda, lda, b, ldb, alpha, beta, c + i, ldc);
        i += 2;
    }
    if (m & 1) tn_block<S, 1, J, Beta0>(k, a + i * lda, lda, b, ldb, alpha, beta, c + i, ldc);
}

// Body of one column group: ncols odd means three columns, even two.
template <class S, bool Beta0>
inline void narrow_tn_body(const qvr_int* m, const qvr_int* ncols, const qvr_int* k, const S* alpha, const S* a,
                           const qvr_int* lda, const S* b, const qvr_int* ldb, const S* beta, S* c,
                           const qvr_int* ldc) {
    const S be = Beta0 ? S(0) : *beta;
    if (*ncols & 1)
        tn_body_cols<S, 3, Beta0>(*m, *k, a, *lda, b, *ldb, *alpha, be, c, *ldc);
    else
        tn_body_cols<S, 2, Beta0>(*m, *k, a, *lda, b, *ldb, *alpha, be, c, *ldc);
}

// Selector: the body by beta (zero of either sign: the beta-zero body), then
// the columns in groups: n mod 3 = 0 all threes; 2: a two, then threes;
// 1: two twos, then threes.
template <class S, class Body>
inline void narrow_tn_select(Body body1, Body body2, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                             const S* alpha, const S* a, const qvr_int* lda, const S* b, const qvr_int* ldb,
                             const S* beta, S* c, const qvr_int* ldc) {
    const Body body = (*beta == S(0)) ? body2 : body1;
    const qvr_int nn = *n;
    const qvr_int twos = (nn % 3 == 0) ? 0 : (nn % 3 == 2 ? 1 : 2);
    qvr_int j = 0;
    for (qvr_int g = 0; g < twos && j + 2 <= nn; ++g, j += 2) {
        const qvr_int cols = 2;
        body(m, &cols, k, alpha, a, lda, b + j * *ldb, ldb, beta, c + j * *ldc, ldc);
    }
    for (; j + 3 <= nn; j += 3) {
        const qvr_int cols = 3;
        body(m, &cols, k, alpha, a, lda, b + j * *ldb, ldb, beta, c + j * *ldc, ldc);
    }
}

#pragma GCC diagnostic pop
#endif  // __AVX512F__

#if defined(__AVX2__) && defined(__FMA__)

// ---------------------------------------------------------------------------
// Fixed 6 by 6 kernel. One column of six rows: double as a 4-wide and a
// 2-wide vector, single as one 8-wide vector whose lanes 6 and 7 are never
// loaded or stored.
template <class S> struct col6;

template <> struct col6<double> {
    __m256d lo;
    __m128d hi;
    static col6 load(const double* p) { return {_mm256_loadu_pd(p), _mm_loadu_pd(p + 4)}; }
    static void store(double* p, col6 x) {
        _mm256_storeu_pd(p, x.lo);
        _mm_storeu_pd(p + 4, x.hi);
    }
    static col6 set1(double x) { return {_mm256_set1_pd(x), _mm_set1_pd(x)}; }
    static col6 mul(col6 x, col6 y) { return {_mm256_mul_pd(x.lo, y.lo), _mm_mul_pd(x.hi, y.hi)}; }
    static col6 add(col6 x, col6 y) { return {_mm256_add_pd(x.lo, y.lo), _mm_add_pd(x.hi, y.hi)}; }
    static col6 fma(col6 x, col6 y, col6 z) {
        return {_mm256_fmadd_pd(x.lo, y.lo, z.lo), _mm_fmadd_pd(x.hi, y.hi, z.hi)};
    }
};

template <> struct col6<float> {
    __m256 v;
    // Rows 0-3 and rows 4-5 as two exact-size accesses (lanes 6 and 7 are
    // zero and never stored), which need nothing past the column's sixth
    // element and cost less than a masked move.
    static col6 load(const float* p) {
        const __m128 r45 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4)));
        return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), r45, 1)};
    }
    static void store(float* p, col6 x) {
        _mm_storeu_ps(p, _mm256_castps256_ps128(x.v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 4), _mm_castps_si128(_mm256_extractf128_ps(x.v, 1)));
    }
    static col6 set1(float x) { return {_mm256_set1_ps(x)}; }
    static col6 mul(col6 x, col6 y) { return {_mm256_mul_ps(x.v, y.v)}; }
    static col6 add(col6 x, col6 y) { return {_mm256_add_ps(x.v, y.v)}; }
    static col6 fma(col6 x, col6 y, col6 z) { return {_mm256_fmadd_ps(x.v, y.v, z.v)}; }
};

// Columns in the groups of four: even = A4 b4, then fma A2 b2, then fma A0 b0;
// odd likewise with 5, 3, 1; acc = even + odd.
template <class S>
QVR_NARROW_INLINE col6<S> fixed_main_column(const col6<S> (&ac)[6], const S* bj) {
    using C = col6<S>;
    C even = C::mul(ac[4], C::set1(bj[4]));
    even = C::fma(ac[2], C::set1(bj[2]), even);
    even = C::fma(ac[0], C::set1(bj[0]), even);
    C odd = C::mul(ac[5], C::set1(bj[5]));
    odd = C::fma(ac[3], C::set1(bj[3]), odd);
    odd = C::fma(ac[1], C::set1(bj[1]), odd);
    return C::add(even, odd);
}

// The last n mod 4 columns: p1 = fma(A1, b1, A4 b4), p2 = fma(A3, b3, A5 b5),
// p3 = fma(A0, b0, A2 b2), acc = (p1 + p2) + p3.
template <class S>
QVR_NARROW_INLINE col6<S> fixed_tail_column(const S* a, qvr_int lda, const S* bj) {
    using C = col6<S>;
    const C p1 = C::fma(C::load(a + 1 * lda), C::set1(bj[1]), C::mul(C::load(a + 4 * lda), C::set1(bj[4])));
    const C p2 = C::fma(C::load(a + 3 * lda), C::set1(bj[3]), C::mul(C::load(a + 5 * lda), C::set1(bj[5])));
    const C p3 = C::fma(C::load(a + 0 * lda), C::set1(bj[0]), C::mul(C::load(a + 2 * lda), C::set1(bj[2])));
    return C::add(C::add(p1, p2), p3);
}

template <class S, bool Beta0>
QVR_NARROW_INLINE void fixed_store(S* cj, col6<S> acc, S alpha, S beta) {
    using C = col6<S>;
    if constexpr (Beta0)
        C::store(cj, C::mul(C::set1(alpha), acc));
    else
        C::store(cj, C::fma(acc, C::set1(alpha), C::mul(C::set1(beta), C::load(cj))));
}

// transa, transb, m and k are taken as "N", "N", 6 and 6 and not read; the
// beta-zero kernel does not read beta.
template <class S, bool Beta0>
inline void fixed_small(const qvr_int* n_, const S* alpha_, const S* a, const qvr_int* lda_, const S* b,
                        const qvr_int* ldb_, const S* beta_, S* c, const qvr_int* ldc_) {
    using C = col6<S>;
    const qvr_int n = *n_, lda = *lda_, ldb = *ldb_, ldc = *ldc_;
    const S alpha = *alpha_;
    const S beta = Beta0 ? S(0) : *beta_;
    const qvr_int nm = n & ~qvr_int(3);
    qvr_int j = 0;
    if (nm >= 4) {
        C ac[6];
        #pragma GCC unroll 16
        for (int l = 0; l < 6; ++l) ac[l] = C::load(a + l * lda);
        for (; j < nm; j += 4)
            #pragma GCC unroll 16
            for (int q = 0; q < 4; ++q)
                fixed_store<S, Beta0>(c + (j + q) * ldc, fixed_main_column<S>(ac, b + (j + q) * ldb), alpha, beta);
    }
    for (; j < n; ++j) fixed_store<S, Beta0>(c + j * ldc, fixed_tail_column<S>(a, lda, b + j * ldb), alpha, beta);
}

#endif  // __AVX2__ && __FMA__

#undef QVR_NARROW_INLINE

}  // namespace l3narrow
}  // namespace QVR_PATH_NS
