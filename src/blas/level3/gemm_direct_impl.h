// The block loops of the direct GEMM drivers, one template for both real
// precisions and every wide path: the paths differ only in their kernel
// tables, their K and N block sizes and the vector width of the beta scaling
// that the driver applies itself when there is nothing to multiply.
//
// The plan is part of the result. The whole of C is swept with the first K
// block, whose kernel applies beta (the beta-0 kernel never reads C), before
// the second K block starts; every later K block adds its share through the
// beta-1 kernel, so the contributions reach each element of C in increasing
// order of k0. Block sizes depend only on M, N and K.
//
// Plain C++ with no vector code, so that the loops can be checked with
// recording kernels.
#pragma once
#include <cstdint>

#include "blas/level3/gemm_direct.h"
#include "blas/level3/l3_types.h"

namespace QVR_PATH_NS {
namespace direct {


// Loop cases by (t(transa), t(transb)).
enum : int { case_nn = 0, case_nt = 1, case_tn = 2, case_tt = 3 };

// A block size: b elements while at least 2 b remain; a rest above h is
// taken as two halves (the first larger by one when odd), a rest up to h
// whole.
struct split_rule {
    qvr_int b, h;
};

inline qvr_int split(qvr_int r, split_rule s) {
    if (r >= 2 * s.b) return s.b;
    if (r > s.h) return (r + 1) / 2;
    return r;
}

// The K and N rules of each loop case of a family; M is cut the same way
// on every path.
struct direct_blocking {
    split_rule k[4];
    split_rule n[4];
};

inline constexpr split_rule direct_m_rule{4032, 6048};

// The K and N rules of the six families (each path's unit takes its own two).
inline constexpr direct_blocking direct_blocking_d_avx512{{{384, 384}, {384, 384}, {192, 192}, {192, 192}},
                                                          {{64, 96}, {64, 96}, {384, 576}, {384, 576}}};
inline constexpr direct_blocking direct_blocking_s_avx512{{{384, 384}, {384, 384}, {384, 384}, {384, 384}},
                                                          {{64, 96}, {64, 96}, {384, 576}, {384, 576}}};
inline constexpr direct_blocking direct_blocking_d_avx512m{{{128, 128}, {96, 96}, {192, 192}, {96, 96}},
                                                           {{64, 96}, {64, 96}, {96, 144}, {96, 144}}};
inline constexpr direct_blocking direct_blocking_s_avx512m{{{128, 128}, {96, 96}, {192, 192}, {96, 96}},
                                                           {{64, 96}, {64, 96}, {96, 144}, {96, 144}}};
inline constexpr direct_blocking direct_blocking_d_avx2{{{256, 256}, {96, 96}, {192, 192}, {96, 96}},
                                                        {{48, 72}, {48, 72}, {96, 144}, {96, 144}}};
inline constexpr direct_blocking direct_blocking_s_avx2{{{256, 256}, {96, 96}, {256, 256}, {96, 96}},
                                                        {{48, 72}, {48, 72}, {96, 144}, {96, 144}}};

inline bool letter_t(const char* x) { return *x == 'T' || *x == 't' || *x == 'C' || *x == 'c'; }
inline bool letter_c(const char* x) { return *x == 'C' || *x == 'c'; }

inline int direct_slot(const char* transa, const char* transb) {
    return 8 * letter_c(transa) + 4 * letter_t(transa) + 2 * letter_c(transb) + letter_t(transb);
}

// The driver of one family. scale_c(m, n, beta, c, ldc) applies beta to the
// M x N block of C when K < 1 or alpha = 0 (beta 0 stores +0.0 without
// reading, beta 1 touches nothing, any other beta multiplies).
template <class S, class ScaleC>
int32_t drive(const qvr::l3_operation<S>* op, const qvr::l3_matrix_desc* a, const qvr::l3_matrix_desc* b,
              const qvr::l3_matrix_desc* c, const qvr::gemm_direct_kernel_tables<S>& tables,
              const direct_blocking& blocking, ScaleC scale_c) {
    const bool ta = letter_t(op->arg_transa);
    const bool tb = letter_t(op->arg_transb);
    const qvr_int m = c->rows;
    const qvr_int n = c->cols;
    const qvr_int k = a->cols;
    if (m < 1 || n < 1) return 0;
    const S* alpha = &op->alpha;
    const S* beta = &op->beta;
    S* cb = reinterpret_cast<S*>(c->base);
    const qvr_int ldc = c->ld;
    // Ordered comparisons: a NaN alpha is not zero and goes on to the
    // kernels; -0.0 counts as zero.
    if (k < 1 || *alpha == S(0)) {
        scale_c(m, n, *beta, cb, ldc);
        return 0;
    }

    const int slot = direct_slot(op->arg_transa, op->arg_transb);
    const qvr::gemm_direct_kernel_table<S>& first_table =
        *beta == S(0) ? tables.beta0 : (*beta == S(1) ? tables.beta1 : tables.betag);
    const qvr::gemm_direct_kernel_fn<S> first = first_table.slot[slot];
    const qvr::gemm_direct_kernel_fn<S> rest = tables.beta1.slot[slot];

    const int lc = 2 * ta + tb;
    const split_rule krule = blocking.k[lc];
    const split_rule nrule = blocking.n[lc];
    const S* ab = reinterpret_cast<const S*>(a->base);
    const S* bb = reinterpret_cast<const S*>(b->base);
    const qvr_int lda = a->ld;
    const qvr_int ldb = b->ld;

    for (qvr_int k0 = 0; k0 < k;) {
        const qvr_int kb = split(k - k0, krule);
        const qvr::gemm_direct_kernel_fn<S> kernel = k0 == 0 ? first : rest;
        for (qvr_int i0 = 0; i0 < m;) {
            const qvr_int mb = split(m - i0, direct_m_rule);
            const S* ablk = ta ? ab + k0 + i0 * lda : ab + i0 + k0 * lda;
            for (qvr_int j0 = 0; j0 < n;) {
                const qvr_int nb = split(n - j0, nrule);
                const S* bblk = tb ? bb + j0 + k0 * ldb : bb + k0 + j0 * ldb;
                kernel(mb, nb, kb, alpha, ablk, lda, bblk, ldb, beta, cb + i0 + j0 * ldc, ldc);
                j0 += nb;
            }
            i0 += mb;
        }
        k0 += kb;
    }
    return 0;
}

}  // namespace direct
}  // namespace QVR_PATH_NS
