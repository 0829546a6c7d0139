// Pieces of the double-precision GEMM driver of the other vendor's FMA4
// processors that both of its members (baseline path and reproducible mode)
// share: block sizes, workspace, packing and the 12 x 4 kernel.
//
// The kernel's sums: every element of C starts from its current value (beta
// is already applied) and receives fma(alpha * op(A)(i, l), op(B)(l, j), c) in
// increasing l, alpha folded into the packed A value by one multiplication.
// C carries the sum from one K block to the next, so the result depends on
// neither the block sizes nor any address. The step that pads an odd depth
// is fma(+0, +0, c), which leaves c as it is (a C element that is -0 at that
// point, every term so far having been -0, comes out +0).
//
// Only the kernel uses instructions beyond the baseline, through its target
// attribute (kernels/fma4.h); the driver calls it only on a processor the
// FMA4 road was chosen for.
#include "blas/level3/dgemm_fma4.h"

#include <cstdint>
#include <immintrin.h>

#include "blas/level3/kernels/fma4.h"
#include "service/work_buffers.h"

namespace qvr {
namespace {

constexpr qvr_int fma4_mr = 12;
constexpr qvr_int fma4_nr = 4;
constexpr qvr_int fma4_ku = 2;

inline qvr_int round_up(qvr_int x, qvr_int unit) { return (x + unit - 1) / unit * unit; }

inline double *align_4096(void *p) {
    const std::uintptr_t ad = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<double *>((ad + 4095) & ~std::uintptr_t(4095));
}

}  // namespace

void dgemm_fma4_block_sizes(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                            qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *ku) {
    *mr = fma4_mr;
    *nr = fma4_nr;
    *ku = fma4_ku;
    if (*mb == 0) {
        const qvr_int v = round_up(*m, fma4_mr);
        *mb = v > 504 ? 504 : v;
    }
    if (*nb == 0) {
        const qvr_int v = *n < 4 ? 4 : *n;
        *nb = v > 5000 ? 5000 : v;
    }
    if (*kb == 0) {
        const qvr_int kk = *k;
        qvr_int v;
        if (kk <= 255) {
            v = round_up(kk, 2);
            if (v < 128) v = 128;
        } else if (kk == 256 || kk >= 512) {
            v = 256;
        } else {
            // Two blocks, the second no larger than the first (a third of one
            // step when k mod 4 is 1).
            v = round_up(kk / 2, 2);
        }
        *kb = v;
    }
}

void dgemm_fma4_buffer(const qvr_int *mb, const qvr_int *nb, const qvr_int *kw, void **raw, double **a_area,
                       double **b_area) {
    *raw = nullptr;
    *a_area = nullptr;
    *b_area = nullptr;
    const qvr_int rows = *mb, cols = *nb, depth = *kw;
    if (rows <= 0 || cols <= 0 || depth <= 0) return;
    // A size that does not fit in 64 bits cannot be had either: report it as
    // a failed allocation rather than ask for a wrapped-round size.
    const std::uint64_t width = static_cast<std::uint64_t>(rows) + static_cast<std::uint64_t>(cols);
    const std::uint64_t limit = (UINT64_MAX - 16896) / 8;
    if (static_cast<std::uint64_t>(depth) > limit / width) return;
    const std::uint64_t bytes = width * static_cast<std::uint64_t>(depth) * 8 + 16896;
    void *block = qvr_buffer_alloc(bytes, 128);
    if (block == nullptr) return;
    *raw = block;
    *a_area = align_4096(block);
    *b_area = align_4096(*a_area + rows * depth);
}

void dgemm_fma4_pack_a_n(const qvr_int *mm, const qvr_int *kc, const double *a, const qvr_int *lda, double *dst,
                         const double *alpha) {
    const qvr_int rows = *mm, depth = *kc, ld = *lda, kpad = round_up(depth, 2);
    const double al = *alpha;
    for (qvr_int s = 0; s < rows / fma4_mr; ++s) {
        const double *src = a + s * fma4_mr;
        double *out = dst + s * fma4_mr * kpad;
        qvr_int l = 0;
        for (; l + 2 <= depth; l += 2) {
            for (int r = 0; r < 12; ++r) out[12 * l + r] = al * src[r + l * ld];
            for (int r = 0; r < 12; ++r) out[12 * (l + 1) + r] = al * src[r + (l + 1) * ld];
        }
        if (l < depth) {
            for (int r = 0; r < 12; ++r) out[12 * l + r] = al * src[r + l * ld];
            for (int r = 0; r < 12; ++r) out[12 * (l + 1) + r] = 0.0;
        }
    }
}

void dgemm_fma4_pack_a_t(const qvr_int *mm, const qvr_int *kc, const double *a, const qvr_int *lda, double *dst,
                         const double *alpha) {
    const qvr_int rows = *mm, depth = *kc, ld = *lda, kpad = round_up(depth, 2);
    const double al = *alpha;
    for (qvr_int s = 0; s < rows / fma4_mr; ++s) {
        const double *src = a + s * fma4_mr * ld;
        double *out = dst + s * fma4_mr * kpad;
        qvr_int l = 0;
        for (; l + 2 <= depth; l += 2)
            for (int r = 0; r < 12; ++r) {
                out[12 * l + r] = al * src[l + r * ld];
                out[12 * (l + 1) + r] = al * src[l + 1 + r * ld];
            }
        if (l < depth)
            for (int r = 0; r < 12; ++r) {
                out[12 * l + r] = al * src[l + r * ld];
                out[12 * (l + 1) + r] = 0.0;
            }
    }
}

void dgemm_fma4_pack_b_n(const qvr_int *kc, const qvr_int *nn, const double *b, const qvr_int *ldb, double *dst) {
    const qvr_int depth = *kc, cols = *nn, ld = *ldb, kpad = round_up(depth, 2);
    for (qvr_int s = 0; s < cols / fma4_nr; ++s) {
        const double *src = b + s * fma4_nr * ld;
        double *out = dst + s * fma4_nr * kpad;
        qvr_int l = 0;
        for (; l + 2 <= depth; l += 2)
            for (int c = 0; c < 4; ++c) {
                out[4 * l + c] = src[l + c * ld];
                out[4 * (l + 1) + c] = src[l + 1 + c * ld];
            }
        if (l < depth)
            for (int c = 0; c < 4; ++c) {
                out[4 * l + c] = src[l + c * ld];
                out[4 * (l + 1) + c] = 0.0;
            }
    }
}

void dgemm_fma4_pack_b_t(const qvr_int *kc, const qvr_int *nn, const double *b, const qvr_int *ldb, double *dst) {
    const qvr_int depth = *kc, cols = *nn, ld = *ldb, kpad = round_up(depth, 2);
    for (qvr_int s = 0; s < cols / fma4_nr; ++s) {
        const double *src = b + s * fma4_nr;
        double *out = dst + s * fma4_nr * kpad;
        qvr_int l = 0;
        for (; l + 2 <= depth; l += 2) {
            for (int c = 0; c < 4; ++c) out[4 * l + c] = src[c + l * ld];
            for (int c = 0; c < 4; ++c) out[4 * (l + 1) + c] = src[c + (l + 1) * ld];
        }
        if (l < depth) {
            for (int c = 0; c < 4; ++c) out[4 * l + c] = src[c + l * ld];
            for (int c = 0; c < 4; ++c) out[4 * (l + 1) + c] = 0.0;
        }
    }
}

__attribute__((target(QVR_FMA4_TARGET))) void dgemm_fma4_kernel(const dgemm_fma4_kernel_args *args, const void *) {
    const double *const a_block = args->a;
    const double *b_strip = args->b;
    double *const c_block = args->c;
    const qvr_int mm = args->mm, nn = args->nn, ldc = args->ldc;
    const qvr_int kpad = round_up(args->kc, 2);
    for (qvr_int js = 0; js < nn / fma4_nr; ++js, b_strip += fma4_nr * kpad) {
        // The packed A block is read again from its start for every column strip.
        const double *a_strip = a_block;
        for (qvr_int is = 0; is < mm / fma4_mr; ++is, a_strip += fma4_mr * kpad) {
            double *c0 = c_block + is * fma4_mr + js * fma4_nr * ldc;
            double *c1 = c0 + ldc, *c2 = c1 + ldc, *c3 = c2 + ldc;
            __builtin_prefetch(c0 + 12, 1);
            __builtin_prefetch(c1 + 12, 1);
            __builtin_prefetch(c2 + 12, 1);
            __builtin_prefetch(c3 + 12, 1);
            __m256d x00 = _mm256_loadu_pd(c0), x01 = _mm256_loadu_pd(c0 + 4), x02 = _mm256_loadu_pd(c0 + 8);
            __m256d x10 = _mm256_loadu_pd(c1), x11 = _mm256_loadu_pd(c1 + 4), x12 = _mm256_loadu_pd(c1 + 8);
            __m256d x20 = _mm256_loadu_pd(c2), x21 = _mm256_loadu_pd(c2 + 4), x22 = _mm256_loadu_pd(c2 + 8);
            __m256d x30 = _mm256_loadu_pd(c3), x31 = _mm256_loadu_pd(c3 + 4), x32 = _mm256_loadu_pd(c3 + 8);
            const double *ap = a_strip;
            const double *bp = b_strip;
            for (qvr_int it = 0; it < kpad / 2; ++it) {
                __builtin_prefetch(reinterpret_cast<const char *>(ap) + 384, 0);
                __builtin_prefetch(reinterpret_cast<const char *>(ap) + 448, 0);
                __builtin_prefetch(reinterpret_cast<const char *>(ap) + 512, 0);
                __builtin_prefetch(reinterpret_cast<const char *>(bp) + 128, 0);
                for (int step = 0; step < 2; ++step, ap += 12, bp += 4) {
                    const __m256d a0 = _mm256_load_pd(ap), a1 = _mm256_load_pd(ap + 4),
                                  a2 = _mm256_load_pd(ap + 8);
                    __m256d bj = _mm256_broadcast_sd(bp);
                    x00 = QVR_FMA4_MADD(_mm256, pd, a0, bj, x00);
                    x01 = QVR_FMA4_MADD(_mm256, pd, a1, bj, x01);
                    x02 = QVR_FMA4_MADD(_mm256, pd, a2, bj, x02);
                    bj = _mm256_broadcast_sd(bp + 1);
                    x10 = QVR_FMA4_MADD(_mm256, pd, a0, bj, x10);
                    x11 = QVR_FMA4_MADD(_mm256, pd, a1, bj, x11);
                    x12 = QVR_FMA4_MADD(_mm256, pd, a2, bj, x12);
                    bj = _mm256_broadcast_sd(bp + 2);
                    x20 = QVR_FMA4_MADD(_mm256, pd, a0, bj, x20);
                    x21 = QVR_FMA4_MADD(_mm256, pd, a1, bj, x21);
                    x22 = QVR_FMA4_MADD(_mm256, pd, a2, bj, x22);
                    bj = _mm256_broadcast_sd(bp + 3);
                    x30 = QVR_FMA4_MADD(_mm256, pd, a0, bj, x30);
                    x31 = QVR_FMA4_MADD(_mm256, pd, a1, bj, x31);
                    x32 = QVR_FMA4_MADD(_mm256, pd, a2, bj, x32);
                }
            }
            _mm256_storeu_pd(c0, x00), _mm256_storeu_pd(c0 + 4, x01), _mm256_storeu_pd(c0 + 8, x02);
            _mm256_storeu_pd(c1, x10), _mm256_storeu_pd(c1 + 4, x11), _mm256_storeu_pd(c1 + 8, x12);
            _mm256_storeu_pd(c2, x20), _mm256_storeu_pd(c2 + 4, x21), _mm256_storeu_pd(c2 + 8, x22);
            _mm256_storeu_pd(c3, x30), _mm256_storeu_pd(c3 + 4, x31), _mm256_storeu_pd(c3 + 8, x32);
        }
    }
}

}  // namespace qvr
