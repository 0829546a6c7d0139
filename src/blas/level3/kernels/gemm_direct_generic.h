// The generic direct GEMM kernel: one template that serves as every direct
// kernel of the wide paths until their own unrolled kernels are written. It
// updates the m x n block of C with the m x k block of op(A) and the k x n
// block of op(B), reading A and B where the caller keeps them:
//   beta_zero     C := alpha AB            (C is never read)
//   beta_one      C := alpha AB + C        (beta does not enter)
//   beta_general  C := alpha AB + beta C
// where AB is, per element, one fused multiply-add chain over k in
// increasing order starting from zero, then scaled by alpha; the beta-1 and
// general forms fuse alpha AB into the old (or beta-scaled) C.
//
// Vectorised over rows of C: a tile of two vectors of rows by six columns
// of accumulators, one broadcast element of op(B) per column and step of k.
// The last vector of a tile that ends inside the block is masked, so nothing
// is read or written past the m rows. A transposed A is copied, a strip of
// tile rows by at most kc steps of k at a time, into a small buffer on the
// stack so that the tile reads it by vectors; over longer k the kernel
// sweeps C once per chunk of kc, the later chunks adding.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "blas/simd/vec.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace direct {


enum : int { beta_zero = 0, beta_one = 1, beta_general = 2 };

// One tile: MV vectors of rows (the last masked by `tail` when TAIL) by NR
// columns. Row vector v of op(A) at step p lies at ap + v L + p astep and
// is read masked when MASKED_A and it is the tail; op(B)(p, j) at
// bp + p bps + j bjs.
template <class V, int MV, int NR, bool TAIL, bool MASKED_A, int BETA>
inline void direct_tile(qvr_int k, const typename V::T* ap, qvr_int astep, const typename V::T* bp, qvr_int bps,
                        qvr_int bjs, typename V::T alpha, typename V::T beta, typename V::T* c, qvr_int ldc,
                        typename V::M tail) {
    using T = typename V::T;
    using R = typename V::V;
    constexpr int L = V::L;
    R acc[MV][NR];
#pragma GCC unroll 16
    for (int v = 0; v < MV; ++v) {
#pragma GCC unroll 16
        for (int j = 0; j < NR; ++j) acc[v][j] = V::zero();
    }
    for (qvr_int p = 0; p < k; ++p) {
        const T* arow = ap + p * astep;
        R av[MV];
#pragma GCC unroll 16
        for (int v = 0; v < MV; ++v) {
            if (MASKED_A && TAIL && v == MV - 1)
                av[v] = V::mload(arow + v * L, tail);
            else
                av[v] = V::load(arow + v * L);
        }
        const T* bcol = bp + p * bps;
#pragma GCC unroll 16
        for (int j = 0; j < NR; ++j) {
            const R bj = V::set1(bcol[j * bjs]);
#pragma GCC unroll 16
            for (int v = 0; v < MV; ++v) acc[v][j] = V::fmadd(av[v], bj, acc[v][j]);
        }
    }
    const R va = V::set1(alpha);
    const R vb = V::set1(beta);
#pragma GCC unroll 16
    for (int j = 0; j < NR; ++j) {
        T* cc = c + j * ldc;
#pragma GCC unroll 16
        for (int v = 0; v < MV; ++v) {
            const bool masked = TAIL && v == MV - 1;
            R r;
            if (BETA == beta_zero) {
                r = V::mul(va, acc[v][j]);
            } else {
                R old = masked ? V::mload(cc + v * L, tail) : V::load(cc + v * L);
                if (BETA == beta_general) old = V::mul(vb, old);
                r = V::fmadd(va, acc[v][j], old);
            }
            if (masked)
                V::mstore(cc + v * L, tail, r);
            else
                V::store(cc + v * L, r);
        }
    }
}

// The tile for `rows` (1 to 2 L) rows: one or two vectors, the last masked
// when it is partial.
template <class V, int NR, bool MASKED_A, int BETA>
inline void direct_rows(qvr_int rows, qvr_int k, const typename V::T* ap, qvr_int astep, const typename V::T* bp,
                        qvr_int bps, qvr_int bjs, typename V::T alpha, typename V::T beta, typename V::T* c,
                        qvr_int ldc) {
    constexpr int L = V::L;
    const typename V::M none{};
    if (rows == 2 * L)
        direct_tile<V, 2, NR, false, MASKED_A, BETA>(k, ap, astep, bp, bps, bjs, alpha, beta, c, ldc, none);
    else if (rows > L)
        direct_tile<V, 2, NR, true, MASKED_A, BETA>(k, ap, astep, bp, bps, bjs, alpha, beta, c, ldc,
                                                    V::mask(rows - L));
    else if (rows == L)
        direct_tile<V, 1, NR, false, MASKED_A, BETA>(k, ap, astep, bp, bps, bjs, alpha, beta, c, ldc, none);
    else
        direct_tile<V, 1, NR, true, MASKED_A, BETA>(k, ap, astep, bp, bps, bjs, alpha, beta, c, ldc, V::mask(rows));
}

// Columns per tile.
inline constexpr int direct_nr = 6;

// The last tile of a strip, of `cols` (below direct_nr) columns.
template <class V, int NR, bool MASKED_A, int BETA>
inline void direct_last_cols(qvr_int cols, qvr_int rows, qvr_int k, const typename V::T* ap, qvr_int astep,
                             const typename V::T* bp, qvr_int bps, qvr_int bjs, typename V::T alpha,
                             typename V::T beta, typename V::T* c, qvr_int ldc) {
    if constexpr (NR > 0) {
        if (cols == NR)
            direct_rows<V, NR, MASKED_A, BETA>(rows, k, ap, astep, bp, bps, bjs, alpha, beta, c, ldc);
        else
            direct_last_cols<V, NR - 1, MASKED_A, BETA>(cols, rows, k, ap, astep, bp, bps, bjs, alpha, beta, c, ldc);
    }
}

// One strip of `rows` rows across all n columns, direct_nr columns at a time.
template <class V, bool MASKED_A, int BETA>
inline void direct_strip(qvr_int rows, qvr_int n, qvr_int k, const typename V::T* ap, qvr_int astep,
                         const typename V::T* b, qvr_int bps, qvr_int bjs, typename V::T alpha, typename V::T beta,
                         typename V::T* c, qvr_int ldc) {
    qvr_int j = 0;
    for (; j + direct_nr <= n; j += direct_nr)
        direct_rows<V, direct_nr, MASKED_A, BETA>(rows, k, ap, astep, b + j * bjs, bps, bjs, alpha, beta,
                                                  c + j * ldc, ldc);
    if (j < n)
        direct_last_cols<V, direct_nr - 1, MASKED_A, BETA>(n - j, rows, k, ap, astep, b + j * bjs, bps, bjs, alpha,
                                                           beta, c + j * ldc, ldc);
}

// Steps of k in one chunk of a transposed A (the stack buffer holds a strip
// of 2 L rows by this many steps).
inline constexpr qvr_int direct_kc = 128;

template <class V, bool TA, bool TB, int BETA>
inline void direct_kernel(qvr_int m, qvr_int n, qvr_int k, const typename V::T* alpha, const typename V::T* a,
                          qvr_int lda, const typename V::T* b, qvr_int ldb, const typename V::T* beta,
                          typename V::T* c, qvr_int ldc) {
    using T = typename V::T;
    constexpr int L = V::L;
    constexpr qvr_int mr = 2 * L;
    if (m < 1 || n < 1) return;
    const T al = *alpha;
    // The beta-1 form never reads beta.
    const T be = BETA == beta_general ? *beta : T(1);
    // op(B)(p, j): B(p, j) as stored, or B(j, p) when transposed.
    const qvr_int bps = TB ? ldb : 1;
    const qvr_int bjs = TB ? 1 : ldb;
    if (!TA) {
        for (qvr_int i = 0; i < m; i += mr) {
            const qvr_int rows = m - i < mr ? m - i : mr;
            direct_strip<V, true, BETA>(rows, n, k, a + i, lda, b, bps, bjs, al, be, c + i, ldc);
        }
        return;
    }
    alignas(64) T buf[direct_kc * mr];
    // At least one chunk, so that k = 0 still applies beta.
    qvr_int k0 = 0;
    do {
        const qvr_int kc = k - k0 < direct_kc ? k - k0 : direct_kc;
        for (qvr_int i = 0; i < m; i += mr) {
            const qvr_int rows = m - i < mr ? m - i : mr;
            // op(A)(i + r, k0 + p) = A(k0 + p, i + r), laid out by steps of k;
            // rows past the strip are zero.
            for (qvr_int r = 0; r < mr; ++r) {
                if (r < rows) {
                    const T* src = a + k0 + (i + r) * lda;
                    for (qvr_int p = 0; p < kc; ++p) buf[p * mr + r] = src[p];
                } else {
                    for (qvr_int p = 0; p < kc; ++p) buf[p * mr + r] = T(0);
                }
            }
            const T* bk = b + k0 * bps;
            if (k0 == 0)
                direct_strip<V, false, BETA>(rows, n, kc, buf, mr, bk, bps, bjs, al, be, c + i, ldc);
            else
                direct_strip<V, false, beta_one>(rows, n, kc, buf, mr, bk, bps, bjs, al, be, c + i, ldc);
        }
        k0 += kc;
    } while (k0 < k);
}

}  // namespace direct
}  // namespace QVR_PATH_NS
