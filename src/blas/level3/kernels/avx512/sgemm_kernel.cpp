// The single-precision register-blocked GEMM micro-kernel pair of the AVX-512
// server path: the C block (m x n, column-major, leading dimension ldc) gains
// (general member) or receives (beta-zero member) the product of packed A and
// packed B (layouts in gemm_microkernel_generic.h, register block 48 x 8).
//
// Rows go in panels of 48 while at least 48 are left, then one section for
// each set bit of the rest, 32, 16, 8, 4, 2, 1 rows; each panel or section
// walks all of packed B: 8-column tiles, then one tile for each set bit of
// n mod 8, 4, 2, 1 columns. A tile keeps one 16-float accumulator per column
// and row bank: three banks at 48 rows (24 accumulators in the 48 x 8 tile),
// two at 32, one below. The 8-, 4-, 2- and 1-row sections compute with the
// same 16-lane fused multiply-adds on an A operand repeated across the lanes
// (a step's 8, 4, 2 or 1 values in every group of as many lanes); only the
// low lanes reach C.
//
// Why the plan is part of the result, and where it is not: every element is
// one chain of fused multiply-adds over k in increasing order from +0.0, the
// general member adding C once at the end (the sum first), so the bits do not
// depend on the tile, the unroll or the prefetches. The K loop runs in
// unrolled iterations of four steps, split in three parts so that the C
// columns of the tile are requested for writing, one column per iteration,
// while the last 32 iterations run; then the k mod 4 single steps.
// Full-height panels request the next row panel of A into the outer caches as
// they go (32 bytes per iteration, 64 more per tile); the shorter sections
// request lines of their own panel instead. B is requested 512 and 576 bytes
// ahead in steps 0 and 2 of each iteration (not by the 1-column tiles).
//
// Loads stop at the end of the data: no value is read past a packed panel,
// and nothing at all for k = 0 (the prefetches may point anywhere; they never
// fault). Only the m x n elements of C are written, and the beta-zero member
// never reads C.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/kernels/gemm_microkernel.h"
#include "blas/simd/addr.h"
#include "service/qvr_types.h"

// The compiler's intrinsic headers build the 256- and 128-bit views of a
// 512-bit register from a deliberately undefined register and warn about it
// where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace QVR_PATH_NS {
namespace sgemm_kernel_512 {

#define QVR_SK_INLINE inline __attribute__((always_inline))
#define QVR_SK_LAMBDA __attribute__((always_inline))


// acc + a * b, one rounding. Natively as one instruction in the form that
// keeps the sum in place: left to itself the compiler rotates the 24 sums of
// the widest tile through other registers and spills some of them. The
// emulated build (its vectors are not registers) takes the intrinsic.
QVR_SK_INLINE void fma(__m512 &acc, __m512 a, __m512 b) {
#if !defined(QVR_EMULATE_AVX512_VL_BW_DQ)
    __asm__("vfmadd231ps %2, %1, %0" : "+v"(acc) : "v"(a), "v"(b));
#else
    acc = _mm512_fmadd_ps(a, b, acc);
#endif
}

// Row banks of 16 lanes that a tile of H rows keeps per column.
constexpr int banks(int h) { return h == 48 ? 3 : h == 32 ? 2 : 1; }

// The A operands of one k step of a tile of H rows: whole rows for H >= 16,
// the step's H values repeated across the 16 lanes below.
template <int H>
QVR_SK_INLINE void load_a(const float *a, __m512 (&av)[banks(H)]) {
    constexpr int G = banks(H);
    if constexpr (H >= 16) {
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g) av[g] = _mm512_loadu_ps(a + 16 * g);
    } else if constexpr (H == 8) {
        av[0] = _mm512_castpd_ps(_mm512_broadcast_f64x4(_mm256_castps_pd(_mm256_loadu_ps(a))));
    } else if constexpr (H == 4) {
        av[0] = _mm512_broadcast_f32x4(_mm_loadu_ps(a));
    } else if constexpr (H == 2) {
        av[0] = _mm512_castpd_ps(_mm512_broadcastsd_pd(_mm_castsi128_pd(_mm_loadl_epi64(
            reinterpret_cast<const __m128i *>(a)))));
    } else {
        av[0] = _mm512_set1_ps(*a);
    }
}

// One k step: for each column c in order, its B value broadcast into each row
// bank's accumulator; first(c) right after bank 0's multiply-add of the
// column, after(c) after the column's last one.
template <int H, int W, class First, class After>
QVR_SK_INLINE void step(__m512 (&acc)[W][banks(H)], const float *a, const float *b, First &&first, After &&after) {
    constexpr int G = banks(H);
    __m512 av[G];
    load_a<H>(a, av);
#pragma GCC unroll 8
    for (int c = 0; c < W; ++c) {
        const __m512 bc = _mm512_set1_ps(b[c]);
        fma(acc[c][0], av[0], bc);
        first(c);
#pragma GCC unroll 2
        for (int g = 1; g < G; ++g) fma(acc[c][g], av[g], bc);
        after(c);
    }
}

// Own-panel A prefetches of the shorter tiles in step j: (step, column,
// offset from the iteration's A data) = (0,0,128) (0,6,192) (1,3,256)
// (2,0,320) (2,6,384) (3,3,448), those whose column the tile has.
QVR_SK_INLINE void own_a_prefetch(int j, int c, const char *ab) {
    if ((j == 0 || j == 2) && c == 0) simd::issue_prefetch_t0(ab + 128 + 96 * j);
    if ((j == 0 || j == 2) && c == 6) simd::issue_prefetch_t0(ab + 192 + 96 * j);
    if ((j == 1 || j == 3) && c == 3) simd::issue_prefetch_t0(ab + 256 + 96 * (j - 1));
}

// One unrolled iteration of four k steps at a (A data of its first step) and
// b (B data of its first step); with PfC, the lines of C column cpf are
// requested for writing:
// - 48 rows: B lines 512 and 576 bytes ahead tied to column 1 of steps 0 and
//   2 (tiles wider than one column); one line of the next row panel (look)
//   into the outer caches after step 2; with PfC one C line per step 0..2,
//   at 60, 124 and 188 bytes (the last float of each 64-byte stretch), after
//   column 1 (column 0 in the 1-column tile);
// - 32 rows and fewer: lines of their own A panel (own_a_prefetch) and the
//   same B lines; with PfC the C lines at 60 and 92 bytes (32 rows) or 60, 92
//   and 124 bytes (fewer) before the first multiply-add.
template <int H, int W, bool PfC>
QVR_SK_INLINE void iteration(__m512 (&acc)[W][banks(H)], const float *a, const float *b, const char *&look,
                             const float *cpf) {
    const char *ab = reinterpret_cast<const char *>(a);
    const char *bb = reinterpret_cast<const char *>(b);
    const char *cb = reinterpret_cast<const char *>(cpf);
    if constexpr (H == 48) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            step<H, W>(
                acc, a + H * j, b + W * j,
                [&](int c) QVR_SK_LAMBDA {
                    if constexpr (W > 1) {
                        if (c == 1 && (j == 0 || j == 2)) simd::issue_prefetch_t0(bb + 512 + 32 * j);
                    }
                },
                [&](int c) QVR_SK_LAMBDA {
                    if constexpr (PfC) {
                        if (j < 3 && c == (W > 1 ? 1 : 0)) simd::issue_prefetch_w(cb + 60 + 64 * j);
                    }
                });
            if (j == 2) simd::issue_prefetch_t2(look);
        }
        look += 32;
    } else {
        if constexpr (PfC) {
            simd::issue_prefetch_w(cb + 60);
            simd::issue_prefetch_w(cb + 92);
            if constexpr (H < 32) simd::issue_prefetch_w(cb + 124);
        }
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            step<H, W>(
                acc, a + H * j, b + W * j,
                [&](int c) QVR_SK_LAMBDA {
                    own_a_prefetch(j, c, ab);
                    if constexpr (W > 1) {
                        if (c == 1 && (j == 0 || j == 2)) simd::issue_prefetch_t0(bb + 512 + 32 * j);
                    }
                },
                [](int) QVR_SK_LAMBDA {});
        }
    }
}

// One single k step after the unrolled iterations, at every height: A lines
// 128, 192 and 256 bytes and the B line 512 bytes past the step's data, tied
// to columns 0, 3, 6 and 1, or at the end of the step when the tile has no
// such column.
template <int H, int W>
QVR_SK_INLINE void single_step(__m512 (&acc)[W][banks(H)], const float *a, const float *b) {
    const char *ab = reinterpret_cast<const char *>(a);
    const char *bb = reinterpret_cast<const char *>(b);
    step<H, W>(
        acc, a, b,
        [&](int c) QVR_SK_LAMBDA {
            if (c == 0) simd::issue_prefetch_t0(ab + 128);
            if (c == 1) simd::issue_prefetch_t0(bb + 512);
            if (c == 3) simd::issue_prefetch_t0(ab + 192);
            if (c == 6) simd::issue_prefetch_t0(ab + 256);
        },
        [](int) QVR_SK_LAMBDA {});
    if constexpr (W < 2) simd::issue_prefetch_t0(bb + 512);
    if constexpr (W < 4) simd::issue_prefetch_t0(ab + 192);
    if constexpr (W < 7) simd::issue_prefetch_t0(ab + 256);
}

// C update of a tile: column by column, the sum first in the addition; only
// the h rows of the tile are read or written.
template <int H, int W, bool B0>
QVR_SK_INLINE void update_c(__m512 (&acc)[W][banks(H)], float *c, qvr_int ldc) {
    constexpr int G = banks(H);
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) {
        float *cj = c + j * ldc;
        if constexpr (H >= 16) {
            __m512 v[G];
#pragma GCC unroll 3
            for (int g = 0; g < G; ++g) {
                v[g] = acc[j][g];
                if constexpr (!B0) v[g] = _mm512_add_ps(v[g], _mm512_loadu_ps(cj + 16 * g));
            }
#pragma GCC unroll 3
            for (int g = 0; g < G; ++g) _mm512_storeu_ps(cj + 16 * g, v[g]);
        } else if constexpr (H == 8) {
            __m256 v = _mm512_castps512_ps256(acc[j][0]);
            if constexpr (!B0) v = _mm256_add_ps(v, _mm256_loadu_ps(cj));
            _mm256_storeu_ps(cj, v);
        } else if constexpr (H == 4) {
            __m128 v = _mm512_castps512_ps128(acc[j][0]);
            if constexpr (!B0) v = _mm_add_ps(v, _mm_loadu_ps(cj));
            _mm_storeu_ps(cj, v);
        } else if constexpr (H == 2) {
            // Two floats as one 8-byte move each way; the upper lanes of the
            // addition are discarded.
            __m128 v = _mm512_castps512_ps128(acc[j][0]);
            if constexpr (!B0) {
                v = _mm_add_ps(v, _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(cj))));
            }
            _mm_storel_epi64(reinterpret_cast<__m128i *>(cj), _mm_castps_si128(v));
        } else {
            __m128 v = _mm512_castps512_ps128(acc[j][0]);
            if constexpr (!B0) v = _mm_add_ss(v, _mm_load_ss(cj));
            _mm_store_ss(cj, v);
        }
    }
}

// One tile of H rows and W columns: A panel at a, B panel at b, C at c. The
// unrolled iterations run in three parts: part 1 while more than 32 are left,
// part 2 (the next C column requested in each) while more than 32 - W are
// left, part 3 to the end.
template <int H, int W, bool B0>
QVR_SK_INLINE void tile(qvr_int k, const float *a, const float *b, float *c, qvr_int ldc, const char *&look) {
    constexpr int G = banks(H);
    __m512 acc[W][G];
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j)
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g) acc[j][g] = _mm512_setzero_ps();

    const qvr_int q = k >> 2;
    const qvr_int n1 = q > 32 ? q - 32 : 0;
    const qvr_int t2 = q - 32 + W;
    const qvr_int n2 = t2 <= 0 ? 0 : t2 < W ? t2 : W;
    const qvr_int n3 = q < 32 - W ? q : 32 - W;
    for (qvr_int i = 0; i < n1; ++i) {
        iteration<H, W, false>(acc, a, b, look, c);
        a += 4 * H;
        b += 4 * W;
    }
    for (qvr_int i = 0; i < n2; ++i) {
        iteration<H, W, true>(acc, a, b, look, c + i * ldc);
        a += 4 * H;
        b += 4 * W;
    }
    for (qvr_int i = 0; i < n3; ++i) {
        iteration<H, W, false>(acc, a, b, look, c);
        a += 4 * H;
        b += 4 * W;
    }
    for (qvr_int r = k & 3; r > 0; --r) {
        single_step<H, W>(acc, a, b);
        a += H;
        b += W;
    }
    update_c<H, W, B0>(acc, c, ldc);
}

// All tiles of one row panel or section of H rows: 8-column tiles, then one
// tile for each set bit of n mod 8. The look-ahead pointer of a full-height
// panel moves on 64 bytes after each tile.
template <int H, bool B0>
inline void row_panel(qvr_int n, qvr_int k, const float *a, const float *b, float *c, qvr_int ldc,
                      const char *look) {
    for (qvr_int j = n >> 3; j > 0; --j) {
        tile<H, 8, B0>(k, a, b, c, ldc, look);
        look += 64;
        b += 8 * k;
        c += 8 * ldc;
    }
    if (n & 4) {
        tile<H, 4, B0>(k, a, b, c, ldc, look);
        look += 64;
        b += 4 * k;
        c += 4 * ldc;
    }
    if (n & 2) {
        tile<H, 2, B0>(k, a, b, c, ldc, look);
        look += 64;
        b += 2 * k;
        c += 2 * ldc;
    }
    if (n & 1) tile<H, 1, B0>(k, a, b, c, ldc, look);
}

template <int H, bool B0>
inline void section(qvr_int rows, qvr_int n, qvr_int k, const float *&a, const float *b, float *&c, qvr_int ldc) {
    if (rows & H) {
        row_panel<H, B0>(n, k, a, b, c, ldc, nullptr);
        a += H * k;
        c += H;
    }
}

template <bool B0>
void kernel(const qvr_int *mp, const qvr_int *np, const qvr_int *kp, const float *pa, const float *pb, float *c,
            qvr_int ldc) {
    const qvr_int m = *mp, n = *np;
    const qvr_int k = *kp > 0 ? *kp : 0;
    if (m <= 0 || n <= 0) return;
    const float *a = pa;
    qvr_int rows = m;
    for (; rows >= 48; rows -= 48) {
        row_panel<48, B0>(n, k, a, pb, c, ldc, reinterpret_cast<const char *>(a + 48 * k));
        a += 48 * k;
        c += 48;
    }
    section<32, B0>(rows, n, k, a, pb, c, ldc);
    section<16, B0>(rows, n, k, a, pb, c, ldc);
    section<8, B0>(rows, n, k, a, pb, c, ldc);
    section<4, B0>(rows, n, k, a, pb, c, ldc);
    section<2, B0>(rows, n, k, a, pb, c, ldc);
    section<1, B0>(rows, n, k, a, pb, c, ldc);
}

#undef QVR_SK_INLINE
#undef QVR_SK_LAMBDA

}  // namespace sgemm_kernel_512
}  // namespace QVR_PATH_NS

#pragma GCC diagnostic pop

namespace qvr {

void sgemm_kernel_avx512(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *, const float *pa,
                         const float *pb, float *c, qvr_int ldc) {
    QVR_PATH_NS::sgemm_kernel_512::kernel<false>(m, n, k, pa, pb, c, ldc);
}

void sgemm_kernel_b0_avx512(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *, const float *pa,
                            const float *pb, float *c, qvr_int ldc) {
    QVR_PATH_NS::sgemm_kernel_512::kernel<true>(m, n, k, pa, pb, c, ldc);
}

}  // namespace qvr
