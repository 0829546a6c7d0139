// Members of the older kernel-set GEMM framework of the avx, sse42 and ssse3
// paths (the entries sgemm_<tag> and dgemm_<tag> themselves are dispatched
// members, declared in level3_dispatch.h): the kernel-set templates and their
// loaders, the block-size choosers, the workspace routines, the kernel
// routines of the sets, the partition functions, the blocked drivers and the
// switches over the kernels of a fixed inner dimension.
//
// Kernel sets (l3_types.h). The avx DGEMM set and the avx SGEMM set have one
// template; sse42 DGEMM a pair chosen by qvr_cpu_variant_code (66: template
// 1); ssse3 DGEMM and SGEMM a pair chosen by qvr_sse41_allowed (nonzero:
// template 1); sse42 SGEMM one template.
//
// Packed layouts that a set's packers write and its kernel reads: a sliver of
// width w holds step q of its w rows (columns) at q * w + r. DGEMM sets: see
// older_kernels.h. The SGEMM sets: slivers of mr rows (nr columns) at t *
// stride, the last one padded with +0 to the full width, steps k .. kp - 1
// +0 with kp = k rounded up to ku.
//
// Kernel routines of the sets: for every element of the m x n block, s = the
// product of step 0, then s = s + product of step q for q = 1 .. k - 1, each
// product rounded (alpha was applied when A was packed); then c = s when
// beta is exactly 0, else c = c + s. Mode 2: B packed; any other mode: B is
// op(B) of the caller's matrix at b with leading dimension *ldb.
#pragma once
#include <cstdint>

#include "blas/level3/gemm_baseline.h"
#include "blas/level3/l3_types.h"
#include "service/qvr_types.h"

namespace qvr {

#define QVR_OLDER_ARGS_(T)                                                                             \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,      \
        const T *alpha, const T *a, const qvr_int *lda, const T *b, const qvr_int *ldb, const T *beta, \
        T *c, const qvr_int *ldc
#define QVR_OLDER_KERNEL_ARGS_(T) QVR_OLDER_ARGS_(T), T *scratch, int32_t mode
#define QVR_OLDER_SET_ROUTINES_(p, T, set)                                                                    \
    void p##gemm_choose_blocks_##set(const qvr_int *m, const qvr_int *n, const qvr_int *k,                    \
                                     l3_kernel_set<T> *ks);                                                   \
    void p##gemm_kernel_##set(QVR_OLDER_KERNEL_ARGS_(T));
#define QVR_OLDER_PATH_ROUTINES_(p, T, tag)                                                                       \
    int32_t p##gemm_workspace_size_##tag(int32_t request, int32_t sizing, const qvr_int *m, const qvr_int *n,     \
                                         const qvr_int *k, l3_kernel_set<T> *ks);                                 \
    int32_t p##gemm_workspace_alloc_##tag(int32_t request, void **out, l3_kernel_set<T> *ks);                    \
    void p##gemm_kernel_set_init_##tag(l3_kernel_set<T> *ks);                                                    \
    void p##gemm_small_k_##tag(QVR_OLDER_ARGS_(T));                                                              \
    void p##gemm_scale_c_##tag(const qvr_int *m, const qvr_int *n, const T *beta, T *c, const qvr_int *ldc);
QVR_OLDER_PATH_ROUTINES_(d, double, avx)
QVR_OLDER_PATH_ROUTINES_(d, double, sse42)
QVR_OLDER_PATH_ROUTINES_(d, double, ssse3)
QVR_OLDER_PATH_ROUTINES_(s, float, avx)
QVR_OLDER_PATH_ROUTINES_(s, float, sse42)
QVR_OLDER_PATH_ROUTINES_(s, float, ssse3)
QVR_OLDER_SET_ROUTINES_(d, double, avx)
QVR_OLDER_SET_ROUTINES_(d, double, sse42)
QVR_OLDER_SET_ROUTINES_(d, double, ssse3)
QVR_OLDER_SET_ROUTINES_(d, double, ssse3_sse41)
QVR_OLDER_SET_ROUTINES_(s, float, avx)
QVR_OLDER_SET_ROUTINES_(s, float, sse42)
QVR_OLDER_SET_ROUTINES_(s, float, ssse3)
QVR_OLDER_SET_ROUTINES_(s, float, ssse3_sse41)
#undef QVR_OLDER_PATH_ROUTINES_
#undef QVR_OLDER_SET_ROUTINES_
// The second kernel routine of the sse42 DGEMM pair.
void dgemm_kernel_sse42_aes(QVR_OLDER_KERNEL_ARGS_(double));

// Clear a kernel set (everything but the minimum sizes and scratch_strips).
void l3_kernel_set_reset_avx(l3_kernel_set<double> *ks);
void l3_kernel_set_reset_avx(l3_kernel_set<float> *ks);
void l3_kernel_set_reset_sse42(l3_kernel_set<double> *ks);
void l3_kernel_set_reset_sse42(l3_kernel_set<float> *ks);

// The read-only templates.
extern const l3_kernel_set_template<double> dgemm_template_avx;
extern const l3_kernel_set_template<double> dgemm_templates_sse42[2];
extern const l3_kernel_set_template<double> dgemm_templates_ssse3[2];
extern const l3_kernel_set_template<float> sgemm_template_avx;
extern const l3_kernel_set_template<float> sgemm_template_sse42;
extern const l3_kernel_set_template<float> sgemm_templates_ssse3[2];

// Partition functions: the code a blocked driver runs when it is given 0.
// dgemm_partition_avx: 128. return_two: 2. The others: 2 when min(n, nb) *
// min(k, kb) * element size exceeds their limit (ssse3 4 MiB, sgemm sse42 512
// KiB), else 4.
int32_t dgemm_partition_avx(QVR_OLDER_ARGS_(double));
int32_t return_two();
int32_t dgemm_partition_ssse3(QVR_OLDER_ARGS_(double), l3_kernel_set<double> *ks);
int32_t sgemm_partition_sse42(QVR_OLDER_ARGS_(float), l3_kernel_set<float> *ks);
int32_t sgemm_partition_ssse3(QVR_OLDER_ARGS_(float), l3_kernel_set<float> *ks);

// Blocked drivers: 0 when the product was computed (by the blocked loops or
// the unpacked kernel) or nothing was to be done; 1 for a partition code that
// is none of 2, 4, ..., 256 (C untouched) and when a code that reads operands
// packed by the caller (8, 16, 32, 64) finds no workspace.
qvr_int dgemm_blocked_avx(QVR_OLDER_ARGS_(double), int32_t partition, l3_kernel_set<double> *ks);
qvr_int dgemm_blocked_sse42(QVR_OLDER_ARGS_(double), int32_t partition, l3_kernel_set<double> *ks);
qvr_int dgemm_blocked_ssse3(QVR_OLDER_ARGS_(double), int32_t partition, l3_kernel_set<double> *ks);
qvr_int sgemm_blocked_avx(QVR_OLDER_ARGS_(float), int32_t partition, l3_kernel_set<float> *ks);
int32_t sgemm_blocked_sse42(QVR_OLDER_ARGS_(float), int32_t partition, l3_kernel_set<float> *ks);
int32_t sgemm_blocked_ssse3(QVR_OLDER_ARGS_(float), int32_t partition, l3_kernel_set<float> *ks);

// Packers of the SGEMM sets (slots pack_a_n, pack_a_t, pack_b_n, pack_b_t).
#define QVR_OLDER_SPACK_(set)                                                                                 \
    void sgemm_pack_a_n_##set(const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda,         \
                              float *dest, const qvr_int *stride, const float *alpha);                        \
    void sgemm_pack_a_t_##set(const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda,         \
                              float *dest, const qvr_int *stride, const float *alpha);                        \
    void sgemm_pack_b_n_##set(const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb,         \
                              float *dest, const qvr_int *stride, const void *unread);                        \
    void sgemm_pack_b_t_##set(const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb,         \
                              float *dest, const qvr_int *stride, const void *unread);
QVR_OLDER_SPACK_(avx)
QVR_OLDER_SPACK_(sse42)
QVR_OLDER_SPACK_(ssse3)
QVR_OLDER_SPACK_(ssse3_sse41)
#undef QVR_OLDER_SPACK_

// Inner kernels that the DGEMM kernel routines choose. avx: (m, n, k, alpha,
// packed A, packed B, C, ldc) with C := A B (b0) or C + A B (b1), for k of 64
// and more (klong) or less (kshort). sse42 / ssse3: the kernel routine's
// first fourteen arguments on the rows of whole slivers, by mode (m2 packed
// B, m3 plain B), beta (b0 stores) and, where the set tests it, whether C is
// 16-byte aligned with an even ldc (a) or not (u); the edge kernels take the
// rows left over, with the mode in place of the scratch.
#define QVR_OLDER_DINNER_ARGS_ QVR_OLDER_ARGS_(double), double *scratch
#define QVR_OLDER_DAVX_INNER_ARGS_                                                                        \
    const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *alpha, const double *a,           \
        const double *b, double *c, qvr_int ldc
void dgemm_inner_avx_klong_b0(QVR_OLDER_DAVX_INNER_ARGS_);
void dgemm_inner_avx_klong_b1(QVR_OLDER_DAVX_INNER_ARGS_);
void dgemm_inner_avx_kshort_b0(QVR_OLDER_DAVX_INNER_ARGS_);
void dgemm_inner_avx_kshort_b1(QVR_OLDER_DAVX_INNER_ARGS_);
#define QVR_OLDER_DINNER4_(set, al)                              \
    void dgemm_inner_##set##_m2_b0##al(QVR_OLDER_DINNER_ARGS_);  \
    void dgemm_inner_##set##_m2_b1##al(QVR_OLDER_DINNER_ARGS_);  \
    void dgemm_inner_##set##_m3_b0##al(QVR_OLDER_DINNER_ARGS_);  \
    void dgemm_inner_##set##_m3_b1##al(QVR_OLDER_DINNER_ARGS_);
QVR_OLDER_DINNER4_(sse42, _a)
QVR_OLDER_DINNER4_(sse42, _u)
QVR_OLDER_DINNER4_(sse42_aes, _a)
QVR_OLDER_DINNER4_(sse42_aes, _u)
QVR_OLDER_DINNER4_(ssse3, )
QVR_OLDER_DINNER4_(ssse3_sse41, _a)
QVR_OLDER_DINNER4_(ssse3_sse41, _u)
#undef QVR_OLDER_DINNER4_
void dgemm_edge_sse42(QVR_OLDER_ARGS_(double), int32_t mode);
void dgemm_edge_ssse3(QVR_OLDER_ARGS_(double), int32_t mode);
void dgemm_edge_ssse3_sse41(QVR_OLDER_ARGS_(double), int32_t mode);

// The kernels of a fixed inner dimension K = 1 .. 10 that the switches
// choose: C := alpha * op(A) * op(B) + beta * C for k = K.
#define QVR_OLDER_KK_(p, T, tag)                                                                               \
    void p##gemm_k1_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k2_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k3_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k4_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k5_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k6_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k7_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k8_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k9_##tag(QVR_OLDER_ARGS_(T));                                                                 \
    void p##gemm_k10_##tag(QVR_OLDER_ARGS_(T));
QVR_OLDER_KK_(d, double, avx)
QVR_OLDER_KK_(d, double, sse42)
QVR_OLDER_KK_(d, double, ssse3)
QVR_OLDER_KK_(s, float, avx)
QVR_OLDER_KK_(s, float, sse42)
QVR_OLDER_KK_(s, float, ssse3)
#undef QVR_OLDER_KK_

}  // namespace qvr
