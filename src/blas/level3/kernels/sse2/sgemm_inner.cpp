// Inner kernels of the baseline SGEMM drivers: a packed block of alpha*op(A)
// (panels of 8 rows) times a packed block of op(B) (panels of 4 columns),
// merged into C in one of four ways. The reproducible-mode names run this same
// code (kernels/cnr/sgemm_inner.cpp).
//
// Register tile: 8 rows by 4 columns in eight 4-float accumulators. Each
// 4-column panel of B is first expanded into broadcast vectors (one 16-byte
// vector per value) so that the inner sequence needs no shuffles: per k two
// loads of A, eight multiplies by broadcast vectors read from the scratch and
// eight adds. Every element is one chain s := s + b*a from +0 in increasing k,
// each product rounded before the add, so a result never depends on where the
// element sits in the tile or on the alignment of C.
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/sgemm_baseline.h"

namespace QVR_PATH_NS {
namespace {

// How the finished tile meets C.
enum class merge { scale, store, add };

// One k step of the tile: two aligned loads of A (rows 0-3, rows 4-7), then
// for each column j its broadcast vector b, acc(j, rows 0-3) += b * A rows
// 0-3 and acc(j, rows 4-7) += b * A rows 4-7, each product rounded before the
// add. Written as one assembly block so that the compiler keeps the eight
// accumulators in registers and loads each broadcast vector once.
#define QVR_SGEMM_STEP_ASM_(AOFF, BOFF)                                                     \
    "movaps " AOFF "(%[ap]), %[a0]\n\t"                                                    \
    "movaps " AOFF "+16(%[ap]), %[a1]\n\t"                                                 \
    "movaps " BOFF "(%[bx]), %[b]\n\t"                                                     \
    "movaps %[b], %[t]\n\t"                                                                \
    "mulps %[a0], %[t]\n\t"                                                                \
    "addps %[t], %[c00]\n\t"                                                               \
    "mulps %[a1], %[b]\n\t"                                                                \
    "addps %[b], %[c01]\n\t"                                                               \
    "movaps " BOFF "+16(%[bx]), %[b]\n\t"                                                  \
    "movaps %[b], %[t]\n\t"                                                                \
    "mulps %[a0], %[t]\n\t"                                                                \
    "addps %[t], %[c10]\n\t"                                                               \
    "mulps %[a1], %[b]\n\t"                                                                \
    "addps %[b], %[c11]\n\t"                                                               \
    "movaps " BOFF "+32(%[bx]), %[b]\n\t"                                                  \
    "movaps %[b], %[t]\n\t"                                                                \
    "mulps %[a0], %[t]\n\t"                                                                \
    "addps %[t], %[c20]\n\t"                                                               \
    "mulps %[a1], %[b]\n\t"                                                                \
    "addps %[b], %[c21]\n\t"                                                               \
    "movaps " BOFF "+48(%[bx]), %[b]\n\t"                                                  \
    "movaps %[b], %[t]\n\t"                                                                \
    "mulps %[a0], %[t]\n\t"                                                                \
    "addps %[t], %[c30]\n\t"                                                               \
    "mulps %[a1], %[b]\n\t"                                                                \
    "addps %[b], %[c31]\n\t"

template <merge M, bool Aligned>
inline void update_column(float *cj, __m128 lo, __m128 hi, __m128 beta) {
    if (M == merge::store) {
        if (Aligned) {
            _mm_store_ps(cj, lo);
            _mm_store_ps(cj + 4, hi);
        } else {
            _mm_storeu_ps(cj, lo);
            _mm_storeu_ps(cj + 4, hi);
        }
        return;
    }
    __m128 x0 = Aligned ? _mm_load_ps(cj) : _mm_loadu_ps(cj);
    __m128 x1 = Aligned ? _mm_load_ps(cj + 4) : _mm_loadu_ps(cj + 4);
    if (M == merge::scale) {
        x0 = _mm_mul_ps(x0, beta);
        x1 = _mm_mul_ps(x1, beta);
    }
    lo = _mm_add_ps(lo, x0);
    hi = _mm_add_ps(hi, x1);
    if (Aligned) {
        _mm_store_ps(cj, lo);
        _mm_store_ps(cj + 4, hi);
    } else {
        _mm_storeu_ps(cj, lo);
        _mm_storeu_ps(cj + 4, hi);
    }
}

// FixedK: the later-block kernel, always 112 long with no leave test.
template <merge M, bool FixedK>
void inner(const qvr_int *mbp, const qvr_int *nbp, const qvr_int *kkp, const float *a,
           const float *b, float *c, const qvr_int *ldcp, float *scratch, const float *beta4) {
    const qvr_int mb = *mbp, nb = *nbp, ldc = *ldcp;
    const qvr_int kk = FixedK ? 112 : *kkp;
    const qvr_int groups = kk / 4;
    const __m128 beta = M == merge::scale ? _mm_load_ps(beta4) : _mm_setzero_ps();
    const bool ldc_aligned = (ldc & 3) == 0;

    for (qvr_int p = 0; p + 4 <= nb; p += 4) {
        // Expansion of the panel into broadcast vectors.
        for (qvr_int g = 0; g < groups; ++g) {
            const float *bg = b + 16 * g;
            _mm_prefetch(reinterpret_cast<const char *>(bg + 16), _MM_HINT_NTA);
            float *sg = scratch + 64 * g;
            for (int q = 0; q < 16; ++q) _mm_store_ps(sg + 4 * q, _mm_set1_ps(bg[q]));
        }
        b += 4 * kk;

        float *cp = c + p * ldc;
        const float *ap = a;
        for (qvr_int t = 0; t + 8 <= mb; t += 8) {
            __m128 c00 = _mm_setzero_ps(), c10 = _mm_setzero_ps(), c20 = _mm_setzero_ps(),
                   c30 = _mm_setzero_ps(), c01 = _mm_setzero_ps(), c11 = _mm_setzero_ps(),
                   c21 = _mm_setzero_ps(), c31 = _mm_setzero_ps();
            for (int j = 0; j < 4; ++j)
                _mm_prefetch(reinterpret_cast<const char *>(cp + 8 + j * ldc), _MM_HINT_NTA);

            const float *bx = scratch;
            for (qvr_int g = 0; g < groups; ++g) {
                __m128 a0, a1, bb, tt;
                __asm__("prefetcht0 64(%[ap])\n\t"
                        QVR_SGEMM_STEP_ASM_("0", "0")
                        QVR_SGEMM_STEP_ASM_("32", "64")
                        "prefetcht0 128(%[ap])\n\t"
                        QVR_SGEMM_STEP_ASM_("64", "128")
                        QVR_SGEMM_STEP_ASM_("96", "192")
                        : [c00] "+x"(c00), [c10] "+x"(c10), [c20] "+x"(c20), [c30] "+x"(c30),
                          [c01] "+x"(c01), [c11] "+x"(c11), [c21] "+x"(c21), [c31] "+x"(c31),
                          [a0] "=&x"(a0), [a1] "=&x"(a1), [b] "=&x"(bb), [t] "=&x"(tt)
                        : [ap] "r"(ap), [bx] "r"(bx)
                        : "memory");
                ap += 32;
                bx += 64;
            }

            if (ldc_aligned && (reinterpret_cast<uintptr_t>(cp) & 15) == 0) {
                update_column<M, true>(cp, c00, c01, beta);
                update_column<M, true>(cp + ldc, c10, c11, beta);
                update_column<M, true>(cp + 2 * ldc, c20, c21, beta);
                update_column<M, true>(cp + 3 * ldc, c30, c31, beta);
            } else {
                update_column<M, false>(cp, c00, c01, beta);
                update_column<M, false>(cp + ldc, c10, c11, beta);
                update_column<M, false>(cp + 2 * ldc, c20, c21, beta);
                update_column<M, false>(cp + 3 * ldc, c30, c31, beta);
            }
            cp += 8;
        }
    }
}

#undef QVR_SGEMM_STEP_ASM_

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void sgemm_inner_v1_sse2(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                         const float *b, const qvr_int *, float *c, const qvr_int *ldc,
                         float *scratch, const float *beta4) {
    QVR_PATH_NS::inner<QVR_PATH_NS::merge::scale, false>(mb, nb, kk, a, b, c, ldc, scratch, beta4);
}

void sgemm_inner_v2_sse2(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                         const float *b, const qvr_int *, float *c, const qvr_int *ldc,
                         float *scratch, const float *beta4) {
    QVR_PATH_NS::inner<QVR_PATH_NS::merge::store, false>(mb, nb, kk, a, b, c, ldc, scratch, beta4);
}

void sgemm_inner_v3_sse2(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                         const float *b, const qvr_int *, float *c, const qvr_int *ldc,
                         float *scratch, const float *beta4) {
    QVR_PATH_NS::inner<QVR_PATH_NS::merge::add, false>(mb, nb, kk, a, b, c, ldc, scratch, beta4);
}

void sgemm_inner_v4_sse2(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                         const float *b, const qvr_int *, float *c, const qvr_int *ldc,
                         float *scratch, const float *beta4) {
    QVR_PATH_NS::inner<QVR_PATH_NS::merge::add, true>(mb, nb, kk, a, b, c, ldc, scratch, beta4);
}

}  // namespace qvr
