// Inner kernel of the baseline and reproducible-mode DGEMM drivers:
// C block += packed A * packed B, SSE2 only.
//
// Register block: two rows by w columns (w = 12, 8 or 4), one two-double
// accumulator per column. Every B value of the current column sliver is first
// expanded into a duplicated pair in `work`, so that one aligned load gives
// the multiplier of both rows of a row pair. The order of the floating-point
// operations is fixed, because reproducible mode depends on it: per element
// s = +0, then s = s + B(p, j) * A(i, p) for p ascending, each product and sum
// rounded, and finally C = s + C.
//
// A tile is one assembly block: accumulators, K loop and C merge. Left to
// itself the compiler rotates the twelve accumulators through the sixteen
// registers, spills some of them and commutes operands. Written out, every
// accumulator stays in its register and each product costs three
// instructions, the fewest the two-operand SSE2 forms allow: the `work` pair
// is loaded, multiplied by the step's A entry (one aligned 16-byte load per
// depth step, kept in a register for the w products of the step) and added
// to its accumulator. Issue width, not the two multipliers and two adders,
// then bounds the loop. The operands keep their places (`work` pair times A
// entry, accumulator plus product, accumulator plus C), so even the NaN that
// survives when both operands of an operation are NaN is the one the plain
// sequence gives.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/gemm_baseline.h"

namespace QVR_PATH_NS {
namespace {

// Expands k steps of a sliver of width W of packed B into duplicated pairs.
// Each 64 bytes of B read are preceded by a non-temporal prefetch 128 bytes
// ahead: the panel is read once per call.
template <int W>
inline void duplicate_sliver(const double *b, double *work, qvr_int k) {
    const qvr_int groups = k / 4;
    for (qvr_int g = 0; g < groups; ++g) {
        const double *src = b + g * 4 * W;
        double *dst = work + g * 4 * W * 2;
#pragma GCC unroll 8
        for (int chunk = 0; chunk < W / 2; ++chunk) {
            const double *s = src + chunk * 8;
            double *d = dst + chunk * 16;
            _mm_prefetch(reinterpret_cast<const char *>(s) + 128, _MM_HINT_NTA);
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const __m128d v = _mm_loadu_pd(s + 2 * q);
                _mm_store_pd(d + 4 * q, _mm_unpacklo_pd(v, v));
                _mm_store_pd(d + 4 * q + 2, _mm_unpackhi_pd(v, v));
            }
        }
    }
}

// The tile is written as one assembly block per sliver width, built from the
// column lists below: X(J, P, W) is expanded for the columns J of a sliver of
// width W (P is passed through). LO and HI are the first and the second half
// of the columns; REST is every column but 0.
#define QVR_DG_LO12_(X, P, W) X(0, P, W) X(1, P, W) X(2, P, W) X(3, P, W) X(4, P, W) X(5, P, W)
#define QVR_DG_HI12_(X, P, W) X(6, P, W) X(7, P, W) X(8, P, W) X(9, P, W) X(10, P, W) X(11, P, W)
#define QVR_DG_LO8_(X, P, W) X(0, P, W) X(1, P, W) X(2, P, W) X(3, P, W)
#define QVR_DG_HI8_(X, P, W) X(4, P, W) X(5, P, W) X(6, P, W) X(7, P, W)
#define QVR_DG_LO4_(X, P, W) X(0, P, W) X(1, P, W)
#define QVR_DG_HI4_(X, P, W) X(2, P, W) X(3, P, W)
#define QVR_DG_ALL12_(X, P, W) QVR_DG_LO12_(X, P, W) QVR_DG_HI12_(X, P, W)
#define QVR_DG_ALL8_(X, P, W) QVR_DG_LO8_(X, P, W) QVR_DG_HI8_(X, P, W)
#define QVR_DG_ALL4_(X, P, W) QVR_DG_LO4_(X, P, W) QVR_DG_HI4_(X, P, W)
#define QVR_DG_REST12_(X, P, W)                                                           \
    X(1, P, W) X(2, P, W) X(3, P, W) X(4, P, W) X(5, P, W) QVR_DG_HI12_(X, P, W)
#define QVR_DG_REST8_(X, P, W) X(1, P, W) X(2, P, W) X(3, P, W) QVR_DG_HI8_(X, P, W)
#define QVR_DG_REST4_(X, P, W) X(1, P, W) QVR_DG_HI4_(X, P, W)

// Accumulator J := +0.0 in both halves.
#define QVR_DG_ZERO_(J, P, W) "xorpd %[c" #J "], %[c" #J "]\n\t"
// Prefetch of the tile's C location in column J; the cursor moves one column.
#define QVR_DG_CPREF_(J, P, W)                                                            \
    "prefetcht0 (%[cj])\n\t"                                                              \
    "add %[ldc8], %[cj]\n\t"
// Product of column J at depth step P of the current group of four.
#define QVR_DG_PRODUCT_(J, P, W)                                                          \
    "movapd 16*(" #P "*" #W "+" #J ")(%[wp]), %[t]\n\t"                                 \
    "mulpd %[av], %[t]\n\t"                                                               \
    "addpd %[t], %[c" #J "]\n\t"
// Depth step S: its A entry, then the products in column order. Step 0
// prefetches the A sliver two groups (128 bytes) ahead right after its first
// multiply.
#define QVR_DG_STEP_(S, W, REST)                                                          \
    "movapd 16*" #S "(%[ap]), %[av]\n\t"                                                  \
    "movapd 16*(" #S "*" #W ")(%[wp]), %[t]\n\t"                                         \
    "mulpd %[av], %[t]\n\t"                                                               \
    QVR_DG_PREFETCH_A_##S                                                                 \
    "addpd %[t], %[c0]\n\t"                                                               \
    REST(QVR_DG_PRODUCT_, S, W)
#define QVR_DG_PREFETCH_A_0 "prefetcht0 128(%[ap])\n\t"
#define QVR_DG_PREFETCH_A_1
#define QVR_DG_PREFETCH_A_2
#define QVR_DG_PREFETCH_A_3
// `n` groups of four depth steps (at least one), loop label L.
#define QVR_DG_GROUPS_(L, W, REST)                                                        \
    ".p2align 4\n"                                                                        \
    #L ":\n\t"                                                                            \
    QVR_DG_STEP_(0, W, REST)                                                              \
    QVR_DG_STEP_(1, W, REST)                                                              \
    QVR_DG_STEP_(2, W, REST)                                                              \
    QVR_DG_STEP_(3, W, REST)                                                              \
    "add $64, %[ap]\n\t"                                                                  \
    "add $" #W "*64, %[wp]\n\t"                                                           \
    "dec %[n]\n\t"                                                                        \
    "jnz " #L "b\n\t"

// C update of accumulator J, column by column with the cursor moving one
// column: acc := acc + C, then C := acc. Aligned form: one aligned 16-byte
// load and store; halves form: two 8-byte loads and stores.
#define QVR_DG_CUPD_A_(J, P, W)                                                           \
    "addpd (%[cj]), %[c" #J "]\n\t"                                                       \
    "movapd %[c" #J "], (%[cj])\n\t"                                                      \
    "add %[ldc8], %[cj]\n\t"
#define QVR_DG_CUPD_H_(J, P, W)                                                           \
    "movsd (%[cj]), %[t]\n\t"                                                             \
    "movhpd 8(%[cj]), %[t]\n\t"                                                           \
    "addpd %[t], %[c" #J "]\n\t"                                                          \
    "movlpd %[c" #J "], (%[cj])\n\t"                                                      \
    "movhpd %[c" #J "], 8(%[cj])\n\t"                                                     \
    "add %[ldc8], %[cj]\n\t"
// The same for a kept accumulator of an earlier tile, read back from slot
// J - P of `keep` into t (the C values go through av in the halves form).
#define QVR_DG_KUPD_A_(J, P, W)                                                           \
    "movapd 16*(" #J "-" #P ")(%[keep]), %[t]\n\t"                                       \
    "addpd (%[cj]), %[t]\n\t"                                                             \
    "movapd %[t], (%[cj])\n\t"                                                            \
    "add %[ldc8], %[cj]\n\t"
#define QVR_DG_KUPD_H_(J, P, W)                                                           \
    "movapd 16*(" #J "-" #P ")(%[keep]), %[t]\n\t"                                       \
    "movsd (%[cj]), %[av]\n\t"                                                            \
    "movhpd 8(%[cj]), %[av]\n\t"                                                          \
    "addpd %[av], %[t]\n\t"                                                               \
    "movlpd %[t], (%[cj])\n\t"                                                            \
    "movhpd %[t], 8(%[cj])\n\t"                                                           \
    "add %[ldc8], %[cj]\n\t"
// Accumulator J into slot J - P of `keep`.
#define QVR_DG_KEEP_(J, P, W) "movapd %[c" #J "], 16*(" #J "-" #P ")(%[keep])\n\t"

// One tile of width W with H = W / 2. The accumulators start at +0 and the C
// locations the tile will merge are prefetched: its own columns 0 to H - 1,
// and, when `pending` is nonzero, the columns H to W - 1 of the tile four row
// pairs up (64 bytes, one cache line, earlier), whose accumulators wait in
// `keep`. The K loop runs h groups of four steps, then g2 more (h + g2 = the
// tile's groups, g2 >= 1); between the two runs the waiting columns are merged
// into C. After the loop the columns 0 to H - 1 of this tile are merged into
// C and its columns H to W - 1 go to `keep` (into the slot just read).
//
// Why the split: with a leading dimension of C that is a multiple of 512
// doubles every column of a tile falls into the same set of the 8-way level-1
// data cache. Twelve lines loaded and stored together evict each other
// between the load and the store, and the four tiles that share those lines
// fetch them again and again. Merged this way, a set holds the lines of only
// six columns at a time: the first half of the columns for the current cache
// line of rows, the second half for the line before it sitting in the
// previous set. This changes when a C element is written, never what is added
// to it.
#define QVR_DG_TILE_(W, H, CUPD, KUPD, ALL, LO, HI, REST)                                  \
    ALL(QVR_DG_ZERO_, 0, W)                                                               \
    "mov %[ct], %[cj]\n\t"                                                                \
    LO(QVR_DG_CPREF_, 0, W)                                                               \
    "test %[pending], %[pending]\n\t"                                                     \
    "jz 5f\n\t"                                                                           \
    "sub $64, %[cj]\n\t"                                                                  \
    HI(QVR_DG_CPREF_, 0, W)                                                               \
    "5:\n\t"                                                                              \
    "mov %[work], %[wp]\n\t"                                                              \
    "mov %[h], %[n]\n\t"                                                                  \
    "test %[n], %[n]\n\t"                                                                 \
    "jz 2f\n\t"                                                                           \
    QVR_DG_GROUPS_(1, W, REST)                                                            \
    "2:\n\t"                                                                              \
    "test %[pending], %[pending]\n\t"                                                     \
    "jz 3f\n\t"                                                                           \
    "lea -64(%[ct]), %[cj]\n\t"                                                           \
    LO(QVR_DG_SKIPCOL_, 0, W)                                                             \
    HI(KUPD, H, W)                                                                        \
    "3:\n\t"                                                                              \
    "mov %[g2], %[n]\n\t"                                                                 \
    QVR_DG_GROUPS_(4, W, REST)                                                            \
    "mov %[ct], %[cj]\n\t"                                                                \
    LO(CUPD, 0, W)                                                                        \
    HI(QVR_DG_KEEP_, H, W)
#define QVR_DG_SKIPCOL_(J, P, W) "add %[ldc8], %[cj]\n\t"

// Merges the kept columns H to W - 1 of one of the last tiles of a sliver (at
// ct), after the tile loop.
#define QVR_DG_FLUSH_(W, H, KUPD, HI)                                                     \
    "mov %[ct], %[cj]\n\t"                                                                \
    "imul $" #H ", %[ldc8], %[n]\n\t"                                                     \
    "add %[n], %[cj]\n\t"                                                                 \
    HI(KUPD, H, W)

template <int W, bool Aligned>
struct tile_kernel;

#define QVR_DG_TILE_OPERANDS_                                                             \
    [av] "=&x"(av), [t] "=&x"(t), [ap] "+r"(ap), [cj] "=&r"(cj), [n] "=&r"(n),            \
        [wp] "=&r"(wp)                                                                    \
        : [ct] "r"(ct), [ldc8] "r"(ldc8), [h] "r"(h), [g2] "r"(g2), [work] "r"(work),     \
          [keep] "r"(keep), [pending] "r"(pending)                                        \
        : "memory", "cc"
#define QVR_DG_FLUSH_OPERANDS_                                                            \
    [av] "=&x"(av), [t] "=&x"(t), [cj] "=&r"(cj), [n] "=&r"(n)                            \
        : [ct] "r"(ct), [ldc8] "r"(ldc8), [keep] "r"(keep)                                \
        : "memory", "cc"

#define QVR_DG_TILE_KERNEL_(W, H, AL, CUPD, KUPD, ALL, LO, HI, REST, ACCS, ACC_OPERANDS)   \
    template <>                                                                           \
    struct tile_kernel<W, AL> {                                                           \
        static void tile(const double *ap, const double *work, qvr_int h, qvr_int g2,     \
                         double *ct, qvr_int ldc8, double *keep, qvr_int pending) {       \
            __m128d ACCS, av, t;                                                          \
            double *cj;                                                                   \
            const double *wp;                                                             \
            qvr_int n;                                                                    \
            __asm__ volatile(QVR_DG_TILE_(W, H, CUPD, KUPD, ALL, LO, HI, REST)            \
                             : ACC_OPERANDS, QVR_DG_TILE_OPERANDS_);                      \
        }                                                                                 \
        static void flush(double *ct, qvr_int ldc8, const double *keep) {                 \
            __m128d av, t;                                                                \
            double *cj;                                                                   \
            qvr_int n;                                                                    \
            __asm__ volatile(QVR_DG_FLUSH_(W, H, KUPD, HI) : QVR_DG_FLUSH_OPERANDS_);     \
        }                                                                                 \
    };

#define QVR_DG_ACCS12_ c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11
#define QVR_DG_ACC_OPERANDS12_                                                            \
    [c0] "=&x"(c0), [c1] "=&x"(c1), [c2] "=&x"(c2), [c3] "=&x"(c3), [c4] "=&x"(c4),       \
        [c5] "=&x"(c5), [c6] "=&x"(c6), [c7] "=&x"(c7), [c8] "=&x"(c8), [c9] "=&x"(c9),   \
        [c10] "=&x"(c10), [c11] "=&x"(c11)
#define QVR_DG_ACCS8_ c0, c1, c2, c3, c4, c5, c6, c7
#define QVR_DG_ACC_OPERANDS8_                                                             \
    [c0] "=&x"(c0), [c1] "=&x"(c1), [c2] "=&x"(c2), [c3] "=&x"(c3), [c4] "=&x"(c4),       \
        [c5] "=&x"(c5), [c6] "=&x"(c6), [c7] "=&x"(c7)
#define QVR_DG_ACCS4_ c0, c1, c2, c3
#define QVR_DG_ACC_OPERANDS4_ [c0] "=&x"(c0), [c1] "=&x"(c1), [c2] "=&x"(c2), [c3] "=&x"(c3)

QVR_DG_TILE_KERNEL_(12, 6, true, QVR_DG_CUPD_A_, QVR_DG_KUPD_A_, QVR_DG_ALL12_, QVR_DG_LO12_,
                    QVR_DG_HI12_, QVR_DG_REST12_, QVR_DG_ACCS12_, QVR_DG_ACC_OPERANDS12_)
QVR_DG_TILE_KERNEL_(12, 6, false, QVR_DG_CUPD_H_, QVR_DG_KUPD_H_, QVR_DG_ALL12_, QVR_DG_LO12_,
                    QVR_DG_HI12_, QVR_DG_REST12_, QVR_DG_ACCS12_, QVR_DG_ACC_OPERANDS12_)
QVR_DG_TILE_KERNEL_(8, 4, true, QVR_DG_CUPD_A_, QVR_DG_KUPD_A_, QVR_DG_ALL8_, QVR_DG_LO8_,
                    QVR_DG_HI8_, QVR_DG_REST8_, QVR_DG_ACCS8_, QVR_DG_ACC_OPERANDS8_)
QVR_DG_TILE_KERNEL_(8, 4, false, QVR_DG_CUPD_H_, QVR_DG_KUPD_H_, QVR_DG_ALL8_, QVR_DG_LO8_,
                    QVR_DG_HI8_, QVR_DG_REST8_, QVR_DG_ACCS8_, QVR_DG_ACC_OPERANDS8_)
QVR_DG_TILE_KERNEL_(4, 2, true, QVR_DG_CUPD_A_, QVR_DG_KUPD_A_, QVR_DG_ALL4_, QVR_DG_LO4_,
                    QVR_DG_HI4_, QVR_DG_REST4_, QVR_DG_ACCS4_, QVR_DG_ACC_OPERANDS4_)
QVR_DG_TILE_KERNEL_(4, 2, false, QVR_DG_CUPD_H_, QVR_DG_KUPD_H_, QVR_DG_ALL4_, QVR_DG_LO4_,
                    QVR_DG_HI4_, QVR_DG_REST4_, QVR_DG_ACCS4_, QVR_DG_ACC_OPERANDS4_)

#undef QVR_DG_ACC_OPERANDS4_
#undef QVR_DG_ACCS4_
#undef QVR_DG_ACC_OPERANDS8_
#undef QVR_DG_ACCS8_
#undef QVR_DG_ACC_OPERANDS12_
#undef QVR_DG_ACCS12_
#undef QVR_DG_TILE_KERNEL_
#undef QVR_DG_FLUSH_OPERANDS_
#undef QVR_DG_TILE_OPERANDS_
#undef QVR_DG_FLUSH_
#undef QVR_DG_SKIPCOL_
#undef QVR_DG_TILE_
#undef QVR_DG_KEEP_
#undef QVR_DG_KUPD_H_
#undef QVR_DG_KUPD_A_
#undef QVR_DG_CUPD_H_
#undef QVR_DG_CUPD_A_
#undef QVR_DG_GROUPS_
#undef QVR_DG_PREFETCH_A_3
#undef QVR_DG_PREFETCH_A_2
#undef QVR_DG_PREFETCH_A_1
#undef QVR_DG_PREFETCH_A_0
#undef QVR_DG_STEP_
#undef QVR_DG_PRODUCT_
#undef QVR_DG_CPREF_
#undef QVR_DG_ZERO_
#undef QVR_DG_REST4_
#undef QVR_DG_REST8_
#undef QVR_DG_REST12_
#undef QVR_DG_ALL4_
#undef QVR_DG_ALL8_
#undef QVR_DG_ALL12_
#undef QVR_DG_HI4_
#undef QVR_DG_LO4_
#undef QVR_DG_HI8_
#undef QVR_DG_LO8_
#undef QVR_DG_HI12_
#undef QVR_DG_LO12_

// All row pairs of one sliver; the A sliver of row pair t starts t * k * 16
// bytes into the panel. `groups` is the number of four-step groups of the K
// loop: k / 4 for the general entry, 32 for the depth-128 entry (whose loop
// thus makes no exit test beyond its counters). Tile t merges the second half
// of the columns of tile t - 4 (slot t mod 4 of `keep`); those of the last
// four tiles are merged after the loop, in row order.
template <int W, bool Aligned>
inline void sliver_tiles_as(qvr_int m, qvr_int k, qvr_int groups, const double *a,
                            const double *work, double *c, qvr_int ldc8) {
    constexpr qvr_int lag = 4;  // tiles per 64-byte line of a C column
    alignas(16) double keep[lag * W];  // per slot W / 2 accumulators of two doubles
    const qvr_int h = groups / 2, g2 = groups - h;
    const qvr_int tiles = m / 2;
    for (qvr_int t = 0; t < tiles; ++t)
        tile_kernel<W, Aligned>::tile(a + 2 * t * k, work, h, g2, c + 2 * t, ldc8,
                                      keep + (t % lag) * W, t >= lag);
    for (qvr_int t = tiles > lag ? tiles - lag : 0; t < tiles; ++t)
        tile_kernel<W, Aligned>::flush(c + 2 * t, ldc8, keep + (t % lag) * W);
}

// Every tile of a sliver starts 16 bytes below the previous one, so whether
// its C location and the column stride allow the aligned form is the same
// for all of them.
template <int W>
inline void sliver_tiles(qvr_int m, qvr_int k, qvr_int groups, const double *a,
                         const double *work, double *c, qvr_int ldc) {
    const qvr_int ldc8 = ldc * 8;
    if (((reinterpret_cast<std::uintptr_t>(c) | static_cast<std::uintptr_t>(ldc8)) & 15) == 0)
        sliver_tiles_as<W, true>(m, k, groups, a, work, c, ldc8);
    else
        sliver_tiles_as<W, false>(m, k, groups, a, work, c, ldc8);
}

template <int W>
inline void one_sliver(qvr_int m, qvr_int k, qvr_int groups, const double *a, const double *b,
                       double *c, qvr_int ldc, double *work) {
    duplicate_sliver<W>(b, work, k);
    sliver_tiles<W>(m, k, groups, a, work, c, ldc);
}

template <bool Fixed128>
void inner(const qvr_int *m_, const qvr_int *n_, const qvr_int *k_, const double *a,
           const double *b, double *c, const qvr_int *ldc_, double *work) {
    const qvr_int m = *m_, k = *k_, ldc = *ldc_;
    // The general loop ends after the group that reaches k, and after group
    // 32 in any case; it runs at least one group.
    qvr_int groups = k / 4;
    if (groups < 1) groups = 1;
    if (groups > 32) groups = 32;
    if (Fixed128) groups = 32;
    qvr_int left = *n_;
    while (left >= 12) {
        one_sliver<12>(m, k, groups, a, b, c, ldc, work);
        b += 12 * k;
        c += 12 * ldc;
        left -= 12;
    }
    while (left >= 8) {
        one_sliver<8>(m, k, groups, a, b, c, ldc, work);
        b += 8 * k;
        c += 8 * ldc;
        left -= 8;
    }
    while (left >= 4) {
        one_sliver<4>(m, k, groups, a, b, c, ldc, work);
        b += 4 * k;
        c += 4 * ldc;
        left -= 4;
    }
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void dgemm_inner_sse2(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                      const double *b, const qvr_int *, double *c, const qvr_int *ldc,
                      double *work, const double *) {
    QVR_PATH_NS::inner<false>(m, n, k, a, b, c, ldc, work);
}

void dgemm_inner_k128_sse2(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                           const double *b, const qvr_int *, double *c, const qvr_int *ldc,
                           double *work, const double *) {
    QVR_PATH_NS::inner<true>(m, n, k, a, b, c, ldc, work);
}

// Reproducible mode runs the very same kernel: its arithmetic never depends
// on an address.
void dgemm_inner_cnr(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                     const double *b, const qvr_int *reserved, double *c, const qvr_int *ldc,
                     double *work, const double *beta_pair) {
    dgemm_inner_sse2(m, n, k, a, b, reserved, c, ldc, work, beta_pair);
}

void dgemm_inner_k128_cnr(const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,
                          const double *b, const qvr_int *reserved, double *c, const qvr_int *ldc,
                          double *work, const double *beta_pair) {
    dgemm_inner_k128_sse2(m, n, k, a, b, reserved, c, ldc, work, beta_pair);
}

}  // namespace qvr
