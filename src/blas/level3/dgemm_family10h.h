// The double-precision GEMM sub-driver that the baseline and reproducible-mode
// drivers (dgemm_sse2, dgemm_cnr) hand a whole call to on the other vendor's
// family-10h processors, with its blocking, workspace, packing and 4 by 4
// inner kernel. All arguments by address, Fortran convention, 64-bit
// integers. The sse2 and cnr members of each routine come from one source and
// give the same bits.
//
// Blocking (dgemm_family10h_block_sizes, one routine for both paths; each of
// mb, nb, kb is set only when it comes in as 0, mr, nr, ku always to 4):
//   mb = m rounded up to 4, at most 128; nb = max(n, 4), at most 384;
//   kb = k <= 255: k rounded up to 4, at least 128; k == 256 or k >= 512: 256;
//        257 .. 511: k / 2 rounded up to 4.
//
// Workspace (dgemm_family10h_buffer_<tag>): one work buffer of
// ((mb + nb) * 8 + 64) * kb + 21760 bytes, 128-byte aligned; packed A at the
// first 4096-byte boundary of it; e = the end of mb * kb doubles of packed A
// rounded up to 128 bytes; the kernel's scratch at e + 256 bytes; packed B at
// the first 4096-byte boundary at or after e + 64 * kb + 768 bytes. A null
// raw block means the allocation failed.
//
// Packed A (pack_a_n, pack_a_t; `src` is op(A)(i0, k0) as stored): panels of
// 4 rows at sa doubles from each other, step q of panel t at [4q .. 4q + 3],
// alpha * op(A) rounded once; missing rows and steps kc .. kcr - 1 hold +0.
// Packed B (pack_b_n, pack_b_t): full panels of 4 columns at sb doubles from
// each other, step q at [4q .. 4q + 3]; then, for w = nn mod 4 != 0, one
// narrow panel of w values per step; steps kc .. kcr - 1 hold +0.
// Packing routines write nothing when a count is below 1.
//
// Inner kernel (dgemm_family10h_kernel_<tag>): C block := C block + packed A
// times packed B over k steps (a positive multiple of 4); each element's sum
// starts at +0 and adds the rounded products in increasing k, no fused
// multiply-add, and is added to C last. transa, transb, alpha and beta are
// not read. `work` (16-byte aligned, 16 * (n mod 4) * k bytes) receives the
// narrow B panel with every value doubled.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

void dgemm_family10h_block_sizes(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                                 qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *ku);

#define QVR_F10H_GEMM_ARGS_                                                                                  \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,            \
        const double *alpha, const double *a, const qvr_int *lda, const double *b, const qvr_int *ldb,       \
        const double *beta, double *c, const qvr_int *ldc

#define QVR_F10H_MEMBERS_(tag)                                                                               \
    void dgemm_family10h_entry_##tag(QVR_F10H_GEMM_ARGS_);                                                  \
    void dgemm_family10h_##tag(QVR_F10H_GEMM_ARGS_);                                                        \
    void dgemm_family10h_buffer_##tag(const qvr_int *mb, const qvr_int *nb, const qvr_int *kb, void **raw,  \
                                      double **a_area, double **b_area, double **scratch);                 \
    void dgemm_family10h_pack_a_n_##tag(const qvr_int *mm, const qvr_int *kc, const double *src,            \
                                        const qvr_int *lda, double *dst, const qvr_int *sa,                 \
                                        const double *alpha);                                               \
    void dgemm_family10h_pack_a_t_##tag(const qvr_int *mm, const qvr_int *kc, const double *src,            \
                                        const qvr_int *lda, double *dst, const qvr_int *sa,                 \
                                        const double *alpha);                                               \
    /* The full 4-row panels of the transa N packing: `rows` a multiple of 4. */                            \
    void dgemm_family10h_pack_a_panels_##tag(const qvr_int *rows, const qvr_int *kc, const double *src,     \
                                             const qvr_int *lda, double *dst, const qvr_int *sa,            \
                                             const double *alpha);                                          \
    void dgemm_family10h_pack_b_n_##tag(const qvr_int *kc, const qvr_int *nn, const double *src,            \
                                        const qvr_int *ldb, double *dst, const qvr_int *sb);                \
    void dgemm_family10h_pack_b_t_##tag(const qvr_int *kc, const qvr_int *nn, const double *src,            \
                                        const qvr_int *ldb, double *dst, const qvr_int *sb);                \
    void dgemm_family10h_kernel_##tag(const char *transa, const char *transb, const qvr_int *m,             \
                                      const qvr_int *n, const qvr_int *k, const double *alpha,              \
                                      const double *a, const qvr_int *ldp, const double *b,                 \
                                      const qvr_int *ldb, const double *beta, double *c, const qvr_int *ldc, \
                                      double *work);

QVR_F10H_MEMBERS_(sse2)
QVR_F10H_MEMBERS_(cnr)

#undef QVR_F10H_MEMBERS_
#undef QVR_F10H_GEMM_ARGS_

}  // namespace qvr
