// One register-blocked real GEMM micro-kernel for every path of the strategy
// layer: C block (m x n) gains (general member) or receives (beta-zero member)
// the product of packed A and packed B. A path fixes four things: its vector
// type, its register block MR x NR, the rule that says how many partial sums a
// tile keeps, and the layout of packed B.
//
// Packed A: floor(m/MR) row panels of MR rows, then one panel for each set bit
// of m mod MR, largest first (MR = 24: 16, 8, 4, 2, 1; MR = 12: 8, 4, 2, 1).
// A panel of h rows holds its k steps one after the other, h values each, rows
// in order: element (i, p) of the panel is value p*h + i. Panels follow each
// other with no gap, so the panel of row r starts r*k values in.
//
// Packed B: floor(n/NR) column panels of NR columns, then one panel for each
// set bit of n mod NR, largest first. Plain layout: a panel of w columns holds
// its k steps one after the other, w values each, columns in order (element
// (p, j) is value p*w + j). Grouped layout (the four-step kernels): a panel of
// w columns holds floor(k/4) groups of 4w values, column j's four values of
// the group at 4j .. 4j+3 in k order; then, when k mod 4 is 2 or 3, a pair
// block of 2w values (column j's two values at 2j, 2j+1); then, when k is odd,
// a single block of w values (column j's last value at j).
//
// Result: every element starts from +0.0 and takes one fused multiply-add
// (one rounding) per k step, in increasing k. A tile whose rule gives it P = 2
// or 4 partial sums deals the steps of its unrolled part (the first 4*floor(k/4)
// steps) round-robin, step p into sum p mod P, each sum in increasing k; after
// them the sums are joined, s0 + s1 or (s0 + s1) + (s2 + s3), and the k mod 4
// remaining steps go on fusing into the joined sum. With fewer than four steps
// nothing is joined: all steps go into sum 0. The general member then stores
// sum + C (one rounding); the beta-zero member stores the sum and never reads
// C. Since every element's order is fixed, the bits do not depend on how the
// work is scheduled.
//
// The kernel reads exactly the packed data it uses (no read-ahead past a
// panel) and touches only the m x n elements of C: a tile's rows are vectors
// of the path's width, the last one masked when the tile height is not a
// multiple of it.
#pragma once
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

#include "blas/level3/kernels/fma4step.h"
#include "blas/simd/vec.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace gemm_micro {

// The result rule of the paths whose every element is one chain over k.
struct one_chain {
    static constexpr int parts(int, int) { return 1; }
};

enum class b_layout { plain, grouped4 };

// Largest power of two strictly below x (x >= 2): the first remainder panel.
constexpr int pow2_below(int x) {
    int p = 1;
    while (p * 2 < x) p *= 2;
    return p;
}

// One tile of H rows and W columns at `a` (its A panel), `b` (its B panel)
// and `c` (its first C element).
template <class V, int H, int W, int P, b_layout BL, bool B0>
inline void tile(qvr_int k, const typename V::T *a, const typename V::T *b, typename V::T *c, qvr_int ldc) {
    static_assert(P == 1 || P == 2 || P == 4, "one, two or four partial sums");
    static_assert(BL == b_layout::plain || P == 1, "the grouped layout keeps one chain");
    using T = typename V::T;
    using R = typename V::V;
    constexpr int L = V::L;
    constexpr int RV = (H + L - 1) / L;
    constexpr int TAIL = H - (RV - 1) * L;
    constexpr bool MASKED = TAIL != L;
    const typename V::M mk = V::mask(MASKED ? TAIL : 0);

    auto load_rows = [&](const T *p, int r) -> R {
        if constexpr (MASKED) {
            if (r == RV - 1) return V::mload(p + r * L, mk);
        }
        return V::load(p + r * L);
    };

    R acc[P][RV][W];
    for (int s = 0; s < P; ++s)
        for (int r = 0; r < RV; ++r)
            for (int j = 0; j < W; ++j) acc[s][r][j] = V::zero();

    // One k step p into partial sum s, B values of the step at bp[j * bs].
    auto step = [&](int s, qvr_int p, const T *bp, int bs) {
        R av[RV];
#pragma GCC unroll 4
        for (int r = 0; r < RV; ++r) av[r] = load_rows(a + p * H, r);
#pragma GCC unroll 28
        for (int j = 0; j < W; ++j) {
            const R bj = V::set1(bp[j * bs]);
#pragma GCC unroll 4
            for (int r = 0; r < RV; ++r) acc[s][r][j] = V::fmadd(av[r], bj, acc[s][r][j]);
        }
    };

    const qvr_int q = k >> 2;
    if constexpr (BL == b_layout::grouped4) {
        for (qvr_int g = 0; g < q; ++g) {
            R a0[RV], a1[RV], a2[RV], a3[RV];
            const T *ag = a + 4 * g * H;
#pragma GCC unroll 4
            for (int r = 0; r < RV; ++r) {
                a0[r] = load_rows(ag, r);
                a1[r] = load_rows(ag + H, r);
                a2[r] = load_rows(ag + 2 * H, r);
                a3[r] = load_rows(ag + 3 * H, r);
            }
            const T *bg = b + 4 * W * g;
#pragma GCC unroll 28
            for (int j = 0; j < W; ++j) {
#pragma GCC unroll 4
                for (int r = 0; r < RV; ++r) QVR_FMA4STEP(V, acc[0][r][j], a0[r], a1[r], a2[r], a3[r], bg + 4 * j);
            }
        }
        const qvr_int rem = k - 4 * q;
        const T *bt = b + 4 * W * q;
        qvr_int p = 4 * q;
        if (rem >= 2) {
            step(0, p, bt, 2);
            step(0, p + 1, bt + 1, 2);
            bt += 2 * W;
            p += 2;
        }
        if (rem & 1) step(0, p, bt, 1);
    } else {
        if constexpr (P == 1) {
            for (qvr_int p = 0; p < k; ++p) step(0, p, b + p * W, 1);
        } else {
            for (qvr_int g = 0; g < q; ++g) {
#pragma GCC unroll 4
                for (int u = 0; u < 4; ++u) step(u % P, 4 * g + u, b + (4 * g + u) * W, 1);
            }
            if (q > 0) {
                for (int r = 0; r < RV; ++r)
                    for (int j = 0; j < W; ++j) {
                        if constexpr (P == 2) {
                            acc[0][r][j] = V::add(acc[0][r][j], acc[1][r][j]);
                        } else {
                            acc[0][r][j] = V::add(V::add(acc[0][r][j], acc[1][r][j]),
                                                  V::add(acc[2][r][j], acc[3][r][j]));
                        }
                    }
            }
            for (qvr_int p = 4 * q; p < k; ++p) step(0, p, b + p * W, 1);
        }
    }

    // C update, columns in order; the sum comes first in the addition.
#pragma GCC unroll 28
    for (int j = 0; j < W; ++j) {
        T *cj = c + j * ldc;
#pragma GCC unroll 4
        for (int r = 0; r < RV; ++r) {
            R v = acc[0][r][j];
            const bool part = MASKED && r == RV - 1;
            if constexpr (!B0) v = V::add(v, part ? V::mload(cj + r * L, mk) : V::load(cj + r * L));
            if (part) {
                V::mstore(cj + r * L, mk, v);
            } else {
                V::store(cj + r * L, v);
            }
        }
    }
}

// All column tiles of one row panel of H rows: NR-wide tiles, then one tile
// for each set bit of the remaining columns, largest first.
template <class V, int H, int NR, class Rule, b_layout BL, bool B0, int W>
inline void column_rest(qvr_int cols, qvr_int k, const typename V::T *a, const typename V::T *&b,
                        typename V::T *&c, qvr_int ldc) {
    if (cols & W) {
        tile<V, H, W, Rule::parts(H, W), BL, B0>(k, a, b, c, ldc);
        b += W * k;
        c += W * ldc;
    }
    if constexpr (W > 1) column_rest<V, H, NR, Rule, BL, B0, W / 2>(cols, k, a, b, c, ldc);
}

template <class V, int H, int NR, class Rule, b_layout BL, bool B0>
inline void row_panel(qvr_int n, qvr_int k, const typename V::T *a, const typename V::T *pb,
                      typename V::T *c, qvr_int ldc) {
    const typename V::T *b = pb;
    qvr_int cols = n;
    for (; cols >= NR; cols -= NR) {
        tile<V, H, NR, Rule::parts(H, NR), BL, B0>(k, a, b, c, ldc);
        b += NR * k;
        c += NR * ldc;
    }
    if constexpr (NR > 1) column_rest<V, H, NR, Rule, BL, B0, pow2_below(NR)>(cols, k, a, b, c, ldc);
}

template <class V, int NR, class Rule, b_layout BL, bool B0, int H>
inline void row_rest(qvr_int rows, qvr_int n, qvr_int k, const typename V::T *&a, const typename V::T *pb,
                     typename V::T *&c, qvr_int ldc) {
    if (rows & H) {
        row_panel<V, H, NR, Rule, BL, B0>(n, k, a, pb, c, ldc);
        a += H * k;
        c += H;
    }
    if constexpr (H > 1) row_rest<V, NR, Rule, BL, B0, H / 2>(rows, n, k, a, pb, c, ldc);
}

// The kernel: rows in panels of MR, then the remainder panels; every row
// panel walks all of packed B from its start.
template <class V, int MR, int NR, class Rule, b_layout BL, bool B0>
inline void kernel(const qvr_int *mp, const qvr_int *np, const qvr_int *kp, const typename V::T *pa,
                   const typename V::T *pb, typename V::T *c, qvr_int ldc) {
    const qvr_int m = *mp, n = *np;
    const qvr_int k = *kp > 0 ? *kp : 0;
    if (m <= 0 || n <= 0) return;
    const typename V::T *a = pa;
    qvr_int rows = m;
    for (; rows >= MR; rows -= MR) {
        row_panel<V, MR, NR, Rule, BL, B0>(n, k, a, pb, c, ldc);
        a += MR * k;
        c += MR;
    }
    if constexpr (MR > 1) row_rest<V, NR, Rule, BL, B0, pow2_below(MR)>(rows, n, k, a, pb, c, ldc);
}

}  // namespace gemm_micro
}  // namespace QVR_PATH_NS
