// The single-precision kernel set of the sse42 path: its packers, its kernel
// slot, the 4 x 8 register-blocked main kernels and the kernel for the last 1
// to 3 rows of a block (older_sgemm_sse42_set.h states the layouts and the
// order of every sum).
//
// Main kernels. B is never broadcast: each column panel is copied once into
// the work buffer with every adjacent pair of columns duplicated, {b(p, 2t),
// b(p, 2t + 1), b(p, 2t), b(p, 2t + 1)}, and every row tile reuses it. A step
// multiplies the packed A vector x = {a0, a2, a1, a3} (the packers' row order)
// and its reversal x' = {a3, a1, a2, a0} by each pair vector, which covers the
// four rows of both columns of the pair with two products and two sums, P_t and
// Q_t. The row order 0, 2, 1, 3 is what makes the two products land on
// distinct (row, column) elements: P_t holds C(0, 2t), C(2, 2t + 1), C(1, 2t),
// C(3, 2t + 1), Q_t holds C(3, 2t), C(1, 2t + 1), C(2, 2t), C(0, 2t + 1). Every
// element is therefore a plain running sum over increasing k, product rounded
// then added, and only two shuffles per column pair restore the rows at the
// end. Eight accumulators, x, x' and the pair vector fit the sixteen
// registers.
//
// The rows kernel works in inner-product form: vectors run along k, so each
// element keeps four lane sums that are folded at the end; its column tiles
// and unrolls fix which sums those are.
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "blas/level3/older_sgemm_sse42_set.h"

namespace QVR_PATH_NS {
namespace sgemm_sse42 {

#define QVR_INL inline __attribute__((always_inline))
#define QVR_LAMBDA_INL __attribute__((always_inline))

QVR_INL qvr_int round4(qvr_int x) { return (x + 3) & ~qvr_int(3); }

// ---------------------------------------------------------------------------
// Work buffer: np pair vectors a step, 4 * np floats.

// Pairs of op(B) columns j0 .. j0 + w - 1 as stored (column-major): four steps
// of a column are one unaligned load, two columns interleave into the pair
// vectors of four steps.
inline void fill_plain_n(float *W, const float *b, qvr_int ldb, qvr_int w, qvr_int k, qvr_int kp) {
    const qvr_int np = (w + 1) / 2, S = 4 * np;
    for (qvr_int t = 0; t < np; ++t) {
        const float *c0 = b + 2 * t * ldb;
        const bool has1 = 2 * t + 1 < w;
        const float *c1 = c0 + ldb;
        float *d = W + 4 * t;
        qvr_int p = 0;
        if (has1) {
            for (; p + 4 <= k; p += 4) {
                const __m128 x0 = _mm_loadu_ps(c0 + p), x1 = _mm_loadu_ps(c1 + p);
                const __m128 lo = _mm_unpacklo_ps(x0, x1), hi = _mm_unpackhi_ps(x0, x1);
                _mm_store_ps(d + p * S, _mm_movelh_ps(lo, lo));
                _mm_store_ps(d + (p + 1) * S, _mm_movehl_ps(lo, lo));
                _mm_store_ps(d + (p + 2) * S, _mm_movelh_ps(hi, hi));
                _mm_store_ps(d + (p + 3) * S, _mm_movehl_ps(hi, hi));
            }
            for (; p < k; ++p) _mm_store_ps(d + p * S, _mm_setr_ps(c0[p], c1[p], c0[p], c1[p]));
        } else {
            const __m128 z = _mm_setzero_ps();
            for (; p + 4 <= k; p += 4) {
                const __m128 x0 = _mm_loadu_ps(c0 + p);
                const __m128 lo = _mm_unpacklo_ps(x0, z), hi = _mm_unpackhi_ps(x0, z);
                _mm_store_ps(d + p * S, _mm_movelh_ps(lo, lo));
                _mm_store_ps(d + (p + 1) * S, _mm_movehl_ps(lo, lo));
                _mm_store_ps(d + (p + 2) * S, _mm_movelh_ps(hi, hi));
                _mm_store_ps(d + (p + 3) * S, _mm_movehl_ps(hi, hi));
            }
            for (; p < k; ++p) _mm_store_ps(d + p * S, _mm_setr_ps(c0[p], 0.0f, c0[p], 0.0f));
        }
        for (; p < kp; ++p) _mm_store_ps(d + p * S, _mm_setzero_ps());
    }
}

// Duplicates the halves of four consecutive columns of one step.
QVR_INL void store_pairs(float *d, __m128 x) {
    _mm_store_ps(d, _mm_movelh_ps(x, x));
    _mm_store_ps(d + 4, _mm_movehl_ps(x, x));
}

// Pairs of a step of `w` values at row[0 .. w - 1] (a row of B used
// transposed, or a step of a packed panel of stored width `ws` >= w, whose
// lanes beyond the columns hold +0).
QVR_INL void fill_step(float *d, const float *row, qvr_int w) {
    if (w == 8) {
        store_pairs(d, _mm_loadu_ps(row));
        store_pairs(d + 8, _mm_loadu_ps(row + 4));
    } else if (w == 4) {
        store_pairs(d, _mm_loadu_ps(row));
    } else if (w == 2) {
        const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(row)));
        _mm_store_ps(d, _mm_movelh_ps(x, x));
    } else if (w == 3) {
        _mm_store_ps(d, _mm_setr_ps(row[0], row[1], row[0], row[1]));
        _mm_store_ps(d + 4, _mm_setr_ps(row[2], 0.0f, row[2], 0.0f));
    } else {
        _mm_store_ps(d, _mm_setr_ps(row[0], 0.0f, row[0], 0.0f));
    }
}

// op(B) used transposed: step p of the panel is w adjacent values at b + p * ldb.
inline void fill_plain_t(float *W, const float *b, qvr_int ldb, qvr_int w, qvr_int k, qvr_int kp) {
    const qvr_int S = 4 * ((w + 1) / 2);
    qvr_int p = 0;
    for (; p < k; ++p) fill_step(W + p * S, b + p * ldb, w);
    for (; p < kp; ++p)
        for (qvr_int q = 0; q < S; q += 4) _mm_store_ps(W + p * S + q, _mm_setzero_ps());
}

// A packed panel: stored width 8, 4 (4 and 3 columns) or 2 (2 and 1 column),
// read whole (its zero lanes become the zero partner columns).
inline void fill_packed(float *W, const float *panel, qvr_int w, qvr_int k) {
    const qvr_int ws = w == 8 ? 8 : w >= 3 ? 4 : 2;
    const qvr_int S = 4 * ((w + 1) / 2);
    for (qvr_int p = 0; p < k; ++p) {
        if ((p & 3) == 0) _mm_prefetch(reinterpret_cast<const char *>(W + p * S) + 1024, _MM_HINT_T0);
        fill_step(W + p * S, panel + p * ws, ws);
    }
}

// ---------------------------------------------------------------------------
// The 4-row tile against NP column pairs (wc <= 2 NP columns written back).
// C modes: store the sum (b0), add to C read aligned, add to C read unaligned.
enum cmode { c_store = 0, c_aligned = 1, c_unaligned = 2 };

// Column 2t of the tile is {P0, P2, Q2, Q0}, column 2t + 1 {Q3, Q1, P1, P3}.
template <int CM>
QVR_INL void put_pair(float *C, qvr_int ldc, qvr_int col, qvr_int wc, __m128 P, __m128 Q) {
    const __m128 even = _mm_shuffle_ps(P, Q, _MM_SHUFFLE(0, 2, 2, 0));
    const __m128 odd = _mm_shuffle_ps(Q, P, _MM_SHUFFLE(3, 1, 1, 3));
    auto put = [&](float *cj, __m128 r) QVR_LAMBDA_INL {
        if (CM == c_aligned) r = _mm_add_ps(_mm_load_ps(cj), r);
        if (CM == c_unaligned) r = _mm_add_ps(_mm_loadu_ps(cj), r);
        _mm_storeu_ps(cj, r);
    };
    put(C + col * ldc, even);
    if (col + 1 < wc) put(C + (col + 1) * ldc, odd);
}

// The accumulators are named registers, not an array: with an array the
// compiler keeps the tile in memory.
template <int NP, int CM>
QVR_INL void tile(const float *A, const float *W, qvr_int kp, float *C, qvr_int ldc, qvr_int wc) {
    __m128 P0 = _mm_setzero_ps(), Q0 = P0, P1 = P0, Q1 = P0, P2 = P0, Q2 = P0, P3 = P0, Q3 = P0;
    for (qvr_int j = 0; j < wc; ++j) _mm_prefetch(reinterpret_cast<const char *>(C + j * ldc + 4), _MM_HINT_T0);
    auto step = [&](qvr_int p) QVR_LAMBDA_INL {
        const __m128 x = _mm_loadu_ps(A + 4 * p);
        const __m128 xr = _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3));
        const float *w = W + p * 4 * NP;
        const __m128 v0 = _mm_load_ps(w);
        P0 = _mm_add_ps(P0, _mm_mul_ps(x, v0));
        Q0 = _mm_add_ps(Q0, _mm_mul_ps(xr, v0));
        if constexpr (NP >= 2) {
            const __m128 v1 = _mm_load_ps(w + 4);
            P1 = _mm_add_ps(P1, _mm_mul_ps(x, v1));
            Q1 = _mm_add_ps(Q1, _mm_mul_ps(xr, v1));
        }
        if constexpr (NP >= 4) {
            const __m128 v2 = _mm_load_ps(w + 8);
            P2 = _mm_add_ps(P2, _mm_mul_ps(x, v2));
            Q2 = _mm_add_ps(Q2, _mm_mul_ps(xr, v2));
            const __m128 v3 = _mm_load_ps(w + 12);
            P3 = _mm_add_ps(P3, _mm_mul_ps(x, v3));
            Q3 = _mm_add_ps(Q3, _mm_mul_ps(xr, v3));
        }
        // Ends the step for the compiler too: left free, it hoists the loads
        // of all unrolled steps, runs the sums one by one and spills them.
        __asm__("" : "+x"(P0), "+x"(Q0), "+x"(P1), "+x"(Q1), "+x"(P2), "+x"(Q2), "+x"(P3), "+x"(Q3));
    };
    qvr_int p = 0;
    for (; p + 8 <= kp; p += 8) {
        step(p);
        step(p + 1);
        step(p + 2);
        step(p + 3);
        step(p + 4);
        step(p + 5);
        step(p + 6);
        step(p + 7);
    }
    if (p + 4 <= kp) {
        step(p);
        step(p + 1);
        step(p + 2);
        step(p + 3);
        p += 4;
    }
    // Only a packed B whose depth is not a multiple of 4 leaves steps here.
    for (; p < kp; ++p) step(p);
    put_pair<CM>(C, ldc, 0, wc, P0, Q0);
    if constexpr (NP >= 2)
        if (wc > 2) put_pair<CM>(C, ldc, 2, wc, P1, Q1);
    if constexpr (NP >= 4) {
        if (wc > 4) put_pair<CM>(C, ldc, 4, wc, P2, Q2);
        if (wc > 6) put_pair<CM>(C, ldc, 6, wc, P3, Q3);
    }
}

template <int CM>
inline void row_tiles(qvr_int tiles, const float *a, qvr_int lda, const float *W, qvr_int kp, float *c, qvr_int ldc,
                      qvr_int w) {
    for (qvr_int r = 0; r < tiles; ++r) {
        const float *A = a + r * lda;
        float *C = c + 4 * r;
        if (w > 4)
            tile<4, CM>(A, W, kp, C, ldc, w);
        else if (w > 2)
            tile<2, CM>(A, W, kp, C, ldc, w);
        else
            tile<1, CM>(A, W, kp, C, ldc, w);
    }
}

template <bool Packed, int CM>
void inner(const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp_, const float *a,
           const qvr_int *ldap, const float *b, const qvr_int *ldbp, float *c, const qvr_int *ldcp, float *work) {
    const qvr_int m = *mp, n = *np, k = *kp_, lda = *ldap, ldb = *ldbp, ldc = *ldcp;
    // N and n (any letter with the bits of N) use B as stored.
    const bool bt = !Packed && (static_cast<unsigned char>(transb[0]) & 0x4E) != 0x4E;
    const qvr_int kp = Packed ? k : round4(k);
    const qvr_int tiles = m / 4;
    const float *panel = b;
    for (qvr_int j0 = 0; j0 < n;) {
        const qvr_int left = n - j0, w = left >= 8 ? 8 : left >= 4 ? 4 : left;
        if (Packed) {
            fill_packed(work, panel, w, k);
            panel += w == 8 ? ldb : 4 * k;
        } else if (bt) {
            fill_plain_t(work, b + j0, ldb, w, k, kp);
        } else {
            fill_plain_n(work, b + j0 * ldb, ldb, w, k, kp);
        }
        row_tiles<CM>(tiles, a, lda, work, kp, c + j0 * ldc, ldc, w);
        j0 += w;
    }
}

// ---------------------------------------------------------------------------
// Rows kernel.

// Four steps of the rows of a natural-order sliver: r[i] = {a(i, p), ..,
// a(i, p + 3)}.
QVR_INL void a_rows(const float *A, qvr_int p, __m128 r[4]) {
    r[0] = _mm_loadu_ps(A + 4 * p);
    r[1] = _mm_loadu_ps(A + 4 * p + 4);
    r[2] = _mm_loadu_ps(A + 4 * p + 8);
    r[3] = _mm_loadu_ps(A + 4 * p + 12);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
}

// Four steps of four adjacent columns stored step by step `rs` apart:
// r[j] = {B(p, j), .., B(p + 3, j)}.
QVR_INL void b_cols_rows(const float *base, qvr_int rs, __m128 r[4]) {
    r[0] = _mm_loadu_ps(base);
    r[1] = _mm_loadu_ps(base + rs);
    r[2] = _mm_loadu_ps(base + 2 * rs);
    r[3] = _mm_loadu_ps(base + 3 * rs);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
}

// (l0 + l2) + (l1 + l3).
QVR_INL float fold(__m128 v) {
    const __m128 h = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, 1)));
}

// Where a tile finds op(B): bform 0 packed panel of stored width rs (column
// c at c), 1 stored columns ld apart, 2 steps ld apart (B transposed).
struct bsrc {
    const float *base;  // the tile's first column at step 0
    qvr_int ld;
    int form;
    QVR_INL float at(qvr_int p, qvr_int j) const { return form == 1 ? base[p + j * ld] : base[j + p * ld]; }
};

template <int M>
QVR_INL void finish(float s, float *c, bool beta0) {
    *c = beta0 ? s : s + *c;
}

// An M x NC tile (NC = 4 or 8): lane sums over k4 steps, fold, scalar rest.
template <int M, int NC>
inline void multi_tile(const float *A, const bsrc &B, qvr_int K, float *c, qvr_int ldc, bool beta0) {
    __m128 acc[M][NC];
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < NC; ++j) acc[i][j] = _mm_setzero_ps();
    const qvr_int k4 = K >= 4 ? (K & ~qvr_int(3)) : 0;
    for (qvr_int p = 0; p < k4; p += 4) {
        __m128 ar[4], bc[NC];
        a_rows(A, p, ar);
        if (B.form == 1) {
            for (int j = 0; j < NC; ++j) bc[j] = _mm_loadu_ps(B.base + p + j * B.ld);
        } else {
            for (int h = 0; h < NC; h += 4) b_cols_rows(B.base + p * B.ld + h, B.ld, bc + h);
        }
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < NC; ++j) acc[i][j] = _mm_add_ps(acc[i][j], _mm_mul_ps(ar[i], bc[j]));
    }
    for (int j = 0; j < NC; ++j)
        for (int i = 0; i < M; ++i) {
            float s = fold(acc[i][j]);
            for (qvr_int p = k4; p < K; ++p) s = s + A[4 * p + i] * B.at(p, j);
            finish<M>(s, c + i + j * ldc, beta0);
        }
}

// Four steps of one column: contiguous as stored, else gathered.
QVR_INL __m128 b_col(const bsrc &B, qvr_int p) {
    if (B.form == 1) return _mm_loadu_ps(B.base + p);
    const float *q = B.base + p * B.ld;
    return _mm_setr_ps(q[0], q[B.ld], q[2 * B.ld], q[3 * B.ld]);
}

// An M x 1 tile: vector part over k8 steps, two groups of four per pass.
template <int M>
inline void single_tile(const float *A, const bsrc &B, qvr_int K, float *c, bool beta0) {
    const __m128 z = _mm_setzero_ps();
    __m128 acc[M], acc2 = z;  // acc2: the second group of row 0 (M = 1, 2)
    for (int i = 0; i < M; ++i) acc[i] = z;
    const qvr_int k8 = K >= 8 ? (K & ~qvr_int(7)) : 0;
    for (qvr_int p = 0; p < k8; p += 8) {
        __m128 a0[4], a1[4];
        a_rows(A, p, a0);
        a_rows(A, p + 4, a1);
        const __m128 b0 = b_col(B, p), b1 = b_col(B, p + 4);
        for (int i = 0; i < M; ++i) {
            if (i == 0 && M < 3) {
                acc[0] = _mm_add_ps(acc[0], _mm_mul_ps(a0[0], b0));
                acc2 = _mm_add_ps(acc2, _mm_mul_ps(a1[0], b1));
            } else {
                acc[i] = _mm_add_ps(acc[i], _mm_mul_ps(a0[i], b0));
                acc[i] = _mm_add_ps(acc[i], _mm_mul_ps(a1[i], b1));
            }
        }
    }
    if (M < 3) acc[0] = _mm_add_ps(acc[0], acc2);
    for (int i = 0; i < M; ++i) {
        float s = fold(acc[i]);
        for (qvr_int p = k8; p < K; ++p) s = s + A[4 * p + i] * B.at(p, 0);
        finish<M>(s, c + i, beta0);
    }
}

template <int M>
void rows(int form, qvr_int n, qvr_int K, const float *A, const float *b, qvr_int ldb, float *c, qvr_int ldc,
          bool beta0) {
    if (form != 0) {
        // Tiles of 4 columns, then single columns.
        const qvr_int n4 = n & ~qvr_int(3);
        auto col = [&](qvr_int j) { return form == 1 ? b + j * ldb : b + j; };
        for (qvr_int j = 0; j < n4; j += 4) multi_tile<M, 4>(A, bsrc{col(j), ldb, form}, K, c + j * ldc, ldc, beta0);
        for (qvr_int j = n4; j < n; ++j) single_tile<M>(A, bsrc{col(j), ldb, form}, K, c + j * ldc, beta0);
        return;
    }
    // Packed panels: 8-column panels ldb apart, a 4-column panel, then the
    // last columns one by one from a panel of width 2 or 4.
    const qvr_int n8 = n & ~qvr_int(7);
    const float *panel = b;
    qvr_int j = 0;
    for (; j < n8; j += 8, panel += ldb) multi_tile<M, 8>(A, bsrc{panel, 8, 2}, K, c + j * ldc, ldc, beta0);
    if (n - j >= 4) {
        multi_tile<M, 4>(A, bsrc{panel, 4, 2}, K, c + j * ldc, ldc, beta0);
        panel += 4 * K;
        j += 4;
    }
    const qvr_int r = n - j, w = r == 3 ? 4 : 2;
    for (qvr_int q = 0; q < r; ++q) single_tile<M>(A, bsrc{panel + q, w, 2}, K, c + (j + q) * ldc, beta0);
}

// ---------------------------------------------------------------------------
// Packers.

QVR_INL __m128 order_0213(__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 1, 2, 0)); }

// The partial sliver of r rows in natural order (row(i, p) gives alpha *
// op(A)(i, p)), and the zero steps of every sliver.
template <class F>
QVR_INL void pack_a_rest(float *dest, qvr_int stride, qvr_int full, qvr_int r, qvr_int k, qvr_int kp, F value) {
    if (r > 0) {
        float *d = dest + full * stride;
        for (qvr_int p = 0; p < k; ++p) {
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (qvr_int i = 0; i < r; ++i) v[i] = value(4 * full + i, p);
            _mm_storeu_ps(d + 4 * p, _mm_loadu_ps(v));
        }
    }
    const qvr_int slivers = full + (r > 0);
    for (qvr_int g = 0; g < slivers; ++g)
        for (qvr_int p = k; p < kp; ++p) _mm_storeu_ps(dest + g * stride + 4 * p, _mm_setzero_ps());
}

// The last 1 to 3 columns of packed B: w floats a step (2 or 4), +0 beyond.
template <class F>
QVR_INL void pack_b_rest(float *d, qvr_int r, qvr_int k, qvr_int kp, F value) {
    const qvr_int w = r == 3 ? 4 : 2;
    for (qvr_int p = 0; p < kp; ++p)
        for (qvr_int q = 0; q < w; ++q) d[p * w + q] = q < r && p < k ? value(p, q) : 0.0f;
}

// The packed layouts written from value(i, p) (A) or value(p, j) (B), one
// element at a time: the copy and split slots, which no product calls.
template <class F>
void layout_a(float *dest, qvr_int stride, qvr_int m, qvr_int k, F value) {
    if (m < 1 || k < 1) return;
    const int order[4] = {0, 2, 1, 3};
    const qvr_int full = m / 4;
    for (qvr_int g = 0; g < full; ++g)
        for (qvr_int p = 0; p < k; ++p)
            for (int l = 0; l < 4; ++l) dest[g * stride + 4 * p + l] = value(4 * g + order[l], p);
    pack_a_rest(dest, stride, full, m - 4 * full, k, round4(k), value);
}

template <class F>
void layout_b(float *dest, qvr_int stride, qvr_int k, qvr_int n, F value) {
    if (n < 1 || k < 1) return;
    const qvr_int kp = round4(k), n8 = n / 8;
    auto panel = [&](float *d, qvr_int j0, qvr_int w) {
        for (qvr_int p = 0; p < kp; ++p)
            for (qvr_int l = 0; l < w; ++l) d[w * p + l] = p < k ? value(p, j0 + l) : 0.0f;
    };
    for (qvr_int q = 0; q < n8; ++q) panel(dest + q * stride, 8 * q, 8);
    float *d = dest + n8 * stride;
    qvr_int j = 8 * n8;
    if (n - j >= 4) {
        panel(d, j, 4);
        d += 4 * kp;
        j += 4;
    }
    if (n > j) pack_b_rest(d, n - j, k, kp, [&](qvr_int p, qvr_int q) { return value(p, j + q); });
}

}  // namespace sgemm_sse42
}  // namespace QVR_PATH_NS

namespace qvr {
namespace {
namespace s42 = QVR_PATH_NS::sgemm_sse42;
}

// Main kernels: the aligned and unaligned b0 members are one routine, as
// overwriting C needs no read.
#define QVR_SSE42_INNER_(name, packed, cm)                                                                 \
    void name(QVR_OLDER_ARGS_(float), float *work) {                                                       \
        (void)transa, (void)alpha, (void)beta;                                                             \
        s42::inner<packed, cm>(transb, m, n, k, a, lda, b, ldb, c, ldc, work);                             \
    }
QVR_SSE42_INNER_(sgemm_inner_packed_sse42, true, s42::c_aligned)
QVR_SSE42_INNER_(sgemm_inner_packed_unaligned_sse42, true, s42::c_unaligned)
QVR_SSE42_INNER_(sgemm_inner_packed_b0_sse42, true, s42::c_store)
QVR_SSE42_INNER_(sgemm_inner_inplace_sse42, false, s42::c_aligned)
QVR_SSE42_INNER_(sgemm_inner_inplace_unaligned_sse42, false, s42::c_unaligned)
QVR_SSE42_INNER_(sgemm_inner_inplace_b0_sse42, false, s42::c_store)
#undef QVR_SSE42_INNER_
void sgemm_inner_packed_b0_unaligned_sse42(QVR_OLDER_ARGS_(float), float *work) {
    sgemm_inner_packed_b0_sse42(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, work);
}
void sgemm_inner_inplace_b0_unaligned_sse42(QVR_OLDER_ARGS_(float), float *work) {
    sgemm_inner_inplace_b0_sse42(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, work);
}

void sgemm_inner_tail_sse42(QVR_OLDER_ARGS_(float), int32_t b_form) {
    (void)transa, (void)alpha, (void)lda;
    const qvr_int rows = *m, nn = *n;
    if (rows < 1 || rows > 3 || nn <= 0) return;
    const int form = b_form == 2 ? 0 : (static_cast<unsigned char>(transb[0]) & 0xDF) == 'N' ? 1 : 2;
    const bool beta0 = *beta == 0.0f;
    const qvr_int K = *k, ld = *ldb, ldcv = *ldc;
    if (rows == 1) s42::rows<1>(form, nn, K, a, b, ld, c, ldcv, beta0);
    if (rows == 2) s42::rows<2>(form, nn, K, a, b, ld, c, ldcv, beta0);
    if (rows == 3) s42::rows<3>(form, nn, K, a, b, ld, c, ldcv, beta0);
}

// The kernel slot: the rows of whole slivers to the main kernel chosen by
// B form, beta zero and C alignment; the rest to the rows kernel.
void sgemm_kernel_sse42(QVR_OLDER_KERNEL_ARGS_(float)) {
    using fn = void (*)(QVR_OLDER_ARGS_(float), float *);
    // [B packed][beta zero][C aligned]
    static constexpr fn table[2][2][2] = {
        {{sgemm_inner_inplace_unaligned_sse42, sgemm_inner_inplace_sse42},
         {sgemm_inner_inplace_b0_unaligned_sse42, sgemm_inner_inplace_b0_sse42}},
        {{sgemm_inner_packed_unaligned_sse42, sgemm_inner_packed_sse42},
         {sgemm_inner_packed_b0_unaligned_sse42, sgemm_inner_packed_b0_sse42}}};
    const qvr_int mm = *m, m4 = mm - mm % 4, rest = mm - m4;
    const bool aligned = (reinterpret_cast<std::uintptr_t>(c) & 15) == 0 && *ldc % 4 == 0;
    const fn f = table[mode == 2][*beta == 0.0f][aligned];
    if (m4 > 0) f(transa, transb, &m4, n, k, alpha, a, lda, b, ldb, beta, c, ldc, scratch);
    if (rest != 0)
        sgemm_inner_tail_sse42(transa, transb, &rest, n, k, alpha, a + (m4 / 4) * *lda, lda, b, ldb, beta, c + m4,
                               ldc, mode);
}

// Packers (alpha * op(A) with one rounded product; op(B) copied).
void sgemm_pack_a_n_sse42(const qvr_int *mp, const qvr_int *kp_, const float *a, const qvr_int *ldap, float *dest,
                          const qvr_int *stridep, const float *alphap) {
    const qvr_int m = *mp, k = *kp_, lda = *ldap, stride = *stridep;
    if (m < 1 || k < 1) return;
    const float alpha = *alphap;
    const __m128 al = _mm_set1_ps(alpha);
    const qvr_int full = m / 4, k4 = k & ~qvr_int(3);
    // Depth in runs of 4 outside, groups inside: A is read column by column.
    for (qvr_int p0 = 0; p0 < k; p0 += 4) {
        const qvr_int pe = p0 + 4 <= k4 ? p0 + 4 : k;
        for (qvr_int g = 0; g < full; ++g) {
            float *d = dest + g * stride;
            const float *s = a + 4 * g;
            for (qvr_int p = p0; p < pe; ++p)
                _mm_storeu_ps(d + 4 * p, _mm_mul_ps(s42::order_0213(_mm_loadu_ps(s + p * lda)), al));
        }
    }
    s42::pack_a_rest(dest, stride, full, m - 4 * full, k, s42::round4(k),
                     [&](qvr_int i, qvr_int p) { return alpha * a[i + p * lda]; });
}

void sgemm_pack_a_t_sse42(const qvr_int *mp, const qvr_int *kp_, const float *a, const qvr_int *ldap, float *dest,
                          const qvr_int *stridep, const float *alphap) {
    const qvr_int m = *mp, k = *kp_, lda = *ldap, stride = *stridep;
    if (m < 1 || k < 1) return;
    const float alpha = *alphap;
    const __m128 al = _mm_set1_ps(alpha);
    const qvr_int full = m / 4, k4 = k & ~qvr_int(3);
    for (qvr_int g = 0; g < full; ++g) {
        float *d = dest + g * stride;
        // Rows 4g, 4g + 2, 4g + 1, 4g + 3 of op(A) are stored columns.
        const float *c0 = a + 4 * g * lda, *c2 = c0 + 2 * lda, *c1 = c0 + lda, *c3 = c0 + 3 * lda;
        qvr_int p = 0;
        for (; p < k4; p += 4) {
            __m128 r0 = _mm_loadu_ps(c0 + p), r1 = _mm_loadu_ps(c2 + p), r2 = _mm_loadu_ps(c1 + p),
                   r3 = _mm_loadu_ps(c3 + p);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(d + 4 * p, _mm_mul_ps(r0, al));
            _mm_storeu_ps(d + 4 * p + 4, _mm_mul_ps(r1, al));
            _mm_storeu_ps(d + 4 * p + 8, _mm_mul_ps(r2, al));
            _mm_storeu_ps(d + 4 * p + 12, _mm_mul_ps(r3, al));
        }
        for (; p < k; ++p) _mm_storeu_ps(d + 4 * p, _mm_mul_ps(_mm_setr_ps(c0[p], c2[p], c1[p], c3[p]), al));
    }
    s42::pack_a_rest(dest, stride, full, m - 4 * full, k, s42::round4(k),
                     [&](qvr_int i, qvr_int p) { return alpha * a[p + i * lda]; });
}

void sgemm_pack_b_n_sse42(const qvr_int *kp_, const qvr_int *np, const float *b, const qvr_int *ldbp, float *dest,
                          const qvr_int *stridep, const void *) {
    const qvr_int k = *kp_, n = *np, ldb = *ldbp, stride = *stridep;
    if (n < 1 || k < 1) return;
    const qvr_int kp = s42::round4(k), k4 = k & ~qvr_int(3);
    // One panel of w = 8 or 4 columns from column j0 at d.
    auto panel = [&](qvr_int j0, qvr_int w, float *d) {
        for (qvr_int h = 0; h < w; h += 4) {
            const float *s = b + (j0 + h) * ldb;
            qvr_int p = 0;
            for (; p < k4; p += 4) {
                __m128 r0 = _mm_loadu_ps(s + p), r1 = _mm_loadu_ps(s + ldb + p), r2 = _mm_loadu_ps(s + 2 * ldb + p),
                       r3 = _mm_loadu_ps(s + 3 * ldb + p);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_storeu_ps(d + w * p + h, r0);
                _mm_storeu_ps(d + w * (p + 1) + h, r1);
                _mm_storeu_ps(d + w * (p + 2) + h, r2);
                _mm_storeu_ps(d + w * (p + 3) + h, r3);
            }
            for (; p < k; ++p) _mm_storeu_ps(d + w * p + h, _mm_setr_ps(s[p], s[ldb + p], s[2 * ldb + p], s[3 * ldb + p]));
            for (; p < kp; ++p) _mm_storeu_ps(d + w * p + h, _mm_setzero_ps());
        }
    };
    const qvr_int n8 = n / 8;
    for (qvr_int q = 0; q < n8; ++q) panel(8 * q, 8, dest + q * stride);
    float *d = dest + n8 * stride;
    qvr_int j = 8 * n8;
    if (n - j >= 4) {
        panel(j, 4, d);
        d += 4 * kp;
        j += 4;
    }
    if (n > j) s42::pack_b_rest(d, n - j, k, kp, [&](qvr_int p, qvr_int q) { return b[p + (j + q) * ldb]; });
}

void sgemm_pack_b_t_sse42(const qvr_int *kp_, const qvr_int *np, const float *b, const qvr_int *ldbp, float *dest,
                          const qvr_int *stridep, const void *) {
    const qvr_int k = *kp_, n = *np, ldb = *ldbp, stride = *stridep;
    if (n < 1 || k < 1) return;
    const qvr_int kp = s42::round4(k);
    auto panel = [&](qvr_int j0, qvr_int w, float *d) {
        qvr_int p = 0;
        for (; p < k; ++p)
            for (qvr_int h = 0; h < w; h += 4) _mm_storeu_ps(d + w * p + h, _mm_loadu_ps(b + j0 + h + p * ldb));
        for (; p < kp; ++p)
            for (qvr_int h = 0; h < w; h += 4) _mm_storeu_ps(d + w * p + h, _mm_setzero_ps());
    };
    const qvr_int n8 = n / 8;
    for (qvr_int q = 0; q < n8; ++q) panel(8 * q, 8, dest + q * stride);
    float *d = dest + n8 * stride;
    qvr_int j = 8 * n8;
    if (n - j >= 4) {
        panel(j, 4, d);
        d += 4 * kp;
        j += 4;
    }
    if (n > j) s42::pack_b_rest(d, n - j, k, kp, [&](qvr_int p, qvr_int q) { return b[j + q + p * ldb]; });
}

// Slot 11: op(A) ("N" or "n": A, else A^T) copied unscaled into the packed A
// layout at *dest. Slot 12: alpha * op(B) of a complex B (interleaved, ldb in
// floats; "N"/"n" B, "T"/"t" B^T, else B^H) in complex arithmetic, real parts
// into planes[0] and imaginary parts into planes[1] in the packed B layout;
// alpha exactly 1 + 0i copies (negating the imaginary parts for B^H). Both
// serve request 4096 only: 1 and nothing written otherwise.
int32_t sgemm_pack_a_copy_sse42(int32_t request, const char *trans, const void *, const void *, const void *,
                                const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda,
                                float *const *dest, const qvr_int *stride) {
    if (request != 4096) return 1;
    const bool plain = trans[0] == 'N' || trans[0] == 'n';
    const qvr_int ld = *lda;
    s42::layout_a(*dest, *stride, *m, *k,
                  [&](qvr_int i, qvr_int p) { return plain ? a[i + p * ld] : a[p + i * ld]; });
    return 0;
}

int32_t sgemm_pack_b_split_sse42(int32_t request, const char *trans, const void *, const void *, const void *,
                                 const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb,
                                 float *const *planes, const qvr_int *stride, const float *alpha) {
    if (request != 4096) return 1;
    const qvr_int ld = *ldb;
    const char t = trans[0];
    const int form = (t == 'N' || t == 'n') ? 0 : (t == 'T' || t == 't') ? 1 : 2;  // B, B^T, B^H
    const float ar = alpha[0], ai = alpha[1];
    const bool copy = ar == 1.0f && ai == 0.0f;
    auto at = [&](qvr_int p, qvr_int j) { return form == 0 ? b + 2 * p + j * ld : b + 2 * j + p * ld; };
    s42::layout_b(planes[0], *stride, *k, *n, [&](qvr_int p, qvr_int j) {
        const float *e = at(p, j);
        if (copy) return e[0];
        return form == 2 ? ar * e[0] + ai * e[1] : ar * e[0] - ai * e[1];
    });
    s42::layout_b(planes[1], *stride, *k, *n, [&](qvr_int p, qvr_int j) {
        const float *e = at(p, j);
        if (copy) return form == 2 ? -e[1] : e[1];
        return form == 2 ? ai * e[0] - ar * e[1] : ai * e[0] + ar * e[1];
    });
    return 0;
}

}  // namespace qvr
