// The single-precision micro-kernel pair of the many-core path built on the
// four-step fused multiply-add: the C block (m x n, column-major, leading
// dimension ldc) gains (general member) or receives (beta-zero member, C never
// read) the product of packed A (row panels of 16, then 8, 4, 2, 1 rows) and
// packed B in the grouped layout (column panels of 28, then 16, 8, 4, 2, 1
// columns; groups of four k steps with each column's four values side by
// side, then a pair block and a single block for k mod 4). Layouts in
// gemm_microkernel_generic.h.
//
// Register block 16 x 28: one 16-float accumulator per tile column (28 in the
// widest tile) and the four A vectors of one group of four k steps, which fill
// the 32 vector registers; B never takes a register, every multiply-add reads
// its B value straight from memory as a broadcast operand. The four-step
// multiply-add of a column is QVR_FMA4STEP (fma4step.h): four fused
// multiply-adds in increasing k order, each rounded once, so that the kernel
// runs on processors without the four-step instruction and gives its bits.
// The 8-, 4-, 2- and 1-row panels run the same instructions on accumulators
// whose low h lanes carry the tile.
//
// Why the plan is part of the result, and where it is not: every element is
// one chain of fused multiply-adds over k in increasing order from +0.0, the
// general member adding C once at the end (one rounding), so the bits do not
// depend on the tile, the unroll, the phases or the prefetches; they are the
// bits of the plain many-core pair on the same products. The K loop runs in
// iterations of eight k steps (two groups of four), in three phases that
// differ only in how they request the tile's C columns (into the second-level
// cache during the first iterations, for writing during the last ones), then
// one step each of 4, 2 and 1 as k's low bits select.
//
// Prefetch plan, in bytes from the iteration's A and B positions: the A panel
// 580 bytes ahead (8 lines an iteration), B 900 and 6660 bytes ahead (near and
// far streams), the next A panel into the second-level cache 48 bytes an
// iteration, and during the C update of the 28- and 16-column tiles the first
// 20 or 8 k steps of the A panel, which the next tile reads first.
//
// Loads stop at the end of the data: an A vector of a narrow panel is a
// masked load of its h rows (the other lanes zero), and no A vector is loaded
// ahead for k steps that do not exist, so nothing past a packed panel is read
// and the panels may end at an inaccessible page. Only the m x n elements of C
// are read or written.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/kernels/fma4step.h"
#include "blas/level3/kernels/gemm_microkernel.h"
#include "blas/simd/addr.h"
#include "blas/simd/vec.h"
#include "service/qvr_types.h"

// The compiler's intrinsic headers build the 256- and 128-bit views of a
// 512-bit register from a deliberately undefined register and warn about it
// where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace QVR_PATH_NS {
namespace sgemm_4fmaps {

#define QVR_S4_INLINE inline __attribute__((always_inline))

using V = simd::f16;

QVR_S4_INLINE void pf_t0(const char *p) { _mm_prefetch(p, _MM_HINT_T0); }
QVR_S4_INLINE void pf_t1(const char *p) { _mm_prefetch(p, _MM_HINT_T1); }

// C prefetch kind of a K-loop phase.
enum pf_c { c_none, c_outer, c_write };

// Iterations of the first and of the last phase of a tile of W columns: in
// that many the C prefetch walk covers all 28 columns of the widest tile, or
// the first half of a 16-, 8- or 4-column tile; the 2- and 1-column tiles
// request no C lines.
constexpr int phase_len(int w) { return w == 28 ? 7 : w == 16 ? 4 : w == 8 ? 2 : w == 4 ? 1 : 0; }

// One A vector: k step p's H values in lanes 0 .. H-1. Below 16 rows the
// other lanes are zero (masked load: nothing past the H values is read).
template <int H>
QVR_S4_INLINE __m512 load_a(const float *p) {
    if constexpr (H == 16) {
        return _mm512_loadu_ps(p);
    } else {
        return _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << H) - 1u), p);
    }
}

// The per-iteration prefetch positions of a tile, and where the C walk and
// the next-panel pointer move on.
struct stream {
    const char *a;     // the iteration's A position
    const char *b;     // the iteration's B position
    const char *&look; // next-panel prefetch pointer
    const char *&cw;   // C walk: the target of the walk's next column
    qvr_int ldcb;      // C column stride, bytes
};

// A-stream distances of the 4-, 2- and 1-column tiles, in the order they are
// issued (group 1, then group 2).
constexpr int a_lines_narrow[8] = {580, 644, 708, 836, 772, 900, 964, 1028};

template <pf_c PC>
QVR_S4_INLINE void pf_c_col(const stream &s, int col) {
    if constexpr (PC == c_outer) pf_t1(s.cw + col * s.ldcb);
    if constexpr (PC == c_write) simd::issue_prefetch_w(s.cw + col * s.ldcb);
}

// The prefetches that follow the four-step multiply-add of column j in group
// G (0 or 1) of an iteration of a W-column tile.
template <int W, int G, pf_c PC>
QVR_S4_INLINE void after_column(const stream &s, int j) {
    if constexpr (W == 28) {
        if (j == 0) pf_c_col<PC>(s, 0);
        if (j == 12) pf_c_col<PC>(s, 1);
        if (PC != c_none && j == 18) s.cw += 2 * s.ldcb;
        if (j % 4 == 1) pf_t0(s.b + 900 + 64 * (7 * G + j / 4));
        if (j % 4 == 3) pf_t0(s.b + 6660 + 64 * (7 * G + j / 4));
        if (j == 4 || j == 8 || j == 16 || j == 24)
            pf_t0(s.a + 580 + 64 * (4 * G + (j == 4 ? 0 : j == 8 ? 1 : j == 16 ? 2 : 3)));
        if (G == 1 && j == 27) {
            pf_t1(s.look);
            s.look += 48;
        }
    } else if constexpr (W == 16) {
        if (j == 0) pf_c_col<PC>(s, G);
        if (j % 4 == 0) pf_t0(s.a + 580 + 64 * (4 * G + j / 4));
        if (j % 4 == 1) pf_t0(s.b + 900 + 64 * (4 * G + j / 4));
        if (j % 4 == 3) pf_t0(s.b + 6660 + 64 * (4 * G + j / 4));
        if (G == 0 && j == 10) pf_t1(s.look);
        if (G == 1 && j == 10 && PC != c_none) s.cw += 2 * s.ldcb;
        if (G == 1 && j == 14) s.look += 48;
    } else if constexpr (W == 8) {
        if (j == 0) pf_c_col<PC>(s, G);
        if (j % 2 == 0) pf_t0(s.a + 580 + 64 * (4 * G + j / 2));
        if (j == 1 || j == 5) pf_t0(s.b + 900 + 64 * (2 * G + j / 4));
        if (j == 3 || j == 7) pf_t0(s.b + 6660 + 64 * (2 * G + j / 4));
        if (G == 0 && j == 7) pf_t1(s.look);
        if (G == 1 && j == 3 && PC != c_none) s.cw += 2 * s.ldcb;
        if (G == 1 && j == 7) s.look += 48;
    } else if constexpr (W == 4) {
        if (j == 0) pf_c_col<PC>(s, G);
        pf_t0(s.a + a_lines_narrow[4 * G + j]);
        if (G == 0 && j == 3) {
            pf_t0(s.b + 6660);
            pf_t0(s.b + 6660 + 64);
            pf_t1(s.look);
        }
        if (G == 1 && j == 3) {
            if (PC != c_none) s.cw += 2 * s.ldcb;
            s.look += 48;
        }
    } else if constexpr (W == 2) {
        pf_t0(s.a + a_lines_narrow[4 * G + 2 * j]);
        pf_t0(s.a + a_lines_narrow[4 * G + 2 * j + 1]);
        if (G == 0 && j == 1) {
            pf_t0(s.b + 6660);
            pf_t1(s.look);
        }
        if (G == 1 && j == 1) s.look += 48;
    } else {
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) pf_t0(s.a + a_lines_narrow[4 * G + i]);
        if (G == 0) {
            pf_t0(s.b + 6660);
            pf_t1(s.look);
        } else {
            s.look += 48;
        }
    }
}

// One group of four k steps: the four A vectors of steps p .. p+3 at a (H
// values a step apart), one four-step multiply-add per column with the
// column's four B values at b + 4j; Hook(j) after column j.
template <int H, int W, class Hook>
QVR_S4_INLINE void group4(__m512 (&acc)[W], const float *a, const float *b, Hook &&after) {
    const __m512 a0 = load_a<H>(a), a1 = load_a<H>(a + H), a2 = load_a<H>(a + 2 * H), a3 = load_a<H>(a + 3 * H);
#pragma GCC unroll 28
    for (int j = 0; j < W; ++j) {
        QVR_FMA4STEP(V, acc[j], a0, a1, a2, a3, b + 4 * j);
        after(j);
    }
}

// One K-loop iteration: eight k steps in two groups; A moves on 8 steps, B
// 8W values.
template <int H, int W, pf_c PC>
QVR_S4_INLINE void iteration(__m512 (&acc)[W], const float *&a, const float *&b, const char *&look,
                             const char *&cw, qvr_int ldcb) {
    const stream s{reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b), look, cw, ldcb};
    group4<H, W>(acc, a, b, [&](int j) { after_column<W, 0, PC>(s, j); });
    group4<H, W>(acc, a + 4 * H, b + 4 * W, [&](int j) { after_column<W, 1, PC>(s, j); });
    a += 8 * H;
    b += 8 * W;
}

// The C update of a tile, columns in order, the sum first in the addition;
// only the H rows of the tile are read or written. In the 28- and 16-column
// tiles the first 20 or 8 k steps of the A panel are requested again, one line
// before each of columns 8 onwards.
template <int H, int W, bool B0>
QVR_S4_INLINE void update_c(__m512 (&acc)[W], float *c, qvr_int ldc, const float *apanel) {
#pragma GCC unroll 28
    for (int j = 0; j < W; ++j) {
        if constexpr (W == 28 || W == 16) {
            if (j >= 8) pf_t0(reinterpret_cast<const char *>(apanel + H * (j - 8)));
        }
        float *cj = c + j * ldc;
        if constexpr (H == 16) {
            __m512 v = acc[j];
            if constexpr (!B0) v = _mm512_add_ps(v, _mm512_loadu_ps(cj));
            _mm512_storeu_ps(cj, v);
        } else if constexpr (H == 8) {
            __m256 v = _mm512_castps512_ps256(acc[j]);
            if constexpr (!B0) v = _mm256_add_ps(v, _mm256_loadu_ps(cj));
            _mm256_storeu_ps(cj, v);
        } else if constexpr (H == 4) {
            __m128 v = _mm512_castps512_ps128(acc[j]);
            if constexpr (!B0) v = _mm_add_ps(v, _mm_loadu_ps(cj));
            _mm_storeu_ps(cj, v);
        } else if constexpr (H == 2) {
            // Two floats as one 8-byte move each way; the upper lanes of the
            // addition are discarded.
            __m128 v = _mm512_castps512_ps128(acc[j]);
            if constexpr (!B0) v = _mm_add_ps(v, _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(cj))));
            _mm_store_sd(reinterpret_cast<double *>(cj), _mm_castps_pd(v));
        } else {
            __m128 v = _mm512_castps512_ps128(acc[j]);
            if constexpr (!B0) v = _mm_add_ss(v, _mm_load_ss(cj));
            _mm_store_ss(cj, v);
        }
    }
}

// One tile of H rows and W columns: A panel at apanel, the tile's B panel at
// b (W*k values), C at c.
template <int H, int W, bool B0>
inline void tile(qvr_int k, const float *apanel, const float *b, float *c, qvr_int ldc, const char *&look) {
    __m512 acc[W];
#pragma GCC unroll 28
    for (int j = 0; j < W; ++j) acc[j] = _mm512_setzero_ps();

    const float *a = apanel;
    const qvr_int ldcb = ldc * qvr_int(sizeof(float));
    const char *const c_first = reinterpret_cast<const char *>(c) + 4 * H - 4;  // last row of column 0
    const char *cw = c_first;

    constexpr qvr_int cl = phase_len(W);
    const qvr_int k8 = k >> 3;
    const qvr_int n1 = k8 < cl ? k8 : cl;
    const qvr_int n2 = k8 - 2 * cl > 0 ? k8 - 2 * cl : 0;
    const qvr_int n3 = k8 - cl <= 0 ? 0 : k8 - cl < cl ? k8 - cl : cl;
    for (qvr_int i = 0; i < n1; ++i) iteration<H, W, c_outer>(acc, a, b, look, cw, ldcb);
    for (qvr_int i = 0; i < n2; ++i) iteration<H, W, c_none>(acc, a, b, look, cw, ldcb);
    cw = c_first;
    for (qvr_int i = 0; i < n3; ++i) iteration<H, W, c_write>(acc, a, b, look, cw, ldcb);

    if (k & 4) {
        group4<H, W>(acc, a, b, [](int) {});
        a += 4 * H;
        b += 4 * W;
    }
    if (k & 2) {
        // A pair block: column j's two values at b + 2j, b + 2j + 1.
        const __m512 a0 = load_a<H>(a);
#pragma GCC unroll 28
        for (int j = 0; j < W; ++j) acc[j] = V::fmadd(a0, V::set1(b[2 * j]), acc[j]);
        const __m512 a1 = load_a<H>(a + H);
#pragma GCC unroll 28
        for (int j = 0; j < W; ++j) acc[j] = V::fmadd(a1, V::set1(b[2 * j + 1]), acc[j]);
        a += 2 * H;
        b += 2 * W;
    }
    if (k & 1) {
        const __m512 a0 = load_a<H>(a);
#pragma GCC unroll 28
        for (int j = 0; j < W; ++j) acc[j] = V::fmadd(a0, V::set1(b[j]), acc[j]);
    }
    update_c<H, W, B0>(acc, c, ldc, apanel);
}

// One row panel of H rows: 28-column tiles, then one tile for each set bit of
// the remaining columns. The next-panel prefetch pointer starts at the next A
// panel and runs on across the tiles.
template <int H, bool B0>
void row_block(qvr_int n, qvr_int k, const float *a, const float *pb, float *c, qvr_int ldc) {
    const char *look = reinterpret_cast<const char *>(a + H * k);
#pragma GCC unroll 14
    for (int i = 0; i < 14; ++i) pf_t0(reinterpret_cast<const char *>(pb) + 64 * i);
    const float *b = pb;
    qvr_int cols = n;
    for (; cols >= 28; cols -= 28) {
        tile<H, 28, B0>(k, a, b, c, ldc, look);
        b += 28 * k;
        c += 28 * ldc;
    }
    if (cols & 16) {
        tile<H, 16, B0>(k, a, b, c, ldc, look);
        b += 16 * k;
        c += 16 * ldc;
    }
    if (cols & 8) {
        tile<H, 8, B0>(k, a, b, c, ldc, look);
        b += 8 * k;
        c += 8 * ldc;
    }
    if (cols & 4) {
        tile<H, 4, B0>(k, a, b, c, ldc, look);
        b += 4 * k;
        c += 4 * ldc;
    }
    if (cols & 2) {
        tile<H, 2, B0>(k, a, b, c, ldc, look);
        b += 2 * k;
        c += 2 * ldc;
    }
    if (cols & 1) tile<H, 1, B0>(k, a, b, c, ldc, look);
}

template <int H, bool B0>
QVR_S4_INLINE void short_block(qvr_int rows, qvr_int n, qvr_int k, const float *&a, const float *pb, float *&c,
                               qvr_int ldc) {
    if (rows & H) {
        row_block<H, B0>(n, k, a, pb, c, ldc);
        a += H * k;
        c += H;
    }
}

template <bool B0>
void kernel(const qvr_int *mp, const qvr_int *np, const qvr_int *kp, const float *pa, const float *pb, float *c,
            qvr_int ldc) {
    const qvr_int m = *mp, n = *np;
    const qvr_int k = *kp > 0 ? *kp : 0;
#pragma GCC unroll 28
    for (int i = 0; i < 28; ++i) pf_t0(reinterpret_cast<const char *>(pa) + 64 * i);
    if (m <= 0 || n <= 0) return;
    const float *a = pa;
    qvr_int rows = m;
    for (; rows >= 16; rows -= 16) {
        row_block<16, B0>(n, k, a, pb, c, ldc);
        a += 16 * k;
        c += 16;
    }
    short_block<8, B0>(rows, n, k, a, pb, c, ldc);
    short_block<4, B0>(rows, n, k, a, pb, c, ldc);
    short_block<2, B0>(rows, n, k, a, pb, c, ldc);
    short_block<1, B0>(rows, n, k, a, pb, c, ldc);
}

#undef QVR_S4_INLINE

}  // namespace sgemm_4fmaps
}  // namespace QVR_PATH_NS

#pragma GCC diagnostic pop

namespace qvr {

void sgemm_kernel_4fmaps_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *,
                                 const float *pa, const float *pb, float *c, qvr_int ldc) {
    QVR_PATH_NS::sgemm_4fmaps::kernel<false>(m, n, k, pa, pb, c, ldc);
}

void sgemm_kernel_b0_4fmaps_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *,
                                    const float *pa, const float *pb, float *c, qvr_int ldc) {
    QVR_PATH_NS::sgemm_4fmaps::kernel<true>(m, n, k, pa, pb, c, ldc);
}

}  // namespace qvr
