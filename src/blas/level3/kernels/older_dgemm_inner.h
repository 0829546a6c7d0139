// Bodies of the DGEMM inner and edge kernels of the sse42 and ssse3 kernel
// sets (older framework); the members are one line each in
// older_dgemm_inner.inc. SSE2 arithmetic (plus SSE3's load-and-duplicate),
// separate multiply and add: nothing here needs SSE4.1.
//
// Main kernels. The three sets arrange their register blocks differently,
// but every element of C receives its products one at a time in increasing
// depth, from +0, so the block shape is a matter of speed only:
//   pair_swap_a (sse42): 2 x W (W = 8, 4, 2 stored columns). Per step the A
//     pair x = (a0, a1) and its swap; straight(t) += x * (b_t, b_t+1) and
//     swapped(t) += swap(x) * (b_t, b_t+1). Column t is (straight.lo,
//     swapped.lo), column t + 1 (swapped.hi, straight.hi).
//   dup_b (ssse3): 4 x W, B expanded to (b, b) pairs in the scratch; sums are
//     already columns.
//   swap_b (ssse3_sse41): 4 x W (W = 4, 2), pairs b01, b23 and their swaps;
//     column 0 rows 0-1 is (s1.lo, s2.hi), column 1 (s2.lo, s1.hi), ...
//
// Edge kernels: the order of their partial sums follows the register blocks
// of their sets and is written out in plain scalar code (every operation a
// rounded double operation, in the order the lanes would take).
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace older_dgemm_inner_detail {

enum class block { pair_swap_a, dup_b, swap_b };

inline qvr_int round4(qvr_int k) { return (k + 3) & ~qvr_int(3); }
// transb "N" / "n": op(B) is B itself.
inline bool b_by_columns_packb(const char *t) { return (static_cast<unsigned char>(t[0]) & 0x4E) == 0x4E; }
inline bool b_by_columns_edge(const char *t) { return (static_cast<unsigned char>(t[0]) & 0xDF) == 'N'; }

template <bool Aligned> inline __m128d load_c(const double *p) {
    if constexpr (Aligned) return _mm_load_pd(p);
    else return _mm_loadu_pd(p);
}
template <bool Aligned> inline void store_c(double *p, __m128d v) {
    if constexpr (Aligned) _mm_store_pd(p, v);
    else _mm_storeu_pd(p, v);
}
template <bool Beta0, bool Aligned> inline void update(double *p, __m128d s) {
    if constexpr (Beta0) store_c<Aligned>(p, s);
    else store_c<Aligned>(p, _mm_add_pd(s, load_c<Aligned>(p)));
}

// ---------------------------------------------------------------- blocks
// Each runs `steps` depth steps of one sliver of packed A (a) against one
// ready sliver of B (b, stored width W) and updates the nc real columns of the
// row block at c.

template <int W, bool Beta0, bool Aligned>
inline void block_pair_swap_a(const double *a, const double *b, qvr_int steps, qvr_int nc, double *c,
                              qvr_int ldc) {
    constexpr int P = W / 2;
    __m128d st[P], sw[P];
#pragma GCC unroll 16
    for (int t = 0; t < P; ++t) st[t] = sw[t] = _mm_setzero_pd();
#pragma GCC unroll 2
    for (qvr_int s = 0; s < steps; ++s) {
        const __m128d x = _mm_load_pd(a + 2 * s);
        const __m128d xs = _mm_shuffle_pd(x, x, 1);
    #pragma GCC unroll 16
        for (int t = 0; t < P; ++t) {
            const __m128d y = _mm_load_pd(b + W * s + 2 * t);
            st[t] = _mm_add_pd(st[t], _mm_mul_pd(x, y));
            sw[t] = _mm_add_pd(sw[t], _mm_mul_pd(xs, y));
        }
    }
#pragma GCC unroll 16
    for (int t = 0; t < P; ++t) {
        if (2 * t < nc) update<Beta0, Aligned>(c + (2 * t) * ldc, _mm_unpacklo_pd(st[t], sw[t]));
        if (2 * t + 1 < nc) update<Beta0, Aligned>(c + (2 * t + 1) * ldc, _mm_unpackhi_pd(sw[t], st[t]));
    }
}

template <int W, bool Beta0, bool Aligned>
inline void block_dup_b(const double *a, const double *b, qvr_int steps, qvr_int nc, double *c, qvr_int ldc) {
    __m128d s01[W], s23[W];
#pragma GCC unroll 16
    for (int t = 0; t < W; ++t) s01[t] = s23[t] = _mm_setzero_pd();
#pragma GCC unroll 2
    for (qvr_int s = 0; s < steps; ++s) {
        const __m128d a01 = _mm_load_pd(a + 4 * s), a23 = _mm_load_pd(a + 4 * s + 2);
    #pragma GCC unroll 16
        for (int t = 0; t < W; ++t) {
            const __m128d bt = _mm_load_pd(b + 2 * (W * s + t));
            s01[t] = _mm_add_pd(s01[t], _mm_mul_pd(a01, bt));
            s23[t] = _mm_add_pd(s23[t], _mm_mul_pd(a23, bt));
        }
    }
#pragma GCC unroll 16
    for (int t = 0; t < W; ++t) {
        if (t >= nc) break;
        update<Beta0, Aligned>(c + t * ldc, s01[t]);
        update<Beta0, Aligned>(c + t * ldc + 2, s23[t]);
    }
}

template <int W, bool Beta0, bool Aligned>
inline void block_swap_b(const double *a, const double *b, qvr_int steps, qvr_int nc, double *c, qvr_int ldc) {
    constexpr int P = W / 2;  // column pairs: 2 (W = 4) or 1 (W = 2)
    __m128d sa[P][2], sb[P][2];  // [pair][rows 01 / 23]: straight, swapped
#pragma GCC unroll 16
    for (int t = 0; t < P; ++t)
    #pragma GCC unroll 16
        for (int r = 0; r < 2; ++r) sa[t][r] = sb[t][r] = _mm_setzero_pd();
#pragma GCC unroll 2
    for (qvr_int s = 0; s < steps; ++s) {
        const __m128d a01 = _mm_load_pd(a + 4 * s), a23 = _mm_load_pd(a + 4 * s + 2);
    #pragma GCC unroll 16
        for (int t = 0; t < P; ++t) {
            const __m128d y = _mm_load_pd(b + W * s + 2 * t);
            const __m128d ys = _mm_shuffle_pd(y, y, 1);
            sa[t][0] = _mm_add_pd(sa[t][0], _mm_mul_pd(a01, y));
            sb[t][0] = _mm_add_pd(sb[t][0], _mm_mul_pd(a01, ys));
            sa[t][1] = _mm_add_pd(sa[t][1], _mm_mul_pd(a23, y));
            sb[t][1] = _mm_add_pd(sb[t][1], _mm_mul_pd(a23, ys));
        }
    }
#pragma GCC unroll 16
    for (int t = 0; t < P; ++t)
    #pragma GCC unroll 16
        for (int r = 0; r < 2; ++r) {
            // (low of one, high of the other)
            if (2 * t < nc) update<Beta0, Aligned>(c + (2 * t) * ldc + 2 * r, _mm_shuffle_pd(sa[t][r], sb[t][r], 2));
            if (2 * t + 1 < nc)
                update<Beta0, Aligned>(c + (2 * t + 1) * ldc + 2 * r, _mm_shuffle_pd(sb[t][r], sa[t][r], 2));
        }
}

template <block K> struct geometry;
template <> struct geometry<block::pair_swap_a> {
    static constexpr qvr_int rows = 2, full = 8;
    // Stored width of a sliver of nc columns.
    static qvr_int width(qvr_int nc) { return nc >= 4 ? nc : nc == 3 ? 4 : 2; }
};
template <> struct geometry<block::dup_b> {
    static constexpr qvr_int rows = 4, full = 4;
    static qvr_int width(qvr_int nc) { return nc; }
};
template <> struct geometry<block::swap_b> {
    static constexpr qvr_int rows = 4, full = 4;
    static qvr_int width(qvr_int nc) { return nc == 3 ? 4 : nc == 4 ? 4 : 2; }
};

template <block K, bool Beta0, bool Aligned>
inline void run_block(qvr_int w, const double *a, const double *b, qvr_int steps, qvr_int nc, double *c,
                      qvr_int ldc) {
    if constexpr (K == block::pair_swap_a) {
        if (w == 8) block_pair_swap_a<8, Beta0, Aligned>(a, b, steps, nc, c, ldc);
        else if (w == 4) block_pair_swap_a<4, Beta0, Aligned>(a, b, steps, nc, c, ldc);
        else block_pair_swap_a<2, Beta0, Aligned>(a, b, steps, nc, c, ldc);
    } else if constexpr (K == block::dup_b) {
        if (w == 4) block_dup_b<4, Beta0, Aligned>(a, b, steps, nc, c, ldc);
        else if (w == 3) block_dup_b<3, Beta0, Aligned>(a, b, steps, nc, c, ldc);
        else if (w == 2) block_dup_b<2, Beta0, Aligned>(a, b, steps, nc, c, ldc);
        else block_dup_b<1, Beta0, Aligned>(a, b, steps, nc, c, ldc);
    } else {
        if (w == 4) block_swap_b<4, Beta0, Aligned>(a, b, steps, nc, c, ldc);
        else block_swap_b<2, Beta0, Aligned>(a, b, steps, nc, c, ldc);
    }
}

// One sliver of op(B) (columns j0 .. j0 + nc - 1) into the scratch at stored
// width w: steps k .. kp - 1 and the padding columns +0; Dup: every value as
// a (b, b) pair.
template <bool Dup>
inline void pack_sliver(const double *b, qvr_int ldb, bool by_columns, qvr_int j0, qvr_int nc, qvr_int w, qvr_int k,
                        qvr_int kp, double *work) {
    for (qvr_int q = 0; q < kp; ++q)
        for (qvr_int t = 0; t < w; ++t) {
            double v = 0.0;
            if (q < k && t < nc) v = by_columns ? b[q + (j0 + t) * ldb] : b[(j0 + t) + q * ldb];
            if constexpr (Dup) work[2 * (q * w + t)] = work[2 * (q * w + t) + 1] = v;
            else work[q * w + t] = v;
        }
}

// Expands a packed sliver (stored width w, kp steps) into (b, b) pairs.
inline void duplicate_sliver(const double *src, qvr_int w, qvr_int kp, double *work) {
    const qvr_int count = w * kp;
    for (qvr_int e = 0; e < count; ++e) _mm_store_pd(work + 2 * e, _mm_loaddup_pd(src + e));
}

// The main kernel: whole slivers of rows (m a multiple of the sliver height),
// B packed (Packed) or op(B) of the caller's matrix.
template <block K, bool Packed, bool Beta0, bool Aligned>
void main_kernel(const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp_, const double *a,
                 const qvr_int *ldap, const double *b, const qvr_int *ldbp, double *c, const qvr_int *ldcp,
                 double *work) {
    using G = geometry<K>;
    const qvr_int m = *mp, n = *np, k = *kp_, lda = *ldap, ldb = *ldbp, ldc = *ldcp;
    if (n <= 0) return;
    const qvr_int steps = round4(k);
    const bool by_columns = Packed ? true : b_by_columns_packb(transb);
    const qvr_int blocks = m / G::rows;
    qvr_int j0 = 0;
    const double *panel = b;  // packed: start of the current sliver
    while (j0 < n) {
        const qvr_int left = n - j0;
        const qvr_int nc = left >= G::full ? G::full : (left >= 4 ? 4 : left);
        const qvr_int w = G::width(nc);
        const double *ready;
        if constexpr (Packed) {
            if (nc == G::full) panel = b + (j0 / G::full) * ldb;
            else if (j0 % G::full == 0) panel = b + (j0 / G::full) * ldb;  // first sliver after the full ones
            if constexpr (K == block::dup_b) {
                duplicate_sliver(panel, w, steps, work);
                ready = work;
            } else {
                ready = panel;
            }
        } else {
            pack_sliver<K == block::dup_b>(b, ldb, by_columns, j0, nc, w, k, steps, work);
            ready = work;
        }
        double *cj = c + j0 * ldc;
        for (qvr_int p = 0; p < blocks; ++p) {
            double *cb = cj + p * G::rows;
            for (qvr_int t = 0; t < nc; ++t) _mm_prefetch(reinterpret_cast<const char *>(cb + G::rows + t * ldc),
                                                          _MM_HINT_T0);
            run_block<K, Beta0, Aligned>(w, a + p * lda, ready, steps, nc, cb, ldc);
        }
        if constexpr (Packed) panel += w * steps;  // the narrow slivers lie back to back
        j0 += nc;
    }
}

// ---------------------------------------------------------------- edges
// Depth sums of one output. p(l) is the rounded product of depth l.

// Two lanes over depth pairs from q, depth 0 first when q = 1, the odd depth
// last; plain order when k < q + 2 or `plain`.
template <class P> inline double sum_pairs(P p, qvr_int k, qvr_int q, bool plain) {
    if (k <= 0) return 0.0;
    if (plain || k < q + 2) {
        double s = 0.0;
        for (qvr_int l = 0; l < k; ++l) s = s + p(l);
        return s;
    }
    const qvr_int e = k - ((k - q) % 2);
    double r0 = q == 1 ? 0.0 + p(0) : 0.0, r1 = 0.0;
    for (qvr_int l = q; l < e; l += 2) {
        r0 = r0 + p(l);
        r1 = r1 + p(l + 1);
    }
    double s = r0 + r1;
    if (e < k) s = s + p(e);
    return s;
}

// Class sums over blocks of eight depths from q (classes (l - q) mod Cls),
// combined pairwise, then the depths after the last block one by one; plain
// order when k < q + 8 or `plain`.
template <int Cls, class P> inline double sum_octets(P p, qvr_int k, qvr_int q, bool plain) {
    if (k <= 0) return 0.0;
    if (plain || k < q + 8) {
        double s = 0.0;
        for (qvr_int l = 0; l < k; ++l) s = s + p(l);
        return s;
    }
    const qvr_int e = k - ((k - q) % 8);
    double r[Cls];
    for (int i = 0; i < Cls; ++i) r[i] = 0.0;
    if (q == 1) r[0] = 0.0 + p(0);
    for (qvr_int l = q; l < e; ++l) r[(l - q) % Cls] = r[(l - q) % Cls] + p(l);
    double s;
    if constexpr (Cls == 8) s = ((r[0] + r[2]) + (r[4] + r[6])) + ((r[1] + r[3]) + (r[5] + r[7]));
    else if constexpr (Cls == 4) s = (r[0] + r[2]) + (r[1] + r[3]);
    else s = r[0] + r[1];
    for (qvr_int l = e; l < k; ++l) s = s + p(l);
    return s;
}

inline void put(double *c, double s, bool beta0) { *c = beta0 ? s : s + *c; }

// The one row below the row pairs of the sse42 set: a(l) = A[2l].
inline void edge_sse42(const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp_, const double *a,
                       const double *b, const qvr_int *ldbp, const double *betap, double *c, const qvr_int *ldcp,
                       int32_t mode) {
    const qvr_int m = *mp, n = *np, k = *kp_, ldb = *ldbp, ldc = *ldcp;
    if (m < 1 || n < 1) return;
    const bool beta0 = *betap == 0.0;
    auto column = [&](const double *bc, qvr_int stride, qvr_int j) {  // b(l) = bc[l * stride]
        const double s = sum_octets<8>([&](qvr_int l) { return a[2 * l] * bc[l * stride]; }, k, 0, false);
        put(c + j * ldc, s, beta0);
    };
    auto tile = [&](const double *bt, qvr_int cstride, qvr_int lstride, qvr_int j0, qvr_int width) {
        // b(l, j0 + t) = bt[t * cstride + l * lstride]
        for (qvr_int t = 0; t < width; ++t) {
            const double *bc = bt + t * cstride;
            const double s =
                sum_pairs([&](qvr_int l) { return a[2 * l] * bc[l * lstride]; }, k, 0, false);
            put(c + (j0 + t) * ldc, s, beta0);
        }
    };
    if (mode != 2) {
        const bool cols = b_by_columns_edge(transb);
        const qvr_int cs = cols ? ldb : 1, ls = cols ? 1 : ldb;
        const qvr_int n4 = n / 4 * 4;
        for (qvr_int j = 0; j < n4; j += 4) tile(b + j * cs, cs, ls, j, 4);
        for (qvr_int j = n4; j < n; ++j) column(b + j * cs, ls, j);
        return;
    }
    const qvr_int n8 = n / 8;
    for (qvr_int t = 0; t < n8; ++t) tile(b + t * ldb, 1, 8, 8 * t, 8);
    const double *g = b + n8 * ldb;
    qvr_int j = 8 * n8, r = n - j;
    if (r >= 4) {
        tile(g, 1, 4, j, 4);
        g += 4 * k;
        j += 4;
        r -= 4;
    }
    const qvr_int w = r == 3 ? 4 : 2;
    for (qvr_int t = 0; t < r; ++t) column(g + t, w, j + t);
}

// The 1 to 3 rows below the whole slivers of an ssse3 set: a(i, l) = A[4l + i].
// Padded: the narrow packed sliver is 2 (one or two columns) or 4 (three)
// wide, else exactly as wide as its columns.
template <bool Padded>
void edge_ssse3(const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp_, const double *a,
                const double *b, const qvr_int *ldbp, const double *betap, double *c, const qvr_int *ldcp,
                int32_t mode) {
    const qvr_int m = *mp, n = *np, k = *kp_, ldb = *ldbp, ldc = *ldcp;
    if (m < 1 || n < 1) return;
    const bool beta0 = *betap == 0.0;
    const bool packed = mode == 2;
    const bool cols = !packed && b_by_columns_edge(transb);
    // Depth offset of a deciding column at bc: 0, 1, or -1 for plain order.
    auto offset = [&](const double *bc) -> qvr_int {
        if (!cols) return 0;
        const auto addr = reinterpret_cast<std::uintptr_t>(bc);
        return addr % 16 == 0 ? 0 : addr % 8 == 0 ? 1 : -1;
    };
    auto column = [&](const double *bc, qvr_int stride, qvr_int j) {
        const qvr_int q = offset(bc);
        const bool plain = q < 0;
        const qvr_int qq = plain ? 0 : q;
        for (qvr_int i = 0; i < m; ++i) {
            auto p = [&](qvr_int l) { return a[4 * l + i] * bc[l * stride]; };
            double s;
            if (m == 1) s = sum_octets<8>(p, k, qq, plain);
            else if (m == 2 && i == 0) s = sum_octets<4>(p, k, qq, plain);
            else s = sum_octets<2>(p, k, qq, plain);
            put(c + i + j * ldc, s, beta0);
        }
    };
    auto tile = [&](const double *bt, qvr_int cstride, qvr_int lstride, qvr_int j0) {
        const qvr_int q = offset(bt + 3 * cstride);
        const bool plain = q < 0;
        for (qvr_int t = 0; t < 4; ++t) {
            const double *bc = bt + t * cstride;
            for (qvr_int i = 0; i < m; ++i) {
                const double s = sum_pairs([&](qvr_int l) { return a[4 * l + i] * bc[l * lstride]; }, k,
                                           plain ? 0 : q, plain);
                put(c + i + (j0 + t) * ldc, s, beta0);
            }
        }
    };
    const qvr_int n4 = n / 4 * 4, r = n - n4;
    if (packed) {
        for (qvr_int j = 0; j < n4; j += 4) tile(b + (j / 4) * ldb, 1, 4, j);
        const double *g = b + (n / 4) * ldb;
        const qvr_int w = Padded ? (r == 3 ? 4 : 2) : r;
        for (qvr_int t = 0; t < r; ++t) column(g + t, w, n4 + t);
        return;
    }
    const qvr_int cs = cols ? ldb : 1, ls = cols ? 1 : ldb;
    for (qvr_int j = 0; j < n4; j += 4) tile(b + j * cs, cs, ls, j);
    for (qvr_int j = n4; j < n; ++j) column(b + j * cs, ls, j);
}

}  // namespace older_dgemm_inner_detail
}  // namespace QVR_PATH_NS
