// GEMM with inner dimension one, C := beta * C + alpha * a * b^T, for the
// baseline path and reproducible mode. The callers fold the transpositions
// into the strides (a[i * inca], b[j * incb]); `transa`, `transb` and the
// two hidden lengths are not read.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_GEMM_RANK1_ARGS_(T)                                                          \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,         \
        const T *alpha, const T *a, const qvr_int *inca, const T *b, const qvr_int *incb, \
        const T *beta, T *c, const qvr_int *ldc, qvr_len transa_len, qvr_len transb_len

void dgemm_rank1_sse2(QVR_GEMM_RANK1_ARGS_(double));
void dgemm_rank1_cnr(QVR_GEMM_RANK1_ARGS_(double));
void sgemm_rank1_sse2(QVR_GEMM_RANK1_ARGS_(float));
void sgemm_rank1_cnr(QVR_GEMM_RANK1_ARGS_(float));

#undef QVR_GEMM_RANK1_ARGS_

}  // namespace qvr
