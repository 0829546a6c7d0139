// Seven-argument single-precision complex GEMV kernels in 128-bit vectors of
// two complex elements (lane pair 0: lanes 0 and 1, lane pair 1: lanes 2 and
// 3), written once for two load disciplines:
//
// - free placement (Aligned = false): unaligned 16-byte loads and stores,
//   nothing depends on an address;
// - aligned (Aligned = true): every 16-byte access lies on a 16-byte boundary.
//   When a's 16-byte phase is 8 the first row of every column block is taken
//   alone (8-byte accesses); the vector that runs down the rows with A (y for
//   op N, x otherwise) is read in 16-byte pieces when its phase equals a's and
//   in 8-byte halves otherwise (two copies of the loops). a, x and y must lie
//   on 8-byte boundaries.
//
// Order of the arithmetic (no multiply is fused with an addition): columns in
// blocks of 4 while 4 remain, then 2, then 1; rows (after the peel) in steps of
// 8, then at most one of 4, 2 and 1. A complex product v * s is
// addsub(dup_re(v) * (s.re, s.im), dup_im(v) * (s.im, s.re)).
// - op N: t_j = x_j * alpha; each y element adds A(i, j) * t_j in increasing
//   column order, one block after the other, so the result is the plain
//   column-order chain whatever the blocking or placement.
// - op T and C: per column two accumulators from +0: A times the duplicated
//   real parts of x, and A times the duplicated imaginary parts. Row i goes to
//   lane pair (i - p) mod 2 with p = 1 for a peeled first row (which goes to
//   lane pair 0), else 0; the single last row goes to lane pair 0. Per lane
//   pair T: (RR - II, IR + RI), C: (II + RR, RI - IR); then the two lane pairs
//   are added, the sum multiplied by alpha and added to y(j).
//
// Odd members: with an odd lda every other column lies 8 bytes off the grid
// of the block's first column, so the odd-numbered columns of a block are read
// in the 8- and 4-row steps by loads that start one element later, re-paired
// by a shuffle (first and last element of the step loaded alone), in the
// 2-row step as two halves. The arithmetic is that of the even members.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace cgemv_sse {

enum vec_mode { unaligned_vec, aligned_vec, halves_vec };

inline std::uintptr_t addr(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

// One element into lane pair 0 (lane pair 1 zero), or into lane pair 1.
inline __m128 load_lo(const float *p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p));
}
inline __m128 load_hi(const float *p) {
    return _mm_loadh_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p));
}
inline __m128 load_halves(const float *p) {
    return _mm_loadh_pi(load_lo(p), reinterpret_cast<const __m64 *>(p + 2));
}
inline void store_lo(float *p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64 *>(p), v); }
inline void store_halves(float *p, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64 *>(p), v);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(p + 2), v);
}
template <bool Al>
inline __m128 load_a(const float *p) {
    return Al ? _mm_load_ps(p) : _mm_loadu_ps(p);
}
template <int V>
inline __m128 load_v(const float *p) {
    if constexpr (V == aligned_vec) return _mm_load_ps(p);
    else if constexpr (V == halves_vec) return load_halves(p);
    else return _mm_loadu_ps(p);
}
template <int V>
inline void store_v(float *p, __m128 v) {
    if constexpr (V == aligned_vec) _mm_store_ps(p, v);
    else if constexpr (V == halves_vec) store_halves(p, v);
    else _mm_storeu_ps(p, v);
}
inline __m128 swap_parts(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
// Lane pair 1 of lo, then lane pair 0 of hi.
inline __m128 join(__m128 lo, __m128 hi) { return _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 2)); }
// v * s for both elements of v; s = (s.re, s.im, s.re, s.im), ss its swap.
inline __m128 cmul(__m128 v, __m128 s, __m128 ss) {
    return _mm_addsub_ps(_mm_mul_ps(_mm_moveldup_ps(v), s), _mm_mul_ps(_mm_movehdup_ps(v), ss));
}
inline __m128 dup_element(const float *p) {
    const __m128 v = load_lo(p);
    return _mm_movelh_ps(v, v);
}

// Rows r .. r + R - 1 of one column (p at row r) as R / 2 vectors; Shift reads
// them by loads that start one element later, re-paired.
template <int R, bool Shift, bool Al>
inline void column_step(const float *p, __m128 *v) {
    if constexpr (!Shift) {
#pragma GCC unroll 4
        for (int k = 0; k < R / 2; ++k) v[k] = load_a<Al>(p + 4 * k);
    } else {
        __m128 prev = load_hi(p);
#pragma GCC unroll 4
        for (int k = 0; k < R / 2 - 1; ++k) {
            const __m128 next = load_a<Al>(p + 2 + 4 * k);
            v[k] = join(prev, next);
            prev = next;
        }
        v[R / 2 - 1] = join(prev, load_lo(p + 2 * (R - 1)));
    }
}

template <int R, bool Odd, bool Al>
inline void column_rows(const float *p, int c, __m128 *v) {
    if (Odd && (c & 1)) column_step<R, true, Al>(p, v);
    else column_step<R, false, Al>(p, v);
}
template <bool Odd, bool Al>
inline __m128 column_pair(const float *p, int c) {
    return (Odd && (c & 1)) ? load_halves(p) : load_a<Al>(p);
}
inline void prefetch(const float *p) { _mm_prefetch(reinterpret_cast<const char *>(p + 32), _MM_HINT_T0); }

// op N over one block of W columns: y += A(:, block) * t.
template <int W, bool Odd, bool Al, int V>
inline void n_block(qvr_int m, const float *a, qvr_int lda, const __m128 *t, const __m128 *ts, float *y,
                    bool peel) {
    const float *col[W];
#pragma GCC unroll 4
    for (int c = 0; c < W; ++c) col[c] = a + 2 * c * lda;
    qvr_int i = 0;
    if (peel) {
        __m128 yv = load_lo(y);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) yv = _mm_add_ps(yv, cmul(load_lo(col[c]), t[c], ts[c]));
        store_lo(y, yv);
        i = 1;
    }
    for (; m - i >= 8; i += 8) {
        __m128 v[W][4];
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            if (W == 4) prefetch(col[c] + 2 * i);
            column_rows<8, Odd, Al>(col[c] + 2 * i, c, v[c]);
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            __m128 yv = load_v<V>(y + 2 * (i + 2 * k));
#pragma GCC unroll 4
            for (int c = 0; c < W; ++c) yv = _mm_add_ps(yv, cmul(v[c][k], t[c], ts[c]));
            store_v<V>(y + 2 * (i + 2 * k), yv);
        }
    }
    if (m - i >= 4) {
        __m128 yv[2] = {load_v<V>(y + 2 * i), load_v<V>(y + 2 * i + 4)};
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            __m128 v[2];
            column_rows<4, Odd, Al>(col[c] + 2 * i, c, v);
            yv[0] = _mm_add_ps(yv[0], cmul(v[0], t[c], ts[c]));
            yv[1] = _mm_add_ps(yv[1], cmul(v[1], t[c], ts[c]));
        }
        store_v<V>(y + 2 * i, yv[0]);
        store_v<V>(y + 2 * i + 4, yv[1]);
        i += 4;
    }
    if (m - i >= 2) {
        __m128 yv = load_v<V>(y + 2 * i);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) yv = _mm_add_ps(yv, cmul(column_pair<Odd, Al>(col[c] + 2 * i, c), t[c], ts[c]));
        store_v<V>(y + 2 * i, yv);
        i += 2;
    }
    if (m - i >= 1) {
        __m128 yv = load_lo(y + 2 * i);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) yv = _mm_add_ps(yv, cmul(load_lo(col[c] + 2 * i), t[c], ts[c]));
        store_lo(y + 2 * i, yv);
    }
}

template <bool Odd, bool Al, int V>
inline void n_all(qvr_int m, qvr_int n, __m128 al, __m128 als, const float *a, qvr_int lda, const float *x,
                  float *y, bool peel) {
    __m128 t[4], ts[4];
    qvr_int j = 0;
    auto scale = [&](int w) {
        for (int c = 0; c < w; ++c) {
            t[c] = cmul(dup_element(x + 2 * (j + c)), al, als);
            ts[c] = swap_parts(t[c]);
        }
    };
    for (; n - j >= 4; j += 4) {
        scale(4);
        n_block<4, Odd, Al, V>(m, a + 2 * j * lda, lda, t, ts, y, peel);
    }
    if (n - j >= 2) {
        scale(2);
        n_block<2, Odd, Al, V>(m, a + 2 * j * lda, lda, t, ts, y, peel);
        j += 2;
    }
    if (n - j >= 1) {
        scale(1);
        n_block<1, Odd, Al, V>(m, a + 2 * j * lda, lda, t, ts, y, peel);
    }
}

// op T or C over one block of W columns: y(block) += alpha * op(A(:, block)) x.
template <int W, bool Odd, bool Al, int V, bool Conj>
inline void t_block(qvr_int m, const float *a, qvr_int lda, const float *x, float *y, __m128 al, __m128 als,
                    bool peel) {
    const float *col[W];
    __m128 re[W], im[W];
#pragma GCC unroll 4
    for (int c = 0; c < W; ++c) {
        col[c] = a + 2 * c * lda;
        re[c] = _mm_setzero_ps();
        im[c] = _mm_setzero_ps();
    }
    qvr_int i = 0;
    if (peel) {
        const __m128 xv = load_lo(x), xr = _mm_moveldup_ps(xv), xi = _mm_movehdup_ps(xv);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            const __m128 v = load_lo(col[c]);
            re[c] = _mm_add_ps(re[c], _mm_mul_ps(v, xr));
            im[c] = _mm_add_ps(im[c], _mm_mul_ps(v, xi));
        }
        i = 1;
    }
    for (; m - i >= 8; i += 8) {
        __m128 v[W][4];
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            if (W == 4) prefetch(col[c] + 2 * i);
            column_rows<8, Odd, Al>(col[c] + 2 * i, c, v[c]);
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128 xv = load_v<V>(x + 2 * (i + 2 * k));
            const __m128 xr = _mm_moveldup_ps(xv), xi = _mm_movehdup_ps(xv);
#pragma GCC unroll 4
            for (int c = 0; c < W; ++c) {
                re[c] = _mm_add_ps(re[c], _mm_mul_ps(v[c][k], xr));
                im[c] = _mm_add_ps(im[c], _mm_mul_ps(v[c][k], xi));
            }
        }
    }
    if (m - i >= 4) {
        __m128 xr[2], xi[2];
        for (int k = 0; k < 2; ++k) {
            const __m128 xv = load_v<V>(x + 2 * (i + 2 * k));
            xr[k] = _mm_moveldup_ps(xv);
            xi[k] = _mm_movehdup_ps(xv);
        }
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            __m128 v[2];
            column_rows<4, Odd, Al>(col[c] + 2 * i, c, v);
            for (int k = 0; k < 2; ++k) {
                re[c] = _mm_add_ps(re[c], _mm_mul_ps(v[k], xr[k]));
                im[c] = _mm_add_ps(im[c], _mm_mul_ps(v[k], xi[k]));
            }
        }
        i += 4;
    }
    if (m - i >= 2) {
        const __m128 xv = load_v<V>(x + 2 * i), xr = _mm_moveldup_ps(xv), xi = _mm_movehdup_ps(xv);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            const __m128 v = column_pair<Odd, Al>(col[c] + 2 * i, c);
            re[c] = _mm_add_ps(re[c], _mm_mul_ps(v, xr));
            im[c] = _mm_add_ps(im[c], _mm_mul_ps(v, xi));
        }
        i += 2;
    }
    if (m - i >= 1) {
        const __m128 xv = load_lo(x + 2 * i), xr = _mm_moveldup_ps(xv), xi = _mm_movehdup_ps(xv);
#pragma GCC unroll 4
        for (int c = 0; c < W; ++c) {
            const __m128 v = load_lo(col[c] + 2 * i);
            re[c] = _mm_add_ps(re[c], _mm_mul_ps(v, xr));
            im[c] = _mm_add_ps(im[c], _mm_mul_ps(v, xi));
        }
    }
    __m128 s[W];
#pragma GCC unroll 4
    for (int c = 0; c < W; ++c) {
        // T: (RR - II, IR + RI) per lane pair; C: (RI - IR, II + RR), the
        // parts swapped back by the multiplication with alpha.
        const __m128 r = Conj ? _mm_addsub_ps(im[c], swap_parts(re[c])) : _mm_addsub_ps(re[c], swap_parts(im[c]));
        const __m128 d = _mm_add_ps(r, _mm_movehl_ps(r, r));
        s[c] = Conj ? _mm_addsub_ps(_mm_mul_ps(_mm_movehdup_ps(d), al), _mm_mul_ps(_mm_moveldup_ps(d), als))
                    : cmul(d, al, als);
    }
    // The block's results go to y at once: pairs of elements as one vector
    // (aligned accesses, or 8-byte halves off a 16-byte boundary, when Al).
    if constexpr (W == 1) {
        store_lo(y, _mm_add_ps(load_lo(y), s[0]));
    } else {
#pragma GCC unroll 2
        for (int c = 0; c < W; c += 2) {
            const __m128 sv = _mm_movelh_ps(s[c], s[c + 1]);
            float *yp = y + 2 * c;
            if (!Al) _mm_storeu_ps(yp, _mm_add_ps(_mm_loadu_ps(yp), sv));
            else if (addr(yp) & 15) store_halves(yp, _mm_add_ps(load_halves(yp), sv));
            else _mm_store_ps(yp, _mm_add_ps(_mm_load_ps(yp), sv));
        }
    }
}

template <bool Odd, bool Al, int V, bool Conj>
inline void t_all(qvr_int m, qvr_int n, __m128 al, __m128 als, const float *a, qvr_int lda, const float *x,
                  float *y, bool peel) {
    qvr_int j = 0;
    for (; n - j >= 4; j += 4) t_block<4, Odd, Al, V, Conj>(m, a + 2 * j * lda, lda, x, y + 2 * j, al, als, peel);
    if (n - j >= 2) {
        t_block<2, Odd, Al, V, Conj>(m, a + 2 * j * lda, lda, x, y + 2 * j, al, als, peel);
        j += 2;
    }
    if (n - j >= 1) t_block<1, Odd, Al, V, Conj>(m, a + 2 * j * lda, lda, x, y + 2 * j, al, als, peel);
}

// A kernel: Op 0 N, 1 T, 2 C.
template <int Op, bool Odd, bool Aligned>
inline void kernel(const qvr_int *m_, const qvr_int *n_, const float *alpha, const float *a, const qvr_int *lda_,
                   const float *x, float *y) {
    const qvr_int m = *m_, n = *n_, lda = *lda_;
    if (m < 1 || n < 1) return;
    const __m128 al = dup_element(alpha), als = swap_parts(al);
    if constexpr (!Aligned) {
        if constexpr (Op == 0) n_all<Odd, false, unaligned_vec>(m, n, al, als, a, lda, x, y, false);
        else t_all<Odd, false, unaligned_vec, Op == 2>(m, n, al, als, a, lda, x, y, false);
    } else {
        const bool peel = (addr(a) & 8) != 0;
        const bool same = ((addr(a) ^ addr(Op == 0 ? static_cast<const float *>(y) : x)) & 8) == 0;
        if constexpr (Op == 0) {
            if (same) n_all<Odd, true, aligned_vec>(m, n, al, als, a, lda, x, y, peel);
            else n_all<Odd, true, halves_vec>(m, n, al, als, a, lda, x, y, peel);
        } else {
            if (same) t_all<Odd, true, aligned_vec, Op == 2>(m, n, al, als, a, lda, x, y, peel);
            else t_all<Odd, true, halves_vec, Op == 2>(m, n, al, als, a, lda, x, y, peel);
        }
    }
}

}  // namespace cgemv_sse
}  // namespace QVR_PATH_NS
