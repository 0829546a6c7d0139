// The double-precision triangular solve of the baseline path (sse2) and of
// reproducible mode (cnr), below their entries dtrsm_<tag> (declared with the
// dispatcher's rows). One source per routine, built for both tags; the cnr
// members never choose a loop shape by an address. Every argument by address
// unless noted; trailing qvr_len arguments are option lengths nothing reads.
//
//   dtrsm_diag_has_subnormal(count, x, stride)  1 when one of x[0],
//       x[stride], ... is subnormal (zeros do not count), else 0; 0 for
//       count < 1. Path-independent.
//   dtrsm_kernel_01_<tag>(DTRSM args, 4 lengths)  block driver: leaf blocks
//       in solve order, each solved by dtrsm_leaf_<tag>, the rest of B
//       updated by dgemm_<tag>; alpha not read.
//   dtrsm_kernel_02_<tag>(DTRSM args, 4 lengths)  the careful unblocked
//       solver: the caller's alpha, every diagonal use a true division.
//   dtrsm_leaf_<tag>(DTRSM args)  tiles solved by the small kernels below,
//       the unsolved part of the block updated by dgemm_<tag>; alpha not read.
//
// Small kernels, one tile, (diag, m, n, alpha, a, lda, b, ldb):
//   sse2: dtrsm_kernel_{lun,lln,lut,llt}_{even,any}_sse2 (plus diag's length)
//   cnr:  dtrsm_small_{lun,lln,lut,llt}_{even,odd}_cnr
// (lun: A upper, no transpose; lln: lower, no transpose; lut: upper,
// transposed; llt: lower, transposed). The even members need m and n even.
// The no-transpose members stage two rows of A at a time in 256-entry stack
// rows; a taller tile (the leaves never pass one) reads those rows of A in
// place instead, with the same sums.
// Right kernel, the DTRSM argument list: dtrsm_small_right_sse2 (plus four
// lengths), dtrsm_small_right_cnr.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace qvr {

#define QVR_DTRSM_ARGS_                                                                                     \
    const char *side, const char *uplo, const char *transa, const char *diag, const qvr_int *m, const qvr_int *n, \
        const double *alpha, const double *a, const qvr_int *lda, double *b, const qvr_int *ldb
#define QVR_DTRSM_SMALL_ARGS_                                                                                 \
    const char *diag, const qvr_int *m, const qvr_int *n, const double *alpha, const double *a, const qvr_int *lda, \
        double *b, const qvr_int *ldb

int32_t dtrsm_diag_has_subnormal(const qvr_int *count, const double *x, const qvr_int *stride);

#define QVR_DTRSM_BASELINE_MEMBERS_(tag)                                           \
    void dtrsm_kernel_01_##tag(QVR_DTRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len); \
    void dtrsm_kernel_02_##tag(QVR_DTRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len); \
    void dtrsm_leaf_##tag(QVR_DTRSM_ARGS_);

QVR_DTRSM_BASELINE_MEMBERS_(sse2)
QVR_DTRSM_BASELINE_MEMBERS_(cnr)

void dtrsm_kernel_lun_even_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_kernel_lun_any_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_kernel_lln_even_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_kernel_lln_any_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_kernel_lut_even_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_kernel_lut_any_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_kernel_llt_even_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_kernel_llt_any_sse2(QVR_DTRSM_SMALL_ARGS_, qvr_len);
void dtrsm_small_right_sse2(QVR_DTRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);

void dtrsm_small_lun_even_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_lun_odd_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_lln_even_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_lln_odd_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_lut_even_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_lut_odd_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_llt_even_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_llt_odd_cnr(QVR_DTRSM_SMALL_ARGS_);
void dtrsm_small_right_cnr(QVR_DTRSM_ARGS_);

#undef QVR_DTRSM_BASELINE_MEMBERS_
#undef QVR_DTRSM_SMALL_ARGS_
#undef QVR_DTRSM_ARGS_

}  // namespace qvr
