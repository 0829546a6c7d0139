// The double-precision register-blocked GEMM micro-kernel pair of the
// many-core path: the C block (m x n, column-major, leading dimension ldc)
// gains (dgemm_kernel_avx512m) or receives (dgemm_kernel_b0_avx512m) the
// product of packed A and packed B (layouts in gemm_microkernel_generic.h,
// register block 8 x 28). AVX-512 Foundation instructions only.
//
// Rows go in panels of 8 while at least 8 are left, then one section for each
// set bit of the rest, 4, 2, 1 rows; every panel or section walks all of
// packed B: 28-column tiles, then one tile for each set bit of n mod 28, 16,
// 8, 4, 2, 1 columns. A tile keeps one 8-lane accumulator per column (28 at
// most, with the A vector of the step that fills the register file) and takes
// every B value as the broadcast operand of its multiply-add, B is never held
// in a register. The 4-, 2- and 1-row sections run the same 8-lane
// multiply-adds on an A operand whose h values are repeated across the lanes;
// only the low h lanes reach C, through one 256-bit, 128-bit or scalar access
// per column.
//
// Why the plan is part of the result, and where it is not: every element is
// one chain of fused multiply-adds over k in increasing order from +0.0, the
// general member adding C once at the end, so the bits depend neither on the
// schedule nor on the unroll or the prefetches. The K loop runs in unrolled
// iterations of eight steps, in three parts that differ only in what they
// request from memory: the iterations before the last Y + X, then X that also
// request the tile's C columns (X = floor(w/4), Y = 10 - X), then the last Y;
// then the k mod 8 single steps. Each iteration requests the B lines about 15
// steps ahead and, in the 28-column tiles, the lines of its own A panel 14
// steps ahead; the tiles of 28 and 16 columns draw the following A panel into
// the outer cache two lines per iteration, through the whole row panel.
//
// Loads stop at the end of the data: no value is read past a packed panel
// (the prefetches may point anywhere; they never fault). Only the m x n
// elements of C are written, and the beta-zero member never reads C.
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

#include "blas/level3/kernels/gemm_microkernel.h"
#include "service/qvr_types.h"

// The compiler's intrinsic headers build the 256- and 128-bit views of a
// 512-bit register from a deliberately undefined register and warn about it
// where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace QVR_PATH_NS {
namespace dgemm_kernel_mc {

#define QVR_DKM_INLINE inline __attribute__((always_inline))

QVR_DKM_INLINE void pf_t0(const char *p) { _mm_prefetch(p, _MM_HINT_T0); }
QVR_DKM_INLINE void pf_t2(const char *p) { _mm_prefetch(p, _MM_HINT_T2); }

// f(integral_constant<int, I>) for I = 0 .. N-1, in order, each I a constant
// of the body.
template <int I, int N, class F>
QVR_DKM_INLINE void static_for(F &&f) {
    if constexpr (I < N) {
        f(std::integral_constant<int, I>{});
        static_for<I + 1, N>(f);
    }
}

// What an unrolled iteration requests from memory, slot by slot: slot j of
// k step s follows the multiply-add of column 4j + 1 (of the last column in
// a tile narrower than that), and a tile of w columns has the slots
// j < ceil(w/4) of each step.
//   bi: B line 3328 + 64i bytes past the iteration's first B value
//   ai: A line 896 + 64i bytes past the iteration's first A vector (28-column
//       tiles only; a section of h rows keeps a0 .. a(h-1))
//   n1, n2: the line at the next-panel pointer and the line after it, into
//       the outer cache
//   c1, c2, cs: (part 2 only) the C line at the C pointer, the one a column
//       further, and the pointer two columns on
enum slot : int {
    none = -1,
    b0 = 0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13,
    b14, b15, b16, b17, b18, b19, b20, b21, b22, b23, b24, b25, b26, b27,
    a0 = 32, a1, a2, a3, a4, a5, a6, a7,
    c1 = 48, c2, cs,
    n1 = 56, n2,
};

constexpr int slots[8][7] = {
    {none, b0, b1, c1, b2, a0, b3},   {none, b4, n1, b5, a1, b6, c2},
    {b7, none, b8, cs, b9, a2, b10},  {none, b11, c1, b12, a3, b13, none},
    {b14, none, b15, none, b16, a4, b17}, {none, b18, n2, b19, a5, b20, none},
    {b21, none, b22, none, b23, a6, b24}, {none, b25, c2, b26, a7, b27, cs},
};

// The slot that follows column c's multiply-add in a tile of w columns, or -1.
constexpr int slot_after(int w, int c) {
    if (w == 1) return c == 0 ? 0 : -1;
    if (c % 4 != 1 || c >= w) return -1;
    return c / 4;
}

// The A operand of one k step of a section of H rows as an 8-lane vector:
// the step's 8 rows, or its h values repeated across the lanes (no value past
// the step's own is read).
template <int H>
QVR_DKM_INLINE __m512d load_a(const double *a) {
    if constexpr (H == 8) {
        return _mm512_loadu_pd(a);
    } else if constexpr (H == 4) {
        return _mm512_broadcast_f64x4(_mm256_loadu_pd(a));
    } else if constexpr (H == 2) {
        return _mm512_castps_pd(_mm512_broadcast_f32x4(_mm_castpd_ps(_mm_loadu_pd(a))));
    } else {
        return _mm512_set1_pd(*a);
    }
}

struct cursor {
    const char *npf;  // next-panel prefetch pointer
    const char *cpf;  // C prefetch pointer (part 2)
    qvr_int ldc_bytes;
};

// One unrolled iteration of eight k steps: A data of its first step at a, B
// data at b.
template <int H, int W, bool PfC>
QVR_DKM_INLINE void iteration(__m512d (&acc)[W], const double *a, const double *b, cursor &cur) {
    const char *ab = reinterpret_cast<const char *>(a);
    const char *bb = reinterpret_cast<const char *>(b);
    static_for<0, 8>([&](auto sc) __attribute__((always_inline)) {
        constexpr int s = decltype(sc)::value;
        const __m512d av = load_a<H>(a + H * s);
        static_for<0, W>([&](auto cc) __attribute__((always_inline)) {
            constexpr int c = decltype(cc)::value;
            acc[c] = _mm512_fmadd_pd(av, _mm512_set1_pd(b[W * s + c]), acc[c]);
            constexpr int j = slot_after(W, c);
            if constexpr (j >= 0) {
                constexpr int what = slots[s][j];
                if constexpr (what >= b0 && what <= b27) {
                    pf_t0(bb + 3328 + 64 * what);
                } else if constexpr (what >= a0 && what <= a7) {
                    if constexpr (W == 28 && what - a0 < H) pf_t0(ab + 896 + 64 * (what - a0));
                } else if constexpr (what == n1) {
                    pf_t2(cur.npf);
                } else if constexpr (what == n2) {
                    pf_t2(cur.npf + 64);
                } else if constexpr (PfC && what == c1) {
                    pf_t0(cur.cpf);
                } else if constexpr (PfC && what == c2) {
                    pf_t0(cur.cpf + cur.ldc_bytes);
                } else if constexpr (PfC && what == cs) {
                    cur.cpf += 2 * cur.ldc_bytes;
                }
            }
        });
    });
    cur.npf += 128;
}

// One single k step: the A line 896 bytes ahead first, then the B line
// 3328 + 64i bytes ahead after the multiply-add of column 8i.
template <int H, int W>
QVR_DKM_INLINE void single_step(__m512d (&acc)[W], const double *a, const double *b) {
    const char *bb = reinterpret_cast<const char *>(b);
    pf_t0(reinterpret_cast<const char *>(a) + 896);
    const __m512d av = load_a<H>(a);
    static_for<0, W>([&](auto cc) __attribute__((always_inline)) {
        constexpr int c = decltype(cc)::value;
        acc[c] = _mm512_fmadd_pd(av, _mm512_set1_pd(b[c]), acc[c]);
        if constexpr (c % 8 == 0) pf_t0(bb + 3328 + 8 * c);
    });
}

// C update, columns in order, the sum first in the addition; only the H rows
// of the tile are read or written.
template <int H, int W, bool B0>
QVR_DKM_INLINE void update_c(__m512d (&acc)[W], double *c, qvr_int ldc) {
    static_for<0, W>([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        double *cj = c + j * ldc;
        if constexpr (H == 8) {
            __m512d v = acc[j];
            if constexpr (!B0) v = _mm512_add_pd(v, _mm512_loadu_pd(cj));
            _mm512_storeu_pd(cj, v);
        } else if constexpr (H == 4) {
            __m256d v = _mm512_castpd512_pd256(acc[j]);
            if constexpr (!B0) v = _mm256_add_pd(v, _mm256_loadu_pd(cj));
            _mm256_storeu_pd(cj, v);
        } else if constexpr (H == 2) {
            __m128d v = _mm512_castpd512_pd128(acc[j]);
            if constexpr (!B0) v = _mm_add_pd(v, _mm_loadu_pd(cj));
            _mm_storeu_pd(cj, v);
        } else {
            __m128d v = _mm512_castpd512_pd128(acc[j]);
            if constexpr (!B0) v = _mm_add_sd(v, _mm_load_sd(cj));
            _mm_store_sd(cj, v);
        }
    });
}

// One tile of H rows and W columns: A panel at a, B panel at b, C at c.
template <int H, int W, bool B0>
QVR_DKM_INLINE void tile(qvr_int k, const double *a, const double *b, double *c, qvr_int ldc, cursor &cur) {
    __m512d acc[W];
    static_for<0, W>([&](auto jc) __attribute__((always_inline)) { acc[decltype(jc)::value] = _mm512_setzero_pd(); });

    constexpr qvr_int X = W / 4, Y = 10 - X;
    const qvr_int kb = k >> 3;
    const qvr_int n1 = kb > 10 ? kb - 10 : 0;
    const qvr_int t2 = kb > Y ? kb - Y : 0;
    const qvr_int n2 = t2 < X ? t2 : X;
    const qvr_int n3 = kb < Y ? kb : Y;
    for (qvr_int i = 0; i < n1; ++i) {
        iteration<H, W, false>(acc, a, b, cur);
        a += 8 * H;
        b += 8 * W;
    }
    if (n2 > 0) {
        cur.cpf = reinterpret_cast<const char *>(c) + 56;
        for (qvr_int i = 0; i < n2; ++i) {
            iteration<H, W, true>(acc, a, b, cur);
            a += 8 * H;
            b += 8 * W;
        }
    }
    for (qvr_int i = 0; i < n3; ++i) {
        iteration<H, W, false>(acc, a, b, cur);
        a += 8 * H;
        b += 8 * W;
    }
    for (qvr_int r = k & 7; r > 0; --r) {
        single_step<H, W>(acc, a, b);
        a += H;
        b += W;
    }
    update_c<H, W, B0>(acc, c, ldc);
}

template <int H, int W, bool B0>
QVR_DKM_INLINE void narrow_tile(qvr_int cols, qvr_int k, const double *a, const double *&b, double *&c,
                                qvr_int ldc, cursor &cur) {
    if (cols & W) {
        tile<H, W, B0>(k, a, b, c, ldc, cur);
        b += W * k;
        c += W * ldc;
    }
}

// All column tiles of one 8-row panel or section of H rows, whose A panel
// starts at a.
template <int H, bool B0>
__attribute__((noinline)) void row_panel(qvr_int n, qvr_int k, const double *a, const double *pb, double *c,
                                         qvr_int ldc) {
    const char *pbb = reinterpret_cast<const char *>(pb);
    for (int i = 0; i < 56; ++i) pf_t0(pbb + 64 * i);
    cursor cur{reinterpret_cast<const char *>(a + H * k) + 896, nullptr, ldc * qvr_int(sizeof(double))};
    const double *b = pb;
    qvr_int cols = n;
    for (; cols >= 28; cols -= 28) {
        tile<H, 28, B0>(k, a, b, c, ldc, cur);
        b += 28 * k;
        c += 28 * ldc;
    }
    narrow_tile<H, 16, B0>(cols, k, a, b, c, ldc, cur);
    narrow_tile<H, 8, B0>(cols, k, a, b, c, ldc, cur);
    narrow_tile<H, 4, B0>(cols, k, a, b, c, ldc, cur);
    narrow_tile<H, 2, B0>(cols, k, a, b, c, ldc, cur);
    narrow_tile<H, 1, B0>(cols, k, a, b, c, ldc, cur);
}

template <int H, bool B0>
QVR_DKM_INLINE void section(qvr_int rows, qvr_int n, qvr_int k, const double *&a, const double *pb, double *&c,
                            qvr_int ldc) {
    if (rows & H) {
        row_panel<H, B0>(n, k, a, pb, c, ldc);
        a += H * k;
        c += H;
    }
}

template <bool B0>
QVR_DKM_INLINE void kernel(const qvr_int *mp, const qvr_int *np, const qvr_int *kp, const double *pa,
                           const double *pb, double *c, qvr_int ldc) {
    const qvr_int m = *mp, n = *np;
    const qvr_int k = *kp > 0 ? *kp : 0;
    if (m <= 0 || n <= 0) return;
    const char *pbb = reinterpret_cast<const char *>(pb);
    for (int i = 0; i < 28; ++i) pf_t0(pbb + 64 * i);
    const double *a = pa;
    qvr_int rows = m;
    for (; rows >= 8; rows -= 8) {
        row_panel<8, B0>(n, k, a, pb, c, ldc);
        a += 8 * k;
        c += 8;
    }
    section<4, B0>(rows, n, k, a, pb, c, ldc);
    section<2, B0>(rows, n, k, a, pb, c, ldc);
    section<1, B0>(rows, n, k, a, pb, c, ldc);
}

#undef QVR_DKM_INLINE

}  // namespace dgemm_kernel_mc
}  // namespace QVR_PATH_NS

#pragma GCC diagnostic pop

namespace qvr {

void dgemm_kernel_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *, const double *pa,
                          const double *pb, double *c, qvr_int ldc) {
    QVR_PATH_NS::dgemm_kernel_mc::kernel<false>(m, n, k, pa, pb, c, ldc);
}

void dgemm_kernel_b0_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *,
                             const double *pa, const double *pb, double *c, qvr_int ldc) {
    QVR_PATH_NS::dgemm_kernel_mc::kernel<true>(m, n, k, pa, pb, c, ldc);
}

}  // namespace qvr
