// The single-precision register-blocked GEMM micro-kernel pair of the
// many-core path: the C block (m x n, column-major, leading dimension ldc)
// gains (general member) or receives (beta-zero member) the product of packed
// A and packed B (layouts in gemm_microkernel_generic.h, register block
// 16 x 28).
//
// Rows go in blocks of 16 while at least 16 are left, then one block for each
// set bit of the rest, 8, 4, 2, 1 rows; every row block walks all of packed B
// from its start: 28-column blocks, then one block for each set bit of
// n mod 28, 16, 8, 4, 2, 1 columns. A column block keeps one 16-float
// accumulator per column (28 in the widest) and four A vectors, the A values
// of four consecutive k steps, which fill the 32 vector registers; each B
// value is broadcast straight from the panel inside its multiply-add. The
// shorter row blocks run the same 16-lane instruction stream: their A loads
// are still 16 floats wide, at a stride of 8, 4, 2 or 1 floats, and only the
// low 8, 4, 2 or 1 lanes reach C.
//
// Why the plan is part of the result, and where it is not: every element is
// one chain of fused multiply-adds over k in increasing order from +0.0, the
// general member adding C once at the end (the sum first), so the bits do not
// depend on the row or column block, the unroll or the prefetches.
//
// The K loop runs in groups of eight steps, A loaded four steps ahead, then
// the k mod 8 single steps. The groups run in three loops that differ only in
// their prefetches: all but the last ten groups, then the groups that request
// the C tile (seven of four columns each in the 28-column block, four of
// three in the 16-column one, fewer when there are fewer groups), then the
// closing groups (three and six; ten in the narrower blocks, which request no
// C). Every group requests B about two groups ahead, the 28-column blocks
// also their A panel 896 bytes on, and the 28- and 16-column blocks one line
// of the next row block's A panel into the outer caches.
//
// Reads past the data: the look-ahead loads A up to four k steps past the end
// of a row block's panel (256 bytes after a 16-row panel, 160, 112, 88 and 76
// after an 8-, 4-, 2- and 1-row one; a taller block before a short or empty
// panel can reach further past the end of packed A, never more than 256
// bytes), values that are never used: the workspace of the blocking set-up
// leaves far more than that behind packed A, and callers with panels of their
// own must leave 256 readable bytes behind them. With k = 0 nothing at all is
// loaded. B is read only where the panel holds it. Only the m x n elements of
// C are written, and the beta-zero member never reads C.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/kernels/gemm_microkernel.h"
#include "service/qvr_types.h"

// The compiler's intrinsic headers build the 256- and 128-bit views of a
// 512-bit register from a deliberately undefined register and warn about it
// where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace QVR_PATH_NS {
namespace sgemm_kernel_many {

#define QVR_SKM_INLINE inline __attribute__((always_inline))

constexpr int NR = 28;

QVR_SKM_INLINE void pf_t0(const char *p) { _mm_prefetch(p, _MM_HINT_T0); }
QVR_SKM_INLINE void pf_t2(const char *p) { _mm_prefetch(p, _MM_HINT_T2); }

// acc + a * (*b in every lane), one rounding. Natively one instruction with
// the broadcast as its memory operand and the sum kept in place: the 28
// accumulators and four A vectors leave no register for anything else. The
// emulated build (its vectors are not registers) takes the intrinsics.
QVR_SKM_INLINE void fma_bcast(__m512 &acc, __m512 a, const float *b) {
#if !defined(QVR_AVX512_EMULATED)
    __asm__("vfmadd231ps %2%{1to16%}, %1, %0" : "+v"(acc) : "v"(a), "m"(*b));
#else
    acc = _mm512_fmadd_ps(a, _mm512_set1_ps(*b), acc);
#endif
}

// Per column-block width W: the K-loop split (P2 groups with C prefetches,
// then P3 closing groups; P2 + P3 = 10) and the B lines each group requests,
// in bytes from the group's first B value.
constexpr int p2_of(int w) { return w == 28 ? 7 : w == 16 ? 4 : w == 8 ? 2 : w == 4 ? 1 : 0; }
constexpr int b_lines(int w) { return w == 28 ? 14 : w == 16 ? 8 : w == 8 ? 4 : 1; }
constexpr int b_line(int w, int i) {
    if (w == 28) return 1664 + 64 * i;
    if (w == 16) return i < 4 ? 1664 + 128 * i : 2112 + 128 * (i - 4);
    if (w == 8) return i < 2 ? 1664 + 128 * i : 2112 + 128 * (i - 2);
    return 2112;
}
// A lines each group of a 28-column block requests, 896 bytes on at 64-byte
// steps: the 16-row block's eight lines, fewer in the shorter row blocks.
constexpr int a_lines(int h, int w) {
    return w != 28 ? 0 : h == 16 ? 8 : h == 8 ? 6 : h == 4 ? 4 : h == 2 ? 2 : 1;
}

// One group of eight k steps at a (A of its first step) and b (B of its first
// step). av holds the A vectors of steps 0..3; after step s the vector of
// step s + 4 replaces that of step s, so the group leaves the next group's
// first four in place. With CPF the group requests its share of the C tile's
// columns at cp (the 16th float of the first one), ldcb bytes apart.
template <int H, int W, bool CPF>
QVR_SKM_INLINE void k_group(__m512 (&acc)[NR], __m512 (&av)[4], const float *a, const float *b, const char *np,
                            const char *cp, qvr_int ldcb) {
    const char *ab = reinterpret_cast<const char *>(a);
    const char *bb = reinterpret_cast<const char *>(b);
    constexpr int BL = b_lines(W), AL = a_lines(H, W);
#pragma GCC unroll 8
    for (int s = 0; s < 8; ++s) {
        const float *bs = b + s * W;
#pragma GCC unroll 28
        for (int j = 0; j < W; ++j) {
            fma_bcast(acc[j], av[s & 3], bs + j);
            // Requests spread over the steps of the group: B lines with the
            // first and the middle column, A lines a quarter in, the next
            // panel and the C columns with the last column.
            if (j == 0 && 2 * s < BL) pf_t0(bb + b_line(W, 2 * s));
            if (j == W / 2 && 2 * s + 1 < BL) pf_t0(bb + b_line(W, 2 * s + 1));
            if (j == W / 4 && s < AL) pf_t0(ab + 896 + 64 * s);
            if (j == W - 1) {
                if constexpr (W == 28 || W == 16) {
                    if (s == 7) pf_t2(np);
                }
                if constexpr (CPF && W == 28) {
                    if (s & 1) pf_t0(cp + (s >> 1) * ldcb);
                }
                if constexpr (CPF && W == 16) {
                    if (s == 1) pf_t0(cp);
                    if (s == 3) pf_t0(cp + 2 * ldcb);
                    if (s == 5) pf_t0(cp + 3 * ldcb);
                }
            }
        }
        av[s & 3] = _mm512_loadu_ps(a + (s + 4) * H);
    }
}

// One single k step with the A vector av: its B lines and the A line 896
// bytes on, then the next step's A vector in place of av.
template <int H, int W>
QVR_SKM_INLINE void k_single(__m512 (&acc)[NR], __m512 &av, const float *a, const float *b) {
    const char *ab = reinterpret_cast<const char *>(a);
    const char *bb = reinterpret_cast<const char *>(b);
    pf_t0(ab + 896);
    pf_t0(bb + 1664);
    if constexpr (W == 28 || W == 16) pf_t0(bb + 1696);
    if constexpr (W == 28) {
        pf_t0(bb + 1728);
        pf_t0(bb + 1760);
    }
#pragma GCC unroll 28
    for (int j = 0; j < W; ++j) fma_bcast(acc[j], av, b + j);
    av = _mm512_loadu_ps(a + H);
}

// C update of the tile: column by column, the sum first in the addition;
// only the tile's H rows are read or written (16, 8 or 4 floats as one
// access, 2 as one 8-byte access, 1 as a scalar).
template <int H, int W, bool B0>
QVR_SKM_INLINE void update_c(__m512 (&acc)[NR], float *c, qvr_int ldc) {
#pragma GCC unroll 28
    for (int j = 0; j < W; ++j) {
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
            __m128 v = _mm512_castps512_ps128(acc[j]);
            if constexpr (!B0) {
                v = _mm_add_ps(v, _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(cj))));
            }
            _mm_storel_epi64(reinterpret_cast<__m128i *>(cj), _mm_castps_si128(v));
        } else {
            __m128 v = _mm512_castps512_ps128(acc[j]);
            if constexpr (!B0) v = _mm_add_ss(v, _mm_load_ss(cj));
            _mm_store_ss(cj, v);
        }
    }
}

// One column block of W columns in a row block of H rows: A panel at a, B
// panel at b, C tile at c; np is the next-panel stream at the block's first
// group (it moves 64 bytes per group).
template <int H, int W, bool B0>
__attribute__((noinline)) void column_block(qvr_int k, const float *a, const float *b, float *c, qvr_int ldc,
                                            const char *np) {
    constexpr int P2 = p2_of(W), P3 = 10 - P2;
    __m512 acc[NR];
#pragma GCC unroll 28
    for (int j = 0; j < W; ++j) acc[j] = _mm512_setzero_ps();
    // Without k steps the A vectors are never used: nothing is loaded, so
    // that an empty panel may be anywhere, null included.
    __m512 av[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
    if (k > 0) {
#pragma GCC unroll 4
        for (int s = 0; s < 4; ++s) av[s] = _mm512_loadu_ps(a + s * H);
    }

    const qvr_int ldcb = ldc * qvr_int(sizeof(float));
    const qvr_int k8 = k >> 3;
    const qvr_int main_groups = k8 > 10 ? k8 - 10 : 0;
    const qvr_int cpf_left = k8 > P3 ? k8 - P3 : 0;
    const qvr_int cpf_groups = cpf_left < P2 ? cpf_left : P2;
    const qvr_int close_groups = k8 < P3 ? k8 : P3;
    const char *cp = reinterpret_cast<const char *>(c) + 60;
    constexpr qvr_int cp_cols = W == 28 ? 4 : 2;

    for (qvr_int g = 0; g < main_groups; ++g) {
        k_group<H, W, false>(acc, av, a, b, np, cp, ldcb);
        a += 8 * H;
        b += 8 * W;
        np += 64;
    }
    for (qvr_int g = 0; g < cpf_groups; ++g) {
        k_group<H, W, true>(acc, av, a, b, np, cp, ldcb);
        a += 8 * H;
        b += 8 * W;
        np += 64;
        cp += cp_cols * ldcb;
    }
    for (qvr_int g = 0; g < close_groups; ++g) {
        k_group<H, W, false>(acc, av, a, b, np, cp, ldcb);
        a += 8 * H;
        b += 8 * W;
        np += 64;
    }
    for (qvr_int t = k & 7; t > 0; --t) {
        k_single<H, W>(acc, av[0], a, b);
        a += H;
        b += W;
    }
    update_c<H, W, B0>(acc, c, ldc);
}

// The column blocks after the 28-column ones: one of W columns when bit W of
// the columns left is set, then the narrower ones. The B position, the C tile
// position and the next-panel stream run on from block to block.
template <int H, int W, bool B0>
QVR_SKM_INLINE void column_rest(qvr_int cols, qvr_int k, const float *a, const float *&b, float *&c, qvr_int ldc,
                                const char *&np) {
    if (cols & W) {
        column_block<H, W, B0>(k, a, b, c, ldc, np);
        np += 64 * (k >> 3);
        b += W * k;
        c += W * ldc;
    }
    if constexpr (W > 1) column_rest<H, W / 2, B0>(cols, k, a, b, c, ldc, np);
}

// One row block of H rows: A panel at a, every column block over packed B
// from pb, C rows from c.
template <int H, bool B0>
inline void row_block(qvr_int n, qvr_int k, const float *a, const float *pb, float *c, qvr_int ldc) {
    const char *pbb = reinterpret_cast<const char *>(pb);
    for (int off = 0; off < 1792; off += 32) {
        pf_t0(pbb + off);
        if (off == 1024) pf_t0(pbb + off);
    }
    // The next row block's panel, from 512 bytes in.
    const char *np = reinterpret_cast<const char *>(a + H * k) + 512;
    const float *b = pb;
    qvr_int cols = n;
    for (; cols >= NR; cols -= NR) {
        column_block<H, NR, B0>(k, a, b, c, ldc, np);
        np += 64 * (k >> 3);
        b += NR * k;
        c += NR * ldc;
    }
    column_rest<H, 16, B0>(cols, k, a, b, c, ldc, np);
}

template <int H, bool B0>
QVR_SKM_INLINE void short_block(qvr_int rows, qvr_int n, qvr_int k, const float *&a, const float *pb, float *&c,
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
    if (m <= 0 || n <= 0) return;
    const char *pbb = reinterpret_cast<const char *>(pb);
    for (int off = 0; off < 896; off += 32) pf_t0(pbb + off);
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

#undef QVR_SKM_INLINE

}  // namespace sgemm_kernel_many
}  // namespace QVR_PATH_NS

#pragma GCC diagnostic pop

namespace qvr {

void sgemm_kernel_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *, const float *pa,
                          const float *pb, float *c, qvr_int ldc) {
    QVR_PATH_NS::sgemm_kernel_many::kernel<false>(m, n, k, pa, pb, c, ldc);
}

void sgemm_kernel_b0_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *,
                             const float *pa, const float *pb, float *c, qvr_int ldc) {
    QVR_PATH_NS::sgemm_kernel_many::kernel<true>(m, n, k, pa, pb, c, ldc);
}

}  // namespace qvr
