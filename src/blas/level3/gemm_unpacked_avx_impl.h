// One body for the unpacked real GEMM kernels of the wide paths (the plan
// records below give each path its vector type, row steps and tails):
// C := alpha * op(A) * op(B) + beta * C on the caller's column-major arrays,
// no workspace, nothing written outside the m by n block of C, C not read
// where beta is zero.
//
// Columns of C go in pairs (j, j + 1), then the last column of an odd n; each
// pair is finished before the next starts.
//
// Update form (A not transposed, B either way): the beta pass on the pair
// (zeros without reading C for beta == 0, nothing for beta == 1, beta * C
// otherwise, NaN included), then K in chunks of 8 while 8 remain, then one of
// 4, 2 and 1 by the bits of k mod 8. A chunk forms its scalars alpha * op(B)
// once (rounded, so the terms are A * (alpha * B)) and sweeps down the rows:
// each vector of C is loaded once, takes the chunk's products by fused
// multiply-adds in increasing K and is stored once, so C is rounded after
// every chunk. Rows after the last full step go through masked steps or
// through scalar rows, by the path's thresholds.
//
// Dot form (A transposed): every element takes one finished sum s over K,
// then C := alpha * s rounded, fused with beta * C (alpha * s alone, C not
// read, for beta == 0; beta == 1 is not special). With B not transposed both
// factors are contiguous along K: lane partial sums, two vectors a step, a
// masked (or scalar) tail, then a halving reduction; the last column takes
// four rows at a time. With B transposed a vector of rows of op(A) is formed
// for each value of K (from the rows' four-element pieces transposed in
// 256-bit registers, or by gathers on the many-core path and in masked row
// tails) and each group of four K values is summed before it meets the
// accumulator; the last k mod 4 values are fused in one by one. Gather
// offsets are 32-bit where the farthest lane's byte offset fits, else 64-bit.
//
// The order in which the products of a chunk, group or lane meet is ours:
// full, masked and scalar steps may round differently; the chunking, where
// alpha and beta enter and the rounding of the store are as stated above.
#pragma once
#include <cstdint>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "blas/simd/vec.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace gemm_unpacked_avx {

// ---------------------------------------------------------------------------
// Plans. `vecs(cw, nc)`: vectors per column in a full row step of a chunk of
// width cw with nc columns. `scalar_below(cw, nc)`: rows left after the full
// steps below this count take scalar rows, the others masked steps (paths
// without mask registers take scalar rows always). `tt_transpose`: the
// both-transposed form builds its row vectors by 256-bit transposes rather
// than by gathers (the many-core path keeps to Foundation instructions).

#if defined(__AVX512F__)
// Server path: 16 rows a step; a pair's chunk of 8 leaves 1 to 4 rows, its
// chunk of 4 leaves 1 to 3 rows to scalar rows.
template <class T> struct plan_wide512 {
    using V = simd::v512<T>;
    static constexpr bool masked = true;
    static constexpr bool tt_transpose = true;
    static constexpr int vecs(int, int) { return 1; }
    static constexpr int scalar_below(int cw, int nc) { return nc == 2 ? (cw == 8 ? 5 : cw == 4 ? 4 : 0) : 0; }
};
// Many-core path: 32 rows a step except a pair's chunk of 8; a pair's chunk of
// 4 leaves 1 or 2 rows to scalar rows.
template <class T> struct plan_many512 {
    using V = simd::v512<T>;
    static constexpr bool masked = true;
    static constexpr bool tt_transpose = false;
    static constexpr int vecs(int cw, int nc) { return (nc == 2 && cw == 8) ? 1 : 2; }
    static constexpr int scalar_below(int cw, int nc) { return nc == 2 ? (cw == 8 ? 5 : cw == 4 ? 3 : 0) : 0; }
};
#endif

#if defined(__AVX2__)
// AVX2 path: one 256-bit vector a step, scalar rows after the last one.
template <class T> struct plan_avx2 {
    using V = simd::v256<T>;
    static constexpr bool masked = false;
    static constexpr bool tt_transpose = true;
    static constexpr int vecs(int, int) { return 1; }
    static constexpr int scalar_below(int, int) { return 0; }
};
#endif

// ---------------------------------------------------------------------------
// Vector helpers the shared layer does not have: the halving sum of the
// lanes, and gathers of W elements `stride` bytes apart.

#if defined(__AVX2__)
inline float hsum(__m256 v) {
    __m128 x = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    x = _mm_add_ps(x, _mm_movehl_ps(x, x));
    x = _mm_add_ss(x, _mm_shuffle_ps(x, x, 1));
    return _mm_cvtss_f32(x);
}
inline double hsum(__m256d v) {
    __m128d x = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    x = _mm_add_sd(x, _mm_unpackhi_pd(x, x));
    return _mm_cvtsd_f64(x);
}
#endif
#if defined(__AVX512F__)
// Foundation forms only: lanes 8-15 onto 0-7 and 4-7 onto 0-3 by lane
// permutes, then the pairs within each 128-bit block (all-lanes masked forms,
// so that no lane starts undefined).
inline float hsum(__m512 v) {
    const __mmask16 all = 0xFFFF;
    const __m512i upper8 = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i upper4 = _mm512_setr_epi32(4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7);
    v = _mm512_add_ps(v, _mm512_mask_permutexvar_ps(v, all, upper8, v));
    v = _mm512_add_ps(v, _mm512_mask_permutexvar_ps(v, all, upper4, v));
    v = _mm512_add_ps(v, _mm512_mask_permute_ps(v, all, v, 0x4E));
    v = _mm512_add_ps(v, _mm512_mask_permute_ps(v, all, v, 0xB1));
    return _mm512_cvtss_f32(v);
}
inline double hsum(__m512d v) {
    const __mmask8 all = 0xFF;
    v = _mm512_add_pd(v, _mm512_mask_permutexvar_pd(v, all, _mm512_setr_epi64(4, 5, 6, 7, 4, 5, 6, 7), v));
    v = _mm512_add_pd(v, _mm512_mask_permutexvar_pd(v, all, _mm512_setr_epi64(2, 3, 2, 3, 2, 3, 2, 3), v));
    v = _mm512_add_pd(v, _mm512_mask_permute_pd(v, all, v, 0x55));
    return _mm512_cvtsd_f64(v);
}
#endif

// Gathers `L` elements at base + lane * stride bytes, lane = 0 .. L - 1.
template <class V> struct gatherer;

#if defined(__AVX2__)
template <> struct gatherer<simd::f8> {
    __m256i off32;
    __m256i off64_lo, off64_hi;
    bool wide;
    explicit gatherer(int64_t stride) {
        const int64_t s = stride < 0 ? -stride : stride;
        wide = s > INT32_MAX / 7;
        off32 = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                   _mm256_set1_epi32(static_cast<int32_t>(wide ? 0 : stride)));
        off64_lo = _mm256_setr_epi64x(0, stride, 2 * stride, 3 * stride);
        off64_hi = _mm256_setr_epi64x(4 * stride, 5 * stride, 6 * stride, 7 * stride);
    }
    __m256 operator()(const float *base) const {
        if (!wide) return _mm256_i32gather_ps(base, off32, 1);
        return _mm256_set_m128(_mm256_i64gather_ps(base, off64_hi, 1), _mm256_i64gather_ps(base, off64_lo, 1));
    }
};
template <> struct gatherer<simd::d4> {
    __m256i off64;
    explicit gatherer(int64_t stride) { off64 = _mm256_setr_epi64x(0, stride, 2 * stride, 3 * stride); }
    __m256d operator()(const double *base) const { return _mm256_i64gather_pd(base, off64, 1); }
};
#endif
#if defined(__AVX512F__)
template <> struct gatherer<simd::f16> {
    __m512i off32;
    __m512i off64_lo, off64_hi;
    bool wide;
    explicit gatherer(int64_t stride) {
        const int64_t s = stride < 0 ? -stride : stride;
        wide = s > INT32_MAX / 15;
        off32 = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                   _mm512_set1_epi32(static_cast<int32_t>(wide ? 0 : stride)));
        off64_lo = _mm512_setr_epi64(0, stride, 2 * stride, 3 * stride, 4 * stride, 5 * stride, 6 * stride,
                                     7 * stride);
        off64_hi = _mm512_add_epi64(off64_lo, _mm512_set1_epi64(8 * stride));
    }
    // Lanes outside `mk` read nothing and hold +0.
    __m512 operator()(const float *base, __mmask16 mk = 0xFFFF) const {
        if (!wide) return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mk, off32, base, 1);
        const __m256 z = _mm256_setzero_ps();
        const __m256 lo = _mm512_mask_i64gather_ps(z, static_cast<__mmask8>(mk & 0xFF), off64_lo, base, 1);
        const __m256 hi = _mm512_mask_i64gather_ps(z, static_cast<__mmask8>(mk >> 8), off64_hi, base, 1);
        const __m512d both =
            _mm512_mask_insertf64x4(_mm512_setzero_pd(), __mmask8(0xFF), _mm512_setzero_pd(), _mm256_castps_pd(lo), 0);
        return _mm512_castpd_ps(_mm512_mask_insertf64x4(both, __mmask8(0xFF), both, _mm256_castps_pd(hi), 1));
    }
};
template <> struct gatherer<simd::d8> {
    __m512i off64;
    explicit gatherer(int64_t stride) {
        off64 = _mm512_setr_epi64(0, stride, 2 * stride, 3 * stride, 4 * stride, 5 * stride, 6 * stride,
                                  7 * stride);
    }
    __m512d operator()(const double *base, __mmask8 mk = 0xFF) const {
        return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), mk, off64, base, 1);
    }
};
#endif

// ---------------------------------------------------------------------------
// The operands of one call.
template <class T> struct call {
    bool ta, tb;
    qvr_int m, n, k;
    T alpha, beta;
    const T *a;
    qvr_int lda;
    const T *b;
    qvr_int ldb;
    T *c;
    qvr_int ldc;
    // op(B)(p, j).
    T opb(qvr_int p, qvr_int j) const { return tb ? b[j + p * ldb] : b[p + j * ldb]; }
};

#if defined(__AVX2__)
// Four values of K for the rows of one 256-bit vector: out[q] holds
// op(A)(i + t, p + q) in lane t, from the rows' contiguous four-element pieces
// at ai + t * lda, transposed in registers.
inline void group_of_four(const float *ai, qvr_int lda, __m256 *out) {
    __m256 r[4];
    for (int t = 0; t < 4; ++t) r[t] = _mm256_set_m128(_mm_loadu_ps(ai + (t + 4) * lda), _mm_loadu_ps(ai + t * lda));
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    out[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    out[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    out[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    out[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}
inline void group_of_four(const double *ai, qvr_int lda, __m256d *out) {
    __m256d r[4];
    for (int t = 0; t < 4; ++t) r[t] = _mm256_loadu_pd(ai + t * lda);
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
    out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}
#endif

// x * y + z with one rounding (an FMA instruction on these paths).
template <class T> inline T fma1(T x, T y, T z) { return std::fma(x, y, z); }

// The store of the dot form: alpha * s rounded, then fused with beta * C.
template <class T> inline void dot_store(T *c, T s, T alpha, T beta) {
    const T as = alpha * s;
    *c = beta == T(0) ? as : fma1(beta, *c, as);
}

// ---------------------------------------------------------------------------
// Update form.

// Beta pass over rows [0, m) of one column.
template <class P> void beta_pass(typename P::V::T *c, qvr_int m, typename P::V::T beta) {
    using V = typename P::V;
    using T = typename V::T;
    constexpr int W = V::L;
    if (beta == T(1)) return;
    const bool zero = beta == T(0);
    const typename V::V bv = V::set1(beta), z = V::zero();
    qvr_int i = 0;
    for (; i + 2 * W <= m; i += 2 * W) {
        if (zero) {
            V::store(c + i, z);
            V::store(c + i + W, z);
        } else {
            V::store(c + i, V::mul(V::load(c + i), bv));
            V::store(c + i + W, V::mul(V::load(c + i + W), bv));
        }
    }
    if constexpr (P::masked) {
        for (; i < m; i += W) {
            const auto mk = V::mask(m - i < W ? m - i : W);
            V::mstore(c + i, mk, zero ? z : V::mul(V::mload(c + i, mk), bv));
        }
    } else {
        for (; i + W <= m; i += W) V::store(c + i, zero ? z : V::mul(V::load(c + i), bv));
        for (; i < m; ++i) c[i] = zero ? T(0) : c[i] * beta;
    }
}

// Rows [0, m) of NC columns (c[0], c[1]) take one chunk of CW values of K:
// c[col](i) += sum over q of A(i, q) * s[col][q], A at column p of A.
template <class P, int CW, int NC>
void chunk_sweep(typename P::V::T *const *cp, const typename P::V::T *a, qvr_int lda,
                 const typename P::V::T (*s)[8], qvr_int m) {
    using V = typename P::V;
    using T = typename V::T;
    using VV = typename V::V;
    constexpr int W = V::L;
    constexpr int U = P::vecs(CW, NC);
    T *const c[2] = {cp[0], cp[NC - 1]};
    VV sv[NC][CW];
#pragma GCC unroll 16
    for (int col = 0; col < NC; ++col)
#pragma GCC unroll 16
        for (int q = 0; q < CW; ++q) sv[col][q] = V::set1(s[col][q]);
    qvr_int i = 0;
    for (; i + U * W <= m; i += U * W) {
        VV acc[NC][U];
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col)
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) acc[col][u] = V::load(c[col] + i + u * W);
#pragma GCC unroll 16
        for (int q = 0; q < CW; ++q)
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) {
                const VV av = V::load(a + i + u * W + q * lda);
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) acc[col][u] = V::fmadd(av, sv[col][q], acc[col][u]);
            }
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col)
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) V::store(c[col] + i + u * W, acc[col][u]);
    }
    if (i == m) return;
    if constexpr (P::masked) {
        if (m - i >= P::scalar_below(CW, NC)) {
            for (; i < m; i += W) {
                const auto mk = V::mask(m - i < W ? m - i : W);
                VV acc[NC];
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) acc[col] = V::mload(c[col] + i, mk);
#pragma GCC unroll 16
                for (int q = 0; q < CW; ++q) {
                    const VV av = V::mload(a + i + q * lda, mk);
#pragma GCC unroll 16
                    for (int col = 0; col < NC; ++col) acc[col] = V::fmadd(av, sv[col][q], acc[col]);
                }
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) V::mstore(c[col] + i, mk, acc[col]);
            }
            return;
        }
    } else {
        // Whole vectors first where the full step took several at once.
        for (; i + W <= m; i += W) {
            VV acc[NC];
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) acc[col] = V::load(c[col] + i);
#pragma GCC unroll 16
            for (int q = 0; q < CW; ++q) {
                const VV av = V::load(a + i + q * lda);
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) acc[col] = V::fmadd(av, sv[col][q], acc[col]);
            }
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) V::store(c[col] + i, acc[col]);
        }
    }
    for (; i < m; ++i) {
        T x[NC];
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col) x[col] = c[col][i];
#pragma GCC unroll 16
        for (int q = 0; q < CW; ++q) {
            const T av = a[i + q * lda];
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) x[col] = fma1(av, s[col][q], x[col]);
        }
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col) c[col][i] = x[col];
    }
}

// One chunk of width CW at K index p for the columns j .. j + NC - 1.
template <class P, int CW, int NC>
void chunk(const call<typename P::V::T> &g, typename P::V::T *const *c, qvr_int j, qvr_int p) {
    using T = typename P::V::T;
    T s[NC][8];
#pragma GCC unroll 16
    for (int col = 0; col < NC; ++col)
#pragma GCC unroll 16
        for (int q = 0; q < CW; ++q) s[col][q] = g.alpha * g.opb(p + q, j + col);
    chunk_sweep<P, CW, NC>(c, g.a + p * g.lda, g.lda, s, g.m);
}

template <class P, int NC> void update_columns(const call<typename P::V::T> &g, qvr_int j) {
    using T = typename P::V::T;
    T *c[2] = {g.c + j * g.ldc, g.c + (j + NC - 1) * g.ldc};
#pragma GCC unroll 16
    for (int col = 0; col < NC; ++col) beta_pass<P>(c[col], g.m, g.beta);
    qvr_int p = 0;
    for (; p + 8 <= g.k; p += 8) chunk<P, 8, NC>(g, c, j, p);
    if (g.k - p >= 4) chunk<P, 4, NC>(g, c, j, p), p += 4;
    if (g.k - p >= 2) chunk<P, 2, NC>(g, c, j, p), p += 2;
    if (g.k - p >= 1) chunk<P, 1, NC>(g, c, j, p);
}

// ---------------------------------------------------------------------------
// Dot form, B not transposed: NR rows of op(A) (columns i .. of A, lda apart)
// against NC columns of B (ldb apart); sums[r][col].
template <class P, int NR, int NC>
void dot_block(const typename P::V::T *a, qvr_int lda, const typename P::V::T *b, qvr_int ldb, qvr_int k,
               typename P::V::T (*sums)[2]) {
    using V = typename P::V;
    using T = typename V::T;
    using VV = typename V::V;
    constexpr int W = V::L;
    // Two vectors of K a step when one row meets the columns, one otherwise.
    constexpr int S = NR == 1 ? 2 : 1;
    VV acc[NR][NC][S];
#pragma GCC unroll 16
    for (int r = 0; r < NR; ++r)
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col)
#pragma GCC unroll 16
            for (int u = 0; u < S; ++u) acc[r][col][u] = V::zero();
    qvr_int p = 0;
    for (; p + S * W <= k; p += S * W)
#pragma GCC unroll 16
        for (int u = 0; u < S; ++u) {
            VV bv[NC];
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) bv[col] = V::load(b + col * ldb + p + u * W);
#pragma GCC unroll 16
            for (int r = 0; r < NR; ++r) {
                const VV av = V::load(a + r * lda + p + u * W);
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) acc[r][col][u] = V::fmadd(av, bv[col], acc[r][col][u]);
            }
        }
    if constexpr (P::masked) {
        for (; p < k; p += W) {
            const auto mk = V::mask(k - p < W ? k - p : W);
            VV bv[NC];
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) bv[col] = V::mload(b + col * ldb + p, mk);
#pragma GCC unroll 16
            for (int r = 0; r < NR; ++r) {
                const VV av = V::mload(a + r * lda + p, mk);
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) acc[r][col][0] = V::fmadd(av, bv[col], acc[r][col][0]);
            }
        }
    } else {
        for (; p + W <= k; p += W) {
            VV bv[NC];
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) bv[col] = V::load(b + col * ldb + p);
#pragma GCC unroll 16
            for (int r = 0; r < NR; ++r) {
                const VV av = V::load(a + r * lda + p);
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) acc[r][col][0] = V::fmadd(av, bv[col], acc[r][col][0]);
            }
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < NR; ++r)
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col) {
            VV x = acc[r][col][0];
#pragma GCC unroll 16
            for (int u = 1; u < S; ++u) x = V::add(x, acc[r][col][u]);
            T s = hsum(x);
            if constexpr (!P::masked)
                for (qvr_int q = p; q < k; ++q) s = fma1(a[r * lda + q], b[col * ldb + q], s);
            sums[r][col] = s;
        }
}

template <class P> void dot_tn(const call<typename P::V::T> &g) {
    using T = typename P::V::T;
    T sums[4][2];
    qvr_int j = 0;
    for (; j + 2 <= g.n; j += 2) {
        const T *b = g.b + j * g.ldb;
        T *c0 = g.c + j * g.ldc, *c1 = c0 + g.ldc;
        for (qvr_int i = 0; i < g.m; ++i) {
            dot_block<P, 1, 2>(g.a + i * g.lda, g.lda, b, g.ldb, g.k, sums);
            dot_store(c0 + i, sums[0][0], g.alpha, g.beta);
            dot_store(c1 + i, sums[0][1], g.alpha, g.beta);
        }
    }
    if (j < g.n) {
        const T *b = g.b + j * g.ldb;
        T *c0 = g.c + j * g.ldc;
        qvr_int i = 0;
        for (; i + 4 <= g.m; i += 4) {
            dot_block<P, 4, 1>(g.a + i * g.lda, g.lda, b, g.ldb, g.k, sums);
#pragma GCC unroll 16
            for (int r = 0; r < 4; ++r) dot_store(c0 + i + r, sums[r][0], g.alpha, g.beta);
        }
        for (; i < g.m; ++i) {
            dot_block<P, 1, 1>(g.a + i * g.lda, g.lda, b, g.ldb, g.k, sums);
            dot_store(c0 + i, sums[0][0], g.alpha, g.beta);
        }
    }
}

// ---------------------------------------------------------------------------
// Dot form, both transposed: op(A)(i, p) = a[p + i * lda] is gathered a
// vector of rows at a time; op(B)(p, j) = b[j + p * ldb] is broadcast. Each
// group of four K values is summed (a chain from its first product) before it
// is added to the accumulator; the last k mod 4 values are fused in one by one.
template <class P, int NC> void dot_tt_columns(const call<typename P::V::T> &g, qvr_int j) {
    using V = typename P::V;
    using T = typename V::T;
    using VV = typename V::V;
    constexpr int W = V::L;
    const gatherer<V> gather(g.lda * static_cast<int64_t>(sizeof(T)));
    const qvr_int k4 = g.k >= 0 ? g.k & ~qvr_int(3) : 0;
    const T *bj = g.b + j;
    T *c[2] = {g.c + j * g.ldc, g.c + (j + NC - 1) * g.ldc};
    const VV alv = V::set1(g.alpha), bev = V::set1(g.beta);
    // W rows from row i; with a mask register, only the rows in `mk`.
    auto rows = [&](qvr_int i, auto mk) {
        constexpr bool part = !std::is_same_v<decltype(mk), bool>;
        auto ga = [&](const T *p) {
            if constexpr (part) return gather(p, mk);
            else return gather(p);
        };
        const T *ai = g.a + i * g.lda;
        VV acc[NC];
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col) acc[col] = V::zero();
        qvr_int p = 0;
        for (; p < k4; p += 4) {
            const VV a0 = ga(ai + p), a1 = ga(ai + p + 1), a2 = ga(ai + p + 2), a3 = ga(ai + p + 3);
            const T *bp = bj + p * g.ldb;
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) {
                VV t = V::mul(a0, V::set1(bp[col]));
                t = V::fmadd(a1, V::set1(bp[col + g.ldb]), t);
                t = V::fmadd(a2, V::set1(bp[col + 2 * g.ldb]), t);
                t = V::fmadd(a3, V::set1(bp[col + 3 * g.ldb]), t);
                acc[col] = V::add(acc[col], t);
            }
        }
        for (; p < g.k; ++p) {
            const VV av = ga(ai + p);
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) acc[col] = V::fmadd(av, V::set1(bj[col + p * g.ldb]), acc[col]);
        }
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col) {
            const VV as = V::mul(alv, acc[col]);
            if constexpr (part)
                V::mstore(c[col] + i, mk, g.beta == T(0) ? as : V::fmadd(bev, V::mload(c[col] + i, mk), as));
            else
                V::store(c[col] + i, g.beta == T(0) ? as : V::fmadd(bev, V::load(c[col] + i), as));
        }
    };
    qvr_int i = 0;
    if constexpr (P::tt_transpose) {
        // Full blocks of 256-bit rows with A transposed in registers; the
        // last k mod 4 values assemble their vector element by element.
        using R = simd::v256<T>;
        using RV = typename R::V;
        constexpr int RW = R::L;
        const RV alr = R::set1(g.alpha), ber = R::set1(g.beta);
        for (; i + RW <= g.m; i += RW) {
            const T *ai = g.a + i * g.lda;
            RV acc[NC];
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) acc[col] = R::zero();
            qvr_int p = 0;
            for (; p < k4; p += 4) {
                RV av[4];
                group_of_four(ai + p, g.lda, av);
                const T *bp = bj + p * g.ldb;
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) {
                    RV t = R::mul(av[0], R::set1(bp[col]));
                    t = R::fmadd(av[1], R::set1(bp[col + g.ldb]), t);
                    t = R::fmadd(av[2], R::set1(bp[col + 2 * g.ldb]), t);
                    t = R::fmadd(av[3], R::set1(bp[col + 3 * g.ldb]), t);
                    acc[col] = R::add(acc[col], t);
                }
            }
            for (; p < g.k; ++p) {
                alignas(32) T e[RW];
#pragma GCC unroll 16
                for (int t = 0; t < RW; ++t) e[t] = ai[p + t * g.lda];
                const RV av = R::loada(e);
#pragma GCC unroll 16
                for (int col = 0; col < NC; ++col) acc[col] = R::fmadd(av, R::set1(bj[col + p * g.ldb]), acc[col]);
            }
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) {
                const RV as = R::mul(alr, acc[col]);
                R::store(c[col] + i, g.beta == T(0) ? as : R::fmadd(ber, R::load(c[col] + i), as));
            }
        }
    } else {
        for (; i + W <= g.m; i += W) rows(i, true);
    }
    if constexpr (P::masked) {
        // A column pair leaves 1 to 3 rows to scalar rows, the last column none.
        if (g.m - i >= (NC == 2 ? 4 : 1)) {
            rows(i, V::mask(g.m - i));
            return;
        }
    }
    for (; i < g.m; ++i) {
        const T *ai = g.a + i * g.lda;
        T acc[NC];
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col) acc[col] = T(0);
        qvr_int p = 0;
        for (; p < k4; p += 4)
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) {
                const T *bp = bj + col + p * g.ldb;
                T t = ai[p] * bp[0];
                t = fma1(ai[p + 1], bp[g.ldb], t);
                t = fma1(ai[p + 2], bp[2 * g.ldb], t);
                t = fma1(ai[p + 3], bp[3 * g.ldb], t);
                acc[col] = acc[col] + t;
            }
        for (; p < g.k; ++p)
#pragma GCC unroll 16
            for (int col = 0; col < NC; ++col) acc[col] = fma1(ai[p], bj[col + p * g.ldb], acc[col]);
#pragma GCC unroll 16
        for (int col = 0; col < NC; ++col) dot_store(c[col] + i, acc[col], g.alpha, g.beta);
    }
}

// ---------------------------------------------------------------------------
template <class P>
void gemm(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,
          const typename P::V::T *alpha, const typename P::V::T *a, const qvr_int *lda,
          const typename P::V::T *b, const qvr_int *ldb, const typename P::V::T *beta, typename P::V::T *c,
          const qvr_int *ldc) {
    using T = typename P::V::T;
    call<T> g;
    g.ta = !(*transa == 'N' || *transa == 'n');
    g.tb = !(*transb == 'N' || *transb == 'n');
    g.m = *m;
    g.n = *n;
    g.k = *k;
    g.alpha = *alpha;
    g.beta = *beta;
    g.a = a;
    g.lda = *lda;
    g.b = b;
    g.ldb = *ldb;
    g.c = c;
    g.ldc = *ldc;
    if (g.m < 1 || g.n < 1) return;
    if (!g.ta) {
        qvr_int j = 0;
        for (; j + 2 <= g.n; j += 2) update_columns<P, 2>(g, j);
        if (j < g.n) update_columns<P, 1>(g, j);
    } else if (!g.tb) {
        dot_tn<P>(g);
    } else {
        qvr_int j = 0;
        for (; j + 2 <= g.n; j += 2) dot_tt_columns<P, 2>(g, j);
        if (j < g.n) dot_tt_columns<P, 1>(g, j);
    }
}

}  // namespace gemm_unpacked_avx
}  // namespace QVR_PATH_NS
