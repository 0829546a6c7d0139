// The single-precision kernel set of the avx path: packers, the kernel
// routine, its two 8 x 8 inner kernels and its tail kernel, and the
// request-4096 copies (older_sgemm_avx_set.h states the layouts and the
// order of the sums).
//
// 8 x 8 kernels. A tile of 8 rows (one A panel) by 8 columns (one B panel)
// lives in eight accumulators without any broadcast of single values: the
// step's A vector a (row r in lane r) and its pair-swapped copy a' (lanes
// 1 0 3 2 5 4 7 6) meet the four B values of columns 0..3 repeated in both
// halves, bL, and that vector with its pairs swapped, bL' (columns 2 3 0 1);
// bH, bH' the same for columns 4..7. Accumulators 0..3 take a times bL, bL',
// bH, bH'; 4..7 take a' times the same. So lane l of each accumulator owns one
// element of the tile (row l or l ^ 1, column l mod 4 or its xor with 2) and
// every element sees its products one step after another, each rounded and
// then added: S = +0, S = S + a(i, k) * b(k, j) for k = 0, 1, ... . A blend of
// each accumulator pair, a lane shuffle inside the halves and an interleave
// turn them into columns at the end of the tile. Four-wide B panels use
// accumulators 0, 1, 4 and 5 only; the narrow panel computes four columns and
// stores the real ones, so an element gets the same bits in any panel.
//
// Tail kernel. The 1 .. 7 rows left below the groups of eight take each
// element as a dot product over the depth with the depth in the lanes: eight
// steps of A rows and of B columns are transposed in 4 x 4 blocks inside the
// 128-bit halves, so that lane l of an element's accumulator collects the
// steps k = l mod 8; a fixed reduction and the leftover steps one by one
// follow. Single columns of 1 .. 3 rows run the depth sixteen steps at a time
// and keep, for row 0 of one and two rows, the two halves of every sixteen in
// two accumulators joined before the reduction. Loads read exactly the rows
// and columns the tile uses (masked or narrow loads for the last ones), so
// nothing past the last step of a panel and none of the unused positions of
// the A panel or the narrow B panel is touched.
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "blas/level3/older_sgemm_avx_set.h"

namespace QVR_PATH_NS {
namespace {

inline qvr_int round4(qvr_int k) { return (k + 3) / 4 * 4; }

// ---------------------------------------------------------------- 8 x 8 tile

// The columns of the tile: accumulators x (a times bX) and xs (a times bX'),
// y (a' times bX) and ys (a' times bX') give two columns each.
struct col_pair {
    __m256 lo, hi;
};
inline col_pair to_columns(__m256 x, __m256 xs, __m256 y, __m256 ys, bool second) {
    // After the blends t holds columns 0 1 0 1 (or 2 3 2 3) of rows l, u the
    // same of rows l ^ 1.
    const __m256 t = second ? _mm256_blend_ps(xs, x, 0xCC) : _mm256_blend_ps(x, xs, 0xCC);
    const __m256 u = second ? _mm256_blend_ps(ys, y, 0xCC) : _mm256_blend_ps(y, ys, 0xCC);
    const __m256 tp = _mm256_permute_ps(t, 0xD8);  // lanes 0 2 1 3 in each half
    const __m256 up = _mm256_permute_ps(u, 0xD8);
    return {_mm256_unpacklo_ps(tp, up), _mm256_unpackhi_ps(up, tp)};
}

template <bool B0>
inline void put_column(float *c, __m256 v) {
    if (B0)
        _mm256_storeu_ps(c, v);
    else
        _mm256_storeu_ps(c, _mm256_add_ps(v, _mm256_loadu_ps(c)));
}

// One 8-row tile against a B panel of W (8 or 4) floats a step over K steps;
// stores the first `cols` columns. Kept out of line: inlined into the panel
// loops it loses registers to their counters and spills in the depth loop.
template <int W, bool B0>
__attribute__((noinline)) void tile8(const float *a, const float *b, qvr_int K, float *c, qvr_int ldc, int cols) {
    for (int j = 0; j < cols; ++j) _mm_prefetch(reinterpret_cast<const char *>(c + j * ldc + 8), _MM_HINT_T0);
    __m256 c0 = _mm256_setzero_ps(), c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0;
#define QVR_SAVX_STEP_(s) QVR_SAVX_STEP_AT_(a + 8 * (s), b + W * (s))
#define QVR_SAVX_STEP_AT_(ap, bp)                                                                     \
    do {                                                                                              \
        const __m256 av = _mm256_load_ps(ap);                                                         \
        const __m256 as = _mm256_permute_ps(av, 0xB1);                                                \
        const __m256 bl = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(bp));                  \
        const __m256 bls = _mm256_permute_ps(bl, 0x4E);                                               \
        c0 = _mm256_add_ps(c0, _mm256_mul_ps(av, bl));                                                \
        c1 = _mm256_add_ps(c1, _mm256_mul_ps(av, bls));                                               \
        c4 = _mm256_add_ps(c4, _mm256_mul_ps(as, bl));                                                \
        c5 = _mm256_add_ps(c5, _mm256_mul_ps(as, bls));                                               \
        if (W == 8) {                                                                                 \
            const __m256 bh = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>((bp) + 4));        \
            const __m256 bhs = _mm256_permute_ps(bh, 0x4E);                                           \
            c2 = _mm256_add_ps(c2, _mm256_mul_ps(av, bh));                                            \
            c3 = _mm256_add_ps(c3, _mm256_mul_ps(av, bhs));                                           \
            c6 = _mm256_add_ps(c6, _mm256_mul_ps(as, bh));                                            \
            c7 = _mm256_add_ps(c7, _mm256_mul_ps(as, bhs));                                           \
        }                                                                                             \
    } while (0)
    qvr_int k = 0;
    for (; k + 8 <= K; k += 8) {
        const char *ahead = reinterpret_cast<const char *>(a + 8 * k);
        _mm_prefetch(ahead + 512, _MM_HINT_T0);
        _mm_prefetch(ahead + 576, _MM_HINT_T0);
        _mm_prefetch(ahead + 640, _MM_HINT_T0);
        _mm_prefetch(ahead + 704, _MM_HINT_T0);
        // One step at a time: unrolled, the compiler hoists the loads and
        // lane swaps of later steps and runs out of registers.
        const float *ap = a + 8 * k, *const aend = ap + 64, *bp = b + W * k;
#pragma GCC unroll 1
        for (; ap != aend; ap += 8, bp += W) QVR_SAVX_STEP_AT_(ap, bp);
    }
    if (k + 4 <= K) {
        const char *ahead = reinterpret_cast<const char *>(a + 8 * k);
        _mm_prefetch(ahead + 512, _MM_HINT_T0);
        _mm_prefetch(ahead + 576, _MM_HINT_T0);
#pragma GCC unroll 1
        for (qvr_int s = k; s < k + 4; ++s) QVR_SAVX_STEP_(s);
        k += 4;
    }
    // A depth that is not a multiple of 4 is outside the contract; its last
    // steps still go one by one rather than past the panels.
    for (; k < K; ++k) QVR_SAVX_STEP_(k);
#undef QVR_SAVX_STEP_
#undef QVR_SAVX_STEP_AT_
    const col_pair p01 = to_columns(c0, c1, c4, c5, false);
    const col_pair p23 = to_columns(c0, c1, c4, c5, true);
    put_column<B0>(c, p01.lo);
    if (cols > 1) put_column<B0>(c + ldc, p01.hi);
    if (cols > 2) put_column<B0>(c + 2 * ldc, p23.lo);
    if (cols > 3) put_column<B0>(c + 3 * ldc, p23.hi);
    if (W == 8) {
        const col_pair p45 = to_columns(c2, c3, c6, c7, false);
        const col_pair p67 = to_columns(c2, c3, c6, c7, true);
        put_column<B0>(c + 4 * ldc, p45.lo);
        put_column<B0>(c + 5 * ldc, p45.hi);
        put_column<B0>(c + 6 * ldc, p67.lo);
        put_column<B0>(c + 7 * ldc, p67.hi);
    }
}

template <bool B0>
void inner_m8(const qvr_int *mp, const qvr_int *np, const qvr_int *kp, const float *a, const qvr_int *sap,
              const float *b, const qvr_int *sbp, float *c, const qvr_int *ldcp) {
    const qvr_int m = *mp, n = *np, K = *kp, sa = *sap, sb = *sbp, ldc = *ldcp;
    const qvr_int panels = m / 8;
    qvr_int j = 0;
    for (; j + 8 <= n; j += 8, b += sb)
        for (qvr_int p = 0; p < panels; ++p) tile8<8, B0>(a + p * sa, b, K, c + 8 * p + j * ldc, ldc, 8);
    if (n - j >= 4) {
        for (qvr_int p = 0; p < panels; ++p) tile8<4, B0>(a + p * sa, b, K, c + 8 * p + j * ldc, ldc, 4);
        j += 4;
        b += sb / 2;
    }
    if (n - j > 0)
        for (qvr_int p = 0; p < panels; ++p)
            tile8<4, B0>(a + p * sa, b, K, c + 8 * p + j * ldc, ldc, int(n - j));
}

// ---------------------------------------------------------------- tail kernel

// Lanes 0..2 loaded, lane 3 not touched (result zero).
alignas(16) const uint32_t mask3[4] = {0x80000000u, 0x80000000u, 0x80000000u, 0u};

// Exactly `count` (1 .. 4) floats from p into the low lanes.
template <int Count>
inline __m128 load_part(const float *p) {
    if constexpr (Count >= 4) return _mm_loadu_ps(p);
    if constexpr (Count == 3) return _mm_maskload_ps(p, _mm_load_si128(reinterpret_cast<const __m128i *>(mask3)));
    if constexpr (Count == 2) return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p)));
    return _mm_load_ss(p);
}

// v[s] = [x(s) | x(s + 4)] for s = 0..3, each x holding four positions;
// afterwards v[t] holds position t of steps 0..3 | 4..7, depth in the lanes.
inline void transpose_halves(__m256 (&v)[4]) {
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpacklo_ps(v[2], v[3]);
    const __m256 t2 = _mm256_unpackhi_ps(v[0], v[1]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    v[0] = _mm256_shuffle_ps(t0, t1, 0x44);
    v[1] = _mm256_shuffle_ps(t0, t1, 0xEE);
    v[2] = _mm256_shuffle_ps(t2, t3, 0x44);
    v[3] = _mm256_shuffle_ps(t2, t3, 0xEE);
}

// Positions [0, Count) of the eight steps g .. g+7 of a panel of `step`
// floats a step, starting at p, as depth vectors out[0 .. Count).
template <int Count>
__attribute__((always_inline)) inline void depth_vectors(const float *p, qvr_int step, __m256 *out) {
    constexpr int lo = Count < 4 ? Count : 4;
    __m256 v[4];
    for (int s = 0; s < 4; ++s)
        v[s] = _mm256_insertf128_ps(_mm256_castps128_ps256(load_part<lo>(p + s * step)),
                                    load_part<lo>(p + (s + 4) * step), 1);
    transpose_halves(v);
    for (int t = 0; t < lo; ++t) out[t] = v[t];
    if constexpr (Count > 4) {
        __m256 w[4];
        for (int s = 0; s < 4; ++s)
            w[s] = _mm256_insertf128_ps(_mm256_castps128_ps256(load_part<Count - 4>(p + 4 + s * step)),
                                        load_part<Count - 4>(p + 4 + (s + 4) * step), 1);
        transpose_halves(w);
        for (int t = 0; t < Count - 4; ++t) out[4 + t] = w[t];
    }
}

// One position of a four-wide panel over eight steps, read one float a step.
inline __m256 narrow_column(const float *p) {
    return _mm256_setr_ps(p[0], p[4], p[8], p[12], p[16], p[20], p[24], p[28]);
}

// S = ((x0 + x4) + (x2 + x6)) + ((x1 + x5) + (x3 + x7)).
inline float reduce8(__m256 x) {
    const __m128 v = _mm_add_ps(_mm256_castps256_ps128(x), _mm256_extractf128_ps(x, 1));
    const __m128 w = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(w, _mm_shuffle_ps(w, w, 1)));
}

inline void update(float *c, float s, bool beta0) { *c = beta0 ? s : s + *c; }

// An M x W tile (W = 8 or 4) against a panel of W floats a step.
template <int M, int W>
inline void tail_tile(const float *a, const float *b, qvr_int K, bool beta0, float *c, qvr_int ldc) {
    __m256 acc[M][W];
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < W; ++j) acc[i][j] = _mm256_setzero_ps();
    qvr_int k = 0;
    for (; k + 8 <= K; k += 8) {
        __m256 ar[M], bc[W];
        depth_vectors<M>(a + 8 * k, 8, ar);
        depth_vectors<(W < 4 ? W : 4)>(b + W * k, W, bc);
        if constexpr (W == 8) depth_vectors<4>(b + W * k + 4, W, bc + 4);
#pragma GCC unroll 8
        for (int i = 0; i < M; ++i)
#pragma GCC unroll 8
            for (int j = 0; j < W; ++j) acc[i][j] = _mm256_add_ps(acc[i][j], _mm256_mul_ps(ar[i], bc[j]));
    }
    const qvr_int k8 = k;
    for (int j = 0; j < W; ++j)
        for (int i = 0; i < M; ++i) {
            float s = k8 > 0 ? reduce8(acc[i][j]) : 0.0f;
            for (qvr_int q = k8; q < K; ++q) s = s + a[8 * q + i] * b[W * q + j];
            update(c + i + j * ldc, s, beta0);
        }
}

// An M x 1 tile against position 0 of a panel of four floats a step (b
// points at the column's position).
template <int M>
inline void tail_column(const float *a, const float *b, qvr_int K, bool beta0, float *c) {
    if constexpr (M >= 4) {
        __m256 acc[M];
        for (int i = 0; i < M; ++i) acc[i] = _mm256_setzero_ps();
        qvr_int k = 0;
        for (; k + 8 <= K; k += 8) {
            __m256 ar[M];
            depth_vectors<M>(a + 8 * k, 8, ar);
            const __m256 bc = narrow_column(b + 4 * k);
            for (int i = 0; i < M; ++i) acc[i] = _mm256_add_ps(acc[i], _mm256_mul_ps(ar[i], bc));
        }
        for (int i = 0; i < M; ++i) {
            float s = k > 0 ? reduce8(acc[i]) : 0.0f;
            for (qvr_int q = k; q < K; ++q) s = s + a[8 * q + i] * b[4 * q];
            update(c + i, s, beta0);
        }
    } else {
        // Sixteen steps at a time; row 0 of one and two rows keeps the two
        // halves in x and y.
        constexpr bool split0 = M <= 2;
        __m256 x[M], y = _mm256_setzero_ps();
        for (int i = 0; i < M; ++i) x[i] = _mm256_setzero_ps();
        qvr_int k = 0;
        for (; k + 16 <= K; k += 16) {
            __m256 a1[M], a2[M];
            depth_vectors<M>(a + 8 * k, 8, a1);
            depth_vectors<M>(a + 8 * (k + 8), 8, a2);
            const __m256 b1 = narrow_column(b + 4 * k), b2 = narrow_column(b + 4 * (k + 8));
            for (int i = 0; i < M; ++i) {
                x[i] = _mm256_add_ps(x[i], _mm256_mul_ps(a1[i], b1));
                if (split0 && i == 0)
                    y = _mm256_add_ps(y, _mm256_mul_ps(a2[i], b2));
                else
                    x[i] = _mm256_add_ps(x[i], _mm256_mul_ps(a2[i], b2));
            }
        }
        if (split0) x[0] = _mm256_add_ps(x[0], y);
        for (int i = 0; i < M; ++i) {
            float s = k > 0 ? reduce8(x[i]) : 0.0f;
            for (qvr_int q = k; q < K; ++q) s = s + a[8 * q + i] * b[4 * q];
            update(c + i, s, beta0);
        }
    }
}

template <int M>
void tail_rows(const float *a, const float *b, qvr_int P, qvr_int n, qvr_int K, bool beta0, float *c, qvr_int ldc) {
    qvr_int j = 0;
    for (; j + 8 <= n; j += 8, b += P) tail_tile<M, 8>(a, b, K, beta0, c + j * ldc, ldc);
    if (n - j >= 4) {
        tail_tile<M, 4>(a, b, K, beta0, c + j * ldc, ldc);
        j += 4;
        b += P / 2;
    }
    for (qvr_int t = 0; j < n; ++j, ++t) tail_column<M>(a, b + t, K, beta0, c + j * ldc);
}

// ---------------------------------------------------------------- packing

// Rows 0..7 of r[i] as columns: out[j] lane i = r[i] lane j.
inline void transpose8(__m256 (&r)[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// The 8-lane panels of a block whose lane i at depth p is src(8q + i, p):
// `lanes_contig` says the lanes of one depth are adjacent in memory (else the
// depths of one lane are). Scale: multiply by *alpha (one rounding) or copy.
// Writes the full panels [0, full) and nothing else.
template <bool Scale>
void full_panels8(qvr_int full, qvr_int k, const float *src, qvr_int ld, bool lanes_contig, float *dst, qvr_int P,
                  float alpha) {
    const __m256 al = _mm256_set1_ps(alpha);
    auto sc = [&](__m256 v) { return Scale ? _mm256_mul_ps(v, al) : v; };
    for (qvr_int q = 0; q < full; ++q) {
        float *d = dst + q * P;
        if (lanes_contig) {
            // lane i at depth p: src[8q + i + p * ld]
            const float *s = src + 8 * q;
            for (qvr_int p = 0; p < k; ++p) _mm256_storeu_ps(d + 8 * p, sc(_mm256_loadu_ps(s + p * ld)));
        } else {
            // lane i at depth p: src[p + (8q + i) * ld]
            const float *s = src + 8 * q * ld;
            qvr_int p = 0;
            for (; p + 8 <= k; p += 8) {
                __m256 r[8];
                for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(s + i * ld + p);
                transpose8(r);
                for (int t = 0; t < 8; ++t) _mm256_storeu_ps(d + 8 * (p + t), sc(r[t]));
            }
            for (; p < k; ++p)
                for (int i = 0; i < 8; ++i) d[8 * p + i] = Scale ? alpha * s[p + i * ld] : s[p + i * ld];
        }
    }
}

// Packs count x k (lane index, depth) of src into the packed A layout:
// element (i, p) is src[i + p * ld] (lanes_contig) or src[p + i * ld].
// Scale with *alpha or copy; `partial_lanes` is how many lanes of a last
// partial panel are written (0: only the real rows, below depth k).
template <bool Scale>
void pack_a_layout(qvr_int count, qvr_int k, const float *src, qvr_int ld, bool lanes_contig, float *dst, qvr_int P,
                   float alpha, bool fill_partial) {
    if (count <= 0 || k <= 0) return;
    const qvr_int kp = round4(k), full = count / 8, r = count - 8 * full;
    full_panels8<Scale>(full, k, src, ld, lanes_contig, dst, P, alpha);
    // lanes written in the last partial panel: its rows, or 4 / 8 with +0
    // past the rows when filling.
    const qvr_int w = r == 0 ? 0 : fill_partial ? (r <= 4 ? 4 : 8) : r;
    if (r > 0) {
        float *d = dst + full * P;
        const qvr_int i0 = 8 * full;
        for (qvr_int p = 0; p < k; ++p)
            for (qvr_int i = 0; i < w; ++i) {
                float v = 0.0f;
                if (i < r) {
                    const float x = lanes_contig ? src[i0 + i + p * ld] : src[p + (i0 + i) * ld];
                    v = Scale ? alpha * x : x;
                }
                d[8 * p + i] = v;
            }
    }
    for (qvr_int q = 0; q < full + (r > 0); ++q) {
        const qvr_int lanes = q < full ? 8 : (fill_partial ? w : 8);
        for (qvr_int p = k; p < kp; ++p)
            for (qvr_int i = 0; i < lanes; ++i) dst[q * P + 8 * p + i] = 0.0f;
    }
}

// Where column `col` of an n-column packed B block lies: the panel's start,
// its floats a step and the lane.
struct b_spot {
    qvr_int start, width, lane;
};
inline b_spot b_where(qvr_int col, qvr_int n, qvr_int P) {
    const qvr_int nf = n / 8 * 8;
    if (col < nf) return {col / 8 * P, 8, col % 8};
    const bool four = n - nf >= 4;
    if (four && col < nf + 4) return {(n / 8) * P, 4, col - nf};
    return {(n / 8) * P + (four ? P / 2 : 0), 4, col - nf - (four ? 4 : 0)};
}

// Packs k x n op(B) into one plane of the packed B layout; value(p, col)
// gives the element, `full_fast` packs the 8-column panels (nullptr: through
// value). Writes every lane of every panel step up to kp.
template <class Value, class Fast>
void pack_b_layout(qvr_int k, qvr_int n, float *dst, qvr_int P, Value value, Fast full_fast) {
    if (k <= 0 || n <= 0) return;
    const qvr_int kp = round4(k), nf = n / 8 * 8;
    full_fast(nf / 8);
    for (qvr_int q = 0; q < nf / 8; ++q)
        for (qvr_int p = k; p < kp; ++p) _mm256_storeu_ps(dst + q * P + 8 * p, _mm256_setzero_ps());
    // The four-column panel and the narrow one, four lanes a step.
    for (qvr_int col0 = nf; col0 < n; col0 += 4) {
        const b_spot s = b_where(col0, n, P);
        const qvr_int cols = n - col0 < 4 ? n - col0 : 4;
        float *d = dst + s.start;
        for (qvr_int p = 0; p < kp; ++p)
            for (qvr_int l = 0; l < 4; ++l) d[4 * p + l] = (p < k && l < cols) ? value(p, col0 + l) : 0.0f;
    }
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {
namespace {
namespace sx = QVR_PATH_NS;
}

void sgemm_inner_m8_b0_avx(QVR_SAVX_INNER_ARGS_, float *) {
    (void)transa, (void)transb, (void)alpha, (void)beta;
    sx::inner_m8<true>(m, n, k, a, a_stride, b, b_stride, c, ldc);
}

void sgemm_inner_m8_avx(QVR_SAVX_INNER_ARGS_, float *) {
    (void)transa, (void)transb, (void)alpha, (void)beta;
    sx::inner_m8<false>(m, n, k, a, a_stride, b, b_stride, c, ldc);
}

void sgemm_inner_tail_avx(QVR_SAVX_INNER_ARGS_, int32_t b_format) {
    (void)transa, (void)transb, (void)alpha, (void)a_stride;
    const qvr_int K = *k, P = *b_stride, ld = *ldc, rows = *m, cols = *n;
    if (rows <= 0 || cols <= 0 || b_format != 2 || rows >= 8) return;
    const bool beta0 = *beta == 0.0f;
    switch (rows) {
        case 1: sx::tail_rows<1>(a, b, P, cols, K, beta0, c, ld); break;
        case 2: sx::tail_rows<2>(a, b, P, cols, K, beta0, c, ld); break;
        case 3: sx::tail_rows<3>(a, b, P, cols, K, beta0, c, ld); break;
        case 4: sx::tail_rows<4>(a, b, P, cols, K, beta0, c, ld); break;
        case 5: sx::tail_rows<5>(a, b, P, cols, K, beta0, c, ld); break;
        case 6: sx::tail_rows<6>(a, b, P, cols, K, beta0, c, ld); break;
        default: sx::tail_rows<7>(a, b, P, cols, K, beta0, c, ld); break;
    }
}

void sgemm_kernel_wrapper_avx(QVR_SAVX_INNER_ARGS_, float *kbuf, int32_t b_format) {
    const qvr_int m8 = *m / 8 * 8, r = *m - m8;
    if (m8 > 0)
        (*beta == 0.0f ? sgemm_inner_m8_b0_avx : sgemm_inner_m8_avx)(transa, transb, &m8, n, k, alpha, a, a_stride,
                                                                     b, b_stride, beta, c, ldc, kbuf);
    if (r != 0)
        sgemm_inner_tail_avx(transa, transb, &r, n, k, alpha, a + (m8 / 8) * *a_stride, a_stride, b, b_stride, beta,
                             c + m8, ldc, b_format);
}

void sgemm_pack_a_n_avx(const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda, float *dest,
                        const qvr_int *stride, const float *alpha) {
    if (*m <= 0 || *k <= 0) return;
    sx::pack_a_layout<true>(*m, *k, a, *lda, true, dest, *stride, *alpha, false);
}

void sgemm_pack_a_t_avx(const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda, float *dest,
                        const qvr_int *stride, const float *alpha) {
    if (*m <= 0 || *k <= 0) return;
    sx::pack_a_layout<true>(*m, *k, a, *lda, false, dest, *stride, *alpha, false);
}

void sgemm_pack_b_n_avx(const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb, float *dest,
                        const qvr_int *stride, const void *) {
    const qvr_int ld = *ldb, P = *stride, kk = *k;
    sx::pack_b_layout(
        kk, *n, dest, P, [&](qvr_int p, qvr_int col) { return b[p + col * ld]; },
        [&](qvr_int full) { sx::full_panels8<false>(full, kk, b, ld, false, dest, P, 0.0f); });
}

void sgemm_pack_b_t_avx(const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb, float *dest,
                        const qvr_int *stride, const void *) {
    const qvr_int ld = *ldb, P = *stride, kk = *k;
    sx::pack_b_layout(
        kk, *n, dest, P, [&](qvr_int p, qvr_int col) { return b[col + p * ld]; },
        [&](qvr_int full) { sx::full_panels8<false>(full, kk, b, ld, true, dest, P, 0.0f); });
}

int32_t sgemm_pack_a_copy_avx(int32_t request, const char *trans, const void *, const void *, const void *,
                              const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda,
                              float *const *dest, const qvr_int *stride) {
    if (request != 4096) return 1;
    const bool plain = trans[0] == 'N' || trans[0] == 'n';
    sx::pack_a_layout<false>(*m, *k, a, *lda, plain, *dest, *stride, 0.0f, true);
    return 0;
}

int32_t sgemm_pack_b_split_avx(int32_t request, const char *trans, const void *, const void *, const void *,
                               const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb,
                               float *const *planes, const qvr_int *stride, const float *alpha) {
    if (request != 4096) return 1;
    const qvr_int ld = *ldb, P = *stride, kk = *k, nn = *n;
    const char t = trans[0];
    const int form = (t == 'N' || t == 'n') ? 0 : (t == 'T' || t == 't') ? 1 : 2;  // B, B^T, B^H
    const float ar = alpha[0], ai = alpha[1];
    const bool copy = ar == 1.0f && ai == 0.0f;
    // Element (p, col) of op(B): its real and imaginary words.
    auto at = [&](qvr_int p, qvr_int col) { return form == 0 ? b + 2 * p + col * ld : b + 2 * col + p * ld; };
    auto re = [&](qvr_int p, qvr_int col) {
        const float *e = at(p, col);
        if (copy) return e[0];
        return form == 2 ? ar * e[0] + ai * e[1] : ar * e[0] - ai * e[1];
    };
    auto im = [&](qvr_int p, qvr_int col) {
        const float *e = at(p, col);
        if (copy) return form == 2 ? -e[1] : e[1];
        return form == 2 ? ai * e[0] - ar * e[1] : ai * e[0] + ar * e[1];
    };
    for (int plane = 0; plane < 2; ++plane) {
        float *dst = planes[plane];
        auto value = [&](qvr_int p, qvr_int col) { return plane == 0 ? re(p, col) : im(p, col); };
        sx::pack_b_layout(kk, nn, dst, P, value, [&](qvr_int full) {
            for (qvr_int q = 0; q < full; ++q)
                for (qvr_int p = 0; p < kk; ++p)
                    for (qvr_int l = 0; l < 8; ++l) dst[q * P + 8 * p + l] = value(p, 8 * q + l);
        });
    }
    return 0;
}

}  // namespace qvr
