// The direct GEMM road of the real families on the wide paths: a driver that
// packs nothing and allocates nothing, cutting C := alpha op(A) op(B) + beta C
// into K, M and N blocks and handing each block to a direct kernel that reads
// A and B where the caller keeps them and updates C in place.
//
// Every family (one precision on one path) has twelve kernels, one per
// transposition case (nn, nt, tn, tt) and beta case:
//   beta0  stores alpha op(A) op(B) without reading C,
//   beta1  adds alpha op(A) op(B) to C (the value of beta does not enter),
//   betag  stores alpha op(A) op(B) + beta C,
// and three read-only tables of 16 kernels, one per beta case, indexed by
//   slot = 8 c(transa) + 4 t(transa) + 2 c(transb) + t(transb)
// with t(x) = 1 for T, t, C, c and c(x) = 1 for C, c. Slots 2, 6, 8 to 11 and
// 14 cannot be formed and hold null; for real data the C slots repeat the T
// kernels.
#pragma once
#include <cstdint>

#include "blas/level3/l3_paths.h"
#include "blas/level3/l3_types.h"
#include "service/qvr_types.h"

namespace qvr {

// A direct kernel: (m, n, k, alpha, a, lda, b, ldb, beta, c, ldc); a and b
// address the first element of the block inside the stored A and B, c the
// element C(i0, j0); leading dimensions in elements.
template <class S>
using gemm_direct_kernel_fn = void (*)(qvr_int m, qvr_int n, qvr_int k, const S* alpha, const S* a, qvr_int lda,
                                       const S* b, qvr_int ldb, const S* beta, S* c, qvr_int ldc);

// One gemm_direct_kernel_table: 16 kernels indexed by the slot above.
template <class S>
struct gemm_direct_kernel_table {
    gemm_direct_kernel_fn<S> slot[16];
};

// The three gemm_direct_kernel_tables of one family. beta1 also serves every
// K block after the first.
template <class S>
struct gemm_direct_kernel_tables {
    gemm_direct_kernel_table<S> beta0;
    gemm_direct_kernel_table<S> beta1;
    gemm_direct_kernel_table<S> betag;
};

#define QVR_GEMM_DIRECT_DECLARE_KERNEL_(p, S, cs, bs, tag)                                                          \
    void QVR_L3_NAME(p##gemm_direct_##cs##_##bs, tag)(qvr_int m, qvr_int n, qvr_int k, const S* alpha, const S* a, \
                                                       qvr_int lda, const S* b, qvr_int ldb, const S* beta, S* c,  \
                                                       qvr_int ldc);
#define QVR_GEMM_DIRECT_DECLARE_BETA_(p, S, bs, tag)   \
    QVR_GEMM_DIRECT_DECLARE_KERNEL_(p, S, nn, bs, tag) \
    QVR_GEMM_DIRECT_DECLARE_KERNEL_(p, S, nt, bs, tag) \
    QVR_GEMM_DIRECT_DECLARE_KERNEL_(p, S, tn, bs, tag) \
    QVR_GEMM_DIRECT_DECLARE_KERNEL_(p, S, tt, bs, tag)
#define QVR_GEMM_DIRECT_DECLARE_FAMILY_(p, S, tag)                                                              \
    QVR_GEMM_DIRECT_DECLARE_BETA_(p, S, beta0, tag)                                                             \
    QVR_GEMM_DIRECT_DECLARE_BETA_(p, S, beta1, tag)                                                             \
    QVR_GEMM_DIRECT_DECLARE_BETA_(p, S, betag, tag)                                                             \
    extern const gemm_direct_kernel_tables<S> QVR_L3_NAME(p##gemm_direct_kernel_tables, tag);                   \
    int32_t QVR_L3_NAME(p##gemm_direct_driver, tag)(l3_operation<S> * op, const l3_matrix_desc* a,              \
                                                    const l3_matrix_desc* b, const l3_matrix_desc* c,           \
                                                    l3_block_ctx* ctx, const l3_strategy<S>* strategy);

// dgemm_direct_driver_<tag>, sgemm_direct_driver_<tag>: the block drivers of
// the direct road (the set-up stores them in block_driver for kernel type
// 16). They read the letters, alpha and beta of op, A's base, cols (K) and
// ld, B's base and ld, C's base, rows, cols and ld; ctx and strategy are not
// used. They handle alpha = 0 and K = 0 themselves by applying beta to C.
// The value returned is 0 and means nothing.
#define QVR_GEMM_DIRECT_DECLARE_(tag)                 \
    QVR_GEMM_DIRECT_DECLARE_FAMILY_(d, double, tag)   \
    QVR_GEMM_DIRECT_DECLARE_FAMILY_(s, float, tag)
QVR_L3_STRATEGY_PATHS(QVR_GEMM_DIRECT_DECLARE_)
#undef QVR_GEMM_DIRECT_DECLARE_

}  // namespace qvr
