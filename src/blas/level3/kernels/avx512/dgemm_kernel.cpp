// The double-precision register-blocked GEMM micro-kernel pair of the AVX-512
// server path: the C block (m x n, column-major, leading dimension ldc) gains
// (general member) or receives (beta-zero member) the product of packed A and
// packed B (layouts in gemm_microkernel_generic.h, register block 24 x 8).
//
// Rows go in panels of 24 while at least 24 are left, then one section for
// each set bit of the rest, 16, 8, 4, 2, 1 rows; each panel or section walks
// all of packed B: 8-column tiles, then one tile for each set bit of n mod 8,
// 4, 2, 1 columns. Every tile keeps one 8-double accumulator per column and
// row group: three groups at 24 rows, two at 16, one below. The 4-, 2- and
// 1-row sections compute with the same 8-lane fused multiply-adds on an A
// operand repeated across the lanes; only the low lanes reach C.
//
// Why the plan is part of the result, and where it is not: every element is
// one chain of fused multiply-adds over k in increasing order from +0.0, the
// general member adding C once at the end, so the bits do not depend on the
// schedule, the unroll or the prefetches. The K loop runs in unrolled
// iterations of four steps, split in three parts so that the C columns of the
// tile are requested for writing, one column per iteration, while the last
// 32 iterations are running; then the k mod 4 single steps. Full-height tiles
// request the next row panel of A into the outer caches as they go; the
// shorter sections request lines of their own panel instead.
//
// Loads stop at the end of the data: no value is read past a packed panel
// (the prefetches may point anywhere; they never fault). Only the m x n
// elements of C are written, and the beta-zero member never reads C.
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
namespace dgemm_kernel_512 {

#define QVR_DK_INLINE inline __attribute__((always_inline))


// acc + a*b, one rounding. Natively the instruction is written out with the
// accumulator as its destination, so that the register allocator keeps every
// accumulator in its own register instead of rotating the three-operand forms
// through copies and the stack; emulated builds use the intrinsic.
QVR_DK_INLINE __m512d fma(__m512d a, __m512d b, __m512d acc) {
#if defined(SIMDE_ENABLE_NATIVE_ALIASES)
    return _mm512_fmadd_pd(a, b, acc);
#else
    __asm__("vfmadd231pd %[b], %[a], %[acc]" : [acc] "+v"(acc) : [a] "v"(a), [b] "v"(b));
    return acc;
#endif
}

// Row groups of 8 lanes that a tile of H rows keeps per column.
constexpr int groups(int h) { return h == 24 ? 3 : h == 16 ? 2 : 1; }

// The A operands of one k step of a tile of H rows, as 8-lane vectors: whole
// rows for H >= 8, the step's values repeated across the lanes below.
template <int H>
QVR_DK_INLINE void load_a(const double *a, __m512d (&av)[groups(H)]) {
    if constexpr (H >= 8) {
        constexpr int G = groups(H);
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g) av[g] = _mm512_loadu_pd(a + 8 * g);
    } else if constexpr (H == 4) {
        av[0] = _mm512_broadcast_f64x4(_mm256_loadu_pd(a));
    } else if constexpr (H == 2) {
        av[0] = _mm512_castps_pd(_mm512_broadcast_f32x4(_mm_castpd_ps(_mm_loadu_pd(a))));
    } else {
        av[0] = _mm512_set1_pd(*a);
    }
}

// One k step: for each column in order, its broadcast B value into each row
// group's accumulator; after column c's multiply-adds, hook(c).
template <int H, int W, class Hook>
QVR_DK_INLINE void step(__m512d (&acc)[W][groups(H)], const double *a, const double *b, Hook &&hook) {
    constexpr int G = groups(H);
    __m512d av[G];
    load_a<H>(a, av);
#pragma GCC unroll 8
    for (int c = 0; c < W; ++c) {
        const __m512d bc = _mm512_set1_pd(b[c]);
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g) acc[c][g] = fma(av[g], bc, acc[c][g]);
        hook(c);
    }
}

// One unrolled iteration of four k steps at a (A data of its first step) and
// b (B data of its first step), with the prefetch plan of the tile:
// - full height: B lines 512 + 64j bytes ahead in step j (tiles wider than
//   one column), one line of the next row panel (look) into the outer caches;
// - shorter sections: lines of their own A panel at 128, 192 and 256 bytes
//   plus 192j past the iteration's A data (whatever the height), tied to
//   columns 0, 3 and 6, and the B line tied to column 1; a prefetch whose
//   column the tile lacks is left out;
// - with PfC, the three lines of C column cpf, at 56, 120 and 184 bytes past
//   its first element (full height: one per step; shorter: before the first
//   multiply-add).
template <int H, int W, bool PfC>
QVR_DK_INLINE void iteration(__m512d (&acc)[W][groups(H)], const double *a, const double *b, const char *&look,
                             const double *cpf) {
    const char *ab = reinterpret_cast<const char *>(a);
    const char *bb = reinterpret_cast<const char *>(b);
    const char *cb = reinterpret_cast<const char *>(cpf);
    if constexpr (H == 24) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            step<H, W>(acc, a + H * j, b + W * j, [&](int c) {
                if (c == 0) {
                    if constexpr (W > 1) simd::issue_prefetch_t0(bb + 512 + 64 * j);
                    if constexpr (PfC) {
                        if (j < 3) simd::issue_prefetch_w(cb + 56 + 64 * j);
                    }
                    if (j == 0) simd::issue_prefetch_t2(look);
                }
            });
        }
        look += 64;
    } else {
        if constexpr (PfC) {
            simd::issue_prefetch_w(cb + 56);
            simd::issue_prefetch_w(cb + 120);
            simd::issue_prefetch_w(cb + 184);
        }
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            step<H, W>(acc, a + H * j, b + W * j, [&](int c) {
                if (c == 0) simd::issue_prefetch_t0(ab + 128 + 192 * j);
                if (c == 1) simd::issue_prefetch_t0(bb + 512 + 64 * j);
                if (c == 3) simd::issue_prefetch_t0(ab + 192 + 192 * j);
                if (c == 6) simd::issue_prefetch_t0(ab + 256 + 192 * j);
            });
        }
    }
}

// One single k step after the unrolled iterations: A lines 128, 192 and 256
// bytes and the B line 512 bytes past the step's data, at every height.
template <int H, int W>
QVR_DK_INLINE void single_step(__m512d (&acc)[W][groups(H)], const double *a, const double *b) {
    const char *ab = reinterpret_cast<const char *>(a);
    const char *bb = reinterpret_cast<const char *>(b);
    step<H, W>(acc, a, b, [&](int c) {
        if (c == 0) simd::issue_prefetch_t0(ab + 128);
        if (c == 1) simd::issue_prefetch_t0(bb + 512);
        if (c == 3) simd::issue_prefetch_t0(ab + 192);
        if (c == 6) simd::issue_prefetch_t0(ab + 256);
    });
    if constexpr (W < 2) simd::issue_prefetch_t0(bb + 512);
    if constexpr (W < 4) simd::issue_prefetch_t0(ab + 192);
    if constexpr (W < 7) simd::issue_prefetch_t0(ab + 256);
}

// C update of a tile: column by column, the sum first in the addition; only
// the h rows of the tile are read or written.
template <int H, int W, bool B0>
QVR_DK_INLINE void update_c(__m512d (&acc)[W][groups(H)], double *c, qvr_int ldc) {
    constexpr int G = groups(H);
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) {
        double *cj = c + j * ldc;
        if constexpr (H >= 8) {
            __m512d v[G];
#pragma GCC unroll 3
            for (int g = 0; g < G; ++g) {
                v[g] = acc[j][g];
                if constexpr (!B0) v[g] = _mm512_add_pd(v[g], _mm512_loadu_pd(cj + 8 * g));
            }
#pragma GCC unroll 3
            for (int g = 0; g < G; ++g) _mm512_storeu_pd(cj + 8 * g, v[g]);
        } else if constexpr (H == 4) {
            __m256d v = _mm512_castpd512_pd256(acc[j][0]);
            if constexpr (!B0) v = _mm256_add_pd(v, _mm256_loadu_pd(cj));
            _mm256_storeu_pd(cj, v);
        } else if constexpr (H == 2) {
            __m128d v = _mm512_castpd512_pd128(acc[j][0]);
            if constexpr (!B0) v = _mm_add_pd(v, _mm_loadu_pd(cj));
            _mm_storeu_pd(cj, v);
        } else {
            __m128d v = _mm512_castpd512_pd128(acc[j][0]);
            if constexpr (!B0) v = _mm_add_sd(v, _mm_load_sd(cj));
            _mm_store_sd(cj, v);
        }
    }
}

// One tile of H rows and W columns: A panel at a, B panel at b, C at c. The
// unrolled iterations run in three parts: part 1 while more than 32 are left,
// part 2 (the next C column requested in each) while more than 32 - W are
// left, part 3 to the end.
template <int H, int W, bool B0>
QVR_DK_INLINE void tile(qvr_int k, const double *a, const double *b, double *c, qvr_int ldc, const char *&look) {
    constexpr int G = groups(H);
    __m512d acc[W][G];
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j)
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g) acc[j][g] = _mm512_setzero_pd();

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
// panel moves on 128 bytes after each tile; the sections have none.
template <int H, bool B0>
inline void row_panel(qvr_int n, qvr_int k, const double *a, const double *b, double *c, qvr_int ldc,
                      const char *look) {
    auto next = [&](qvr_int w) {
        if constexpr (H == 24) look += 128;
        b += w * k;
        c += w * ldc;
    };
    for (qvr_int j = n >> 3; j > 0; --j) {
        tile<H, 8, B0>(k, a, b, c, ldc, look);
        next(8);
    }
    if (n & 4) {
        tile<H, 4, B0>(k, a, b, c, ldc, look);
        next(4);
    }
    if (n & 2) {
        tile<H, 2, B0>(k, a, b, c, ldc, look);
        next(2);
    }
    if (n & 1) tile<H, 1, B0>(k, a, b, c, ldc, look);
}

template <int H, bool B0>
inline void section(qvr_int rows, qvr_int n, qvr_int k, const double *&a, const double *b, double *&c,
                    qvr_int ldc) {
    if (rows & H) {
        row_panel<H, B0>(n, k, a, b, c, ldc, nullptr);
        a += H * k;
        c += H;
    }
}

template <bool B0>
void kernel(const qvr_int *mp, const qvr_int *np, const qvr_int *kp, const double *pa, const double *pb, double *c,
            qvr_int ldc) {
    const qvr_int m = *mp, n = *np;
    const qvr_int k = *kp > 0 ? *kp : 0;
    if (m <= 0 || n <= 0) return;
    const double *a = pa;
    qvr_int rows = m;
    for (; rows >= 24; rows -= 24) {
        row_panel<24, B0>(n, k, a, pb, c, ldc, reinterpret_cast<const char *>(a + 24 * k));
        a += 24 * k;
        c += 24;
    }
    section<16, B0>(rows, n, k, a, pb, c, ldc);
    section<8, B0>(rows, n, k, a, pb, c, ldc);
    section<4, B0>(rows, n, k, a, pb, c, ldc);
    section<2, B0>(rows, n, k, a, pb, c, ldc);
    section<1, B0>(rows, n, k, a, pb, c, ldc);
}

#undef QVR_DK_INLINE

}  // namespace dgemm_kernel_512
}  // namespace QVR_PATH_NS

#pragma GCC diagnostic pop

namespace qvr {

void dgemm_kernel_avx512(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *, const double *pa,
                         const double *pb, double *c, qvr_int ldc) {
    QVR_PATH_NS::dgemm_kernel_512::kernel<false>(m, n, k, pa, pb, c, ldc);
}

void dgemm_kernel_b0_avx512(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *,
                            const double *pa, const double *pb, double *c, qvr_int ldc) {
    QVR_PATH_NS::dgemm_kernel_512::kernel<true>(m, n, k, pa, pb, c, ldc);
}

}  // namespace qvr
