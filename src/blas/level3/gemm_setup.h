// Kernel information and strategy set-ups of the real GEMM on the paths that
// run through the level-3 strategy layer (avx512, avx512m, avx2), and the GEMM
// kernel switches those set-ups install in the strategy's kernel slot.
//
//   <p>gemm_kernel_info_init_<tag>(info)
//       zeroes the five 32-bit words and writes the path's register block and
//       its check callback; the rounded fields are left to the check. The
//       single-precision many-core init also turns on the 4-step kernel set,
//       and completes the record at once, on the many-core part that has it.
//   <p>gemm_kernel_info_check_<tag>(info, a, b, c)
//       forces the register block of the record's kernel type (the direct
//       kernels, type 16, have their own, and mode 4), fills the rounded
//       fields and the defaults (kernel type 2, mode 2, loop order 4); 1 when
//       mr, nr and ku already held the forced values, else 0. a, b and c are
//       not read.
//   <p>gemm_strategy_setup_<tag>(op, a, b, c, info, strategy)
//       copies *info into strategy->kernel_info (info may be that very field),
//       runs the copy's check and fills the thresholds, the routine name and
//       the callbacks by operation code, side, uplo, operand flags, kernel
//       type and (single many-core) use_4fmaps. The caller's record is not
//       changed. Operations other than GEMM get, in the slots their own
//       routines would fill, the stop routines of l3_unbuilt.h.
//   <p>l3_split_cb_v<N>_<tag>(alpha, pa, pb, beta, c, extra)
//       the GEMM kernel switch: the beta-zero micro-kernel when *beta compares
//       equal to 0 (a NaN does not), the general one otherwise, called with
//       (&c->rows, &c->cols, &pa->rows, alpha, pa->base, pb->base, c->base,
//       c->ld). extra is not read.
#pragma once
#include <cstdint>

#include "blas/level3/l3_paths.h"
#include "blas/level3/l3_types.h"

namespace qvr {

#define QVR_GEMM_SETUP_DECLARE_(tag)                                                                            \
    void QVR_L3_NAME(dgemm_kernel_info_init, tag)(l3_kernel_info * info);                                       \
    int32_t QVR_L3_NAME(dgemm_kernel_info_check, tag)(l3_kernel_info * info, const l3_matrix_desc* a,           \
                                                      const l3_matrix_desc* b, const l3_matrix_desc* c);         \
    void QVR_L3_NAME(dgemm_strategy_setup, tag)(const l3_operation<double>* op, const l3_matrix_desc* a,        \
                                                const l3_matrix_desc* b, const l3_matrix_desc* c,               \
                                                const l3_kernel_info* info, l3_strategy<double>* strategy);     \
    void QVR_L3_NAME(sgemm_kernel_info_init, tag)(l3_kernel_info * info);                                       \
    int32_t QVR_L3_NAME(sgemm_kernel_info_check, tag)(l3_kernel_info * info, const l3_matrix_desc* a,           \
                                                      const l3_matrix_desc* b, const l3_matrix_desc* c);         \
    void QVR_L3_NAME(sgemm_strategy_setup, tag)(const l3_operation<float>* op, const l3_matrix_desc* a,         \
                                                const l3_matrix_desc* b, const l3_matrix_desc* c,               \
                                                const l3_kernel_info* info, l3_strategy<float>* strategy);
QVR_L3_STRATEGY_PATHS(QVR_GEMM_SETUP_DECLARE_)
#undef QVR_GEMM_SETUP_DECLARE_

// GEMM kernel switches (the kernel-slot type of l3_callbacks<S>).
#define QVR_GEMM_SWITCH_DECLARE_(name, S)                                                                        \
    void name(const S* alpha, const l3_matrix_desc* pa, const l3_matrix_desc* pb, const S* beta,                \
              const l3_matrix_desc* c, const qvr_int* extra);
QVR_GEMM_SWITCH_DECLARE_(dl3_split_cb_v3_avx512, double)
QVR_GEMM_SWITCH_DECLARE_(dl3_split_cb_v3_avx512m, double)
QVR_GEMM_SWITCH_DECLARE_(dl3_split_cb_v3_avx2, double)
QVR_GEMM_SWITCH_DECLARE_(sl3_split_cb_v3_avx512, float)
// The many-core single path has two: the 4-step (4FMAPS) kernel pair and the
// plain AVX-512F pair.
QVR_GEMM_SWITCH_DECLARE_(sl3_split_cb_v1_avx512m, float)
QVR_GEMM_SWITCH_DECLARE_(sl3_split_cb_v6_avx512m, float)
QVR_GEMM_SWITCH_DECLARE_(sl3_split_cb_v3_avx2, float)
#undef QVR_GEMM_SWITCH_DECLARE_

}  // namespace qvr
